/*
 * Binds the program to a filter library through one exported function that fills a table of
 * untyped entry pointers. Load opens a library and looks that function up, Attach is handed it,
 * and both finish in TakeTable, which types the pointers, refuses a table with required gaps and
 * asks the module which file type it reads. A failure returns false and leaves its reason in
 * error_. The free functions propose paths to load from and describe the module in use.
 */
#include "numconv/host/filter_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <system_error>

namespace numconv {

namespace {


// Entry numbers start at 1, so entry 1 is entries[0]. The cast checks nothing: the signature in
// FilterEntries must match the module's own.
template <typename Fn>
void Take(Fn* slot, const EntryTable& table, int entry) {
  *slot = reinterpret_cast<Fn>(table.entries[entry - 1]);
}

}  // namespace

const char* const kModuleFileName = "libnumfilter.so.1";
const char* const kIwaModuleFileName = "libnumfilter_iwa.so.1";

FilterModule::~FilterModule() {
  // The pointers in entries_ lead into the library and die with it. After Attach the handle is
  // null and nothing is closed.
  if (handle_ != nullptr) dlclose(handle_);
}

bool FilterModule::Load(const std::string& path) {
  path_ = path;
  // Drops an older pending error, so that the text read below belongs to this dlopen.
  dlerror();
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    error_ = "cannot load the filter module " + path + (why != nullptr ? std::string(": ") + why : std::string());
    return false;
  }
  auto getRtns = reinterpret_cast<void (*)(EntryTable*, uint16_t)>(dlsym(handle_, "VwGetRtns"));
  if (getRtns == nullptr) {
    error_ = path + " is not the filter module: it has no VwGetRtns";
    return false;
  }
  return TakeTable(getRtns);
}

bool FilterModule::Attach(void (*getRtns)(EntryTable*, uint16_t), const std::string& name) {
  path_ = name;
  return TakeTable(getRtns);
}

bool FilterModule::TakeTable(void (*getRtns)(EntryTable*, uint16_t)) {
  // Zeroed first, so that an entry the module leaves unfilled reads as null in the check below.
  EntryTable table = {};
  getRtns(&table, kInterfaceCurrent);
  Take(&entries_.streamOpen, table, kEntryStreamOpen);
  Take(&entries_.streamSection, table, kEntryStreamSection);
  Take(&entries_.streamRead, table, kEntryStreamRead);
  Take(&entries_.getInfo, table, kEntryGetInfo);
  Take(&entries_.getData, table, kEntryGetData);
  Take(&entries_.setData, table, kEntrySetData);
  Take(&entries_.localUp, table, kEntryLocalUp);
  Take(&entries_.localDown, table, kEntryLocalDown);
  Take(&entries_.allocProc, table, kEntryAllocProc);
  Take(&entries_.freeProc, table, kEntryFreeProc);
  Take(&entries_.setUser, table, kEntrySetUser);
  Take(&entries_.setSoRtn, table, kEntrySetSoRtn);
  Take(&entries_.streamClose, table, kEntryStreamClose);
  const FilterEntries& f = entries_;
  // getData, setData and localDown are not required here, so a caller has to test them before use.
  if (!f.streamOpen || !f.streamSection || !f.streamRead || !f.getInfo || !f.localUp || !f.allocProc ||
      !f.freeProc || !f.setUser || !f.setSoRtn || !f.streamClose) {
    error_ = path_ + " is not a complete filter module: its entry table lacks entries a host needs";
    return false;
  }
  uint16_t fileType = 0;
  if (f.getInfo(&fileType, kInfoFileType) != 1 ||
      (fileType != kFileTypeNumbersXml && fileType != kFileTypeNumbersIwa)) {
    error_ = path_ + " is a filter for another file type (" + std::to_string(fileType) + ")";
    return false;
  }
  fileType_ = fileType;
  return true;
}

std::vector<std::string> DefaultModulePaths(const std::string& programDir, const char* fileName,
                                            const char* buildFolder) {
  std::string dir = programDir.empty() ? std::string(".") : programDir;
  std::vector<std::string> paths = {dir + "/" + fileName, dir + "/../" + buildFolder + "/" + fileName,
                                    dir + "/../lib/" + fileName};
#ifdef NUMCONV_INSTALL_LIBDIR
  std::string libdir = NUMCONV_INSTALL_LIBDIR;
  if (libdir != "lib") paths.push_back(dir + "/../" + libdir + "/" + fileName);
#endif
  return paths;
}

std::string DescribeModule(const FilterModule& module) {
  std::error_code ec;
  // Follows symbolic links to the real file; a name given to Attach need not be a file and is then
  // shown as it stands.
  std::filesystem::path file = std::filesystem::canonical(module.path(), ec);
  std::string text = ec ? module.path() : file.string();
  uint16_t fileType = 0;
  char date[12] = "", time[9] = "";
  const FilterEntries& f = module.entries();
  if (f.getInfo != nullptr) {
    f.getInfo(&fileType, kInfoFileType);
    f.getInfo(date, kInfoBuildDate);
    f.getInfo(time, kInfoBuildTime);
  }
  date[sizeof date - 1] = time[sizeof time - 1] = 0;
  return text + ", file type " + std::to_string(fileType) + ", built " + date + " " + time;
}

std::string ProgramDir() {
  char buffer[PATH_MAX];
  // readlink writes no terminating zero, hence the string built from the length n.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  std::string path(buffer, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace numconv
