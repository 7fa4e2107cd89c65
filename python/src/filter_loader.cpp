#include "filter_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <mutex>

namespace numfilter_python {

namespace {

// The folder of the shared object this function is in: the extension.
std::string ExtensionDir() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ExtensionDir), &info) == 0 || info.dli_fname == nullptr) return ".";
  return std::filesystem::path(info.dli_fname).parent_path().string();
}

}  // namespace

const numconv::FilterModule* SharedFilterModule(std::string* error) {
  static std::mutex mutex;
  static std::unique_ptr<numconv::FilterModule> module;
  static std::string loadError;
  std::lock_guard<std::mutex> lock(mutex);
  if (module == nullptr && loadError.empty()) {
    std::string tried;
    for (const std::string& path : numconv::DefaultModulePaths(ExtensionDir())) {
      std::error_code ec;
      if (!std::filesystem::exists(path, ec)) {
        tried += "\n  " + path;
        continue;
      }
      auto candidate = std::make_unique<numconv::FilterModule>();
      if (candidate->Load(path)) {
        module = std::move(candidate);
      } else {
        loadError = candidate->error();
      }
      break;
    }
    if (module == nullptr && loadError.empty())
      loadError = std::string("cannot find the filter module ") + numconv::kModuleFileName + "; looked for:" + tried;
  }
  if (module == nullptr && error != nullptr) *error = loadError;
  return module.get();
}

}  // namespace numfilter_python
