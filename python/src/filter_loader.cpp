/*
 * Finds, loads and caches the two filter modules. ModuleForDocument asks the package for its
 * format and tries the matching slot, falling back to SharedFilterModule. Both go through Load,
 * which searches the default paths on the first call for a slot and afterwards repeats that
 * outcome, success or failure. The slots are function statics, so the returned pointers are
 * borrowed and callers do not free them.
 */
#include "filter_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <mutex>

#include "numconv/host/document_package.h"

namespace numfilter_python {

namespace {

// The folder of the shared object this function is in: the extension.
std::string ExtensionDir() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ExtensionDir), &info) == 0 || info.dli_fname == nullptr) return ".";
  return std::filesystem::path(info.dli_fname).parent_path().string();
}

// One module, loaded at the first call from the first default place that
// holds it.
struct LoadedModule {
  std::mutex mutex;
  std::unique_ptr<numconv::FilterModule> module;
  std::string error;
  bool tried = false;
};

const numconv::FilterModule* Load(LoadedModule& slot, const char* fileName, const char* buildFolder,
                                  std::string* error) {
  // Held through the whole search, so threads arriving during the first load wait for its result.
  std::lock_guard<std::mutex> lock(slot.mutex);
  if (!slot.tried) {
    slot.tried = true;
    std::string looked;
    for (const std::string& path : numconv::DefaultModulePaths(ExtensionDir(), fileName, buildFolder)) {
      std::error_code ec;
      if (!std::filesystem::exists(path, ec)) {
        looked += "\n  " + path;
        continue;
      }
      auto candidate = std::make_unique<numconv::FilterModule>();
      if (candidate->Load(path)) {
        slot.module = std::move(candidate);
      } else {
        slot.error = candidate->error();
      }
      // The first existing file decides, even when it fails to load; later places are not tried.
      break;
    }
    if (slot.module == nullptr && slot.error.empty())
      slot.error = std::string("cannot find the filter module ") + fileName + "; looked for:" + looked;
  }
  if (slot.module == nullptr && error != nullptr) *error = slot.error;
  return slot.module.get();
}

}  // namespace

const numconv::FilterModule* SharedFilterModule(std::string* error) {
  static LoadedModule xml;
  return Load(xml, numconv::kModuleFileName, "filter", error);
}

const numconv::FilterModule* ModuleForDocument(const std::string& path, std::string* error) {
  static LoadedModule iwa;
  if (numconv::DocumentPackage::FormatOf(path) == numconv::DocumentFormat::kIwa) {
    // The reason is dropped here because the XML module is tried next and reports its own.
    if (const numconv::FilterModule* module = Load(iwa, numconv::kIwaModuleFileName, "iwa", nullptr)) return module;
  }
  return SharedFilterModule(error);
}

}  // namespace numfilter_python
