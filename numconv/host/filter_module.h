#ifndef NUMCONV_HOST_FILTER_MODULE_H
#define NUMCONV_HOST_FILTER_MODULE_H

// The filter module as a host sees it: a shared library loaded by path,
// whose entry table (VwGetRtns, the current interface version) is the only way in.
// One module serves any number of FilterProcs at once, one per thread.

#include <cstdint>
#include <string>
#include <vector>

#include "numfilter/numfilter.h"

namespace numconv {

// The entries of the table a host calls, typed.
struct FilterEntries {
  int16_t (*streamOpen)(HostFile*, int32_t, int32_t, uint32_t*, FilterProc*) = nullptr;
  int16_t (*streamSection)(int32_t, FilterProc*) = nullptr;
  int16_t (*streamRead)(int32_t, FilterProc*) = nullptr;
  uint32_t (*getInfo)(void*, uint16_t) = nullptr;
  void (*getData)(void*, FilterProc*) = nullptr;
  void (*setData)(const void*, FilterProc*) = nullptr;
  void (*localUp)(UserWord, UserWord*, FilterProc*) = nullptr;
  void (*localDown)(UserWord, UserWord*) = nullptr;
  FilterProc* (*allocProc)() = nullptr;
  void (*freeProc)(FilterProc*) = nullptr;
  void (*setUser)(UserWord, UserWord, FilterProc*) = nullptr;
  void (*setSoRtn)(int16_t, SORoutine, FilterProc*) = nullptr;
  void (*streamClose)(int32_t, FilterProc*) = nullptr;
};

class FilterModule {
 public:
  FilterModule() = default;
  ~FilterModule();
  FilterModule(const FilterModule&) = delete;
  FilterModule& operator=(const FilterModule&) = delete;

  // Loads the library at `path` and takes its entry table. False, with the
  // reason in error(), when it cannot be loaded or is not the filter.
  bool Load(const std::string& path);
  // Takes the entry table from a VwGetRtns already in the process.
  bool Attach(void (*getRtns)(EntryTable*, uint16_t), const std::string& name);

  const FilterEntries& entries() const { return entries_; }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }
  // The file type the module reads (VwGetInfo code 7); 0 until loaded.
  uint16_t fileType() const { return fileType_; }

 private:
  bool TakeTable(void (*getRtns)(EntryTable*, uint16_t));

  void* handle_ = nullptr;
  FilterEntries entries_;
  std::string path_;
  std::string error_;
  uint16_t fileType_ = 0;
};

// The file name of the module a host loads: its run-time name, which an
// installation without development files has too.
extern const char* const kModuleFileName;
// The same for the module of the 2013+ format.
extern const char* const kIwaModuleFileName;

// Where a module is looked for when no path is given: beside the
// program, then ../<buildFolder>/ (the build tree), then ../lib/ and the
// library folder the installation was configured with.
std::vector<std::string> DefaultModulePaths(const std::string& programDir, const char* fileName = kModuleFileName,
                                            const char* buildFolder = "filter");

// The loaded module in one line: the file it resolves to, the file type it
// reads and the build stamp it reports.
std::string DescribeModule(const FilterModule& module);

// The folder of the running program.
std::string ProgramDir();

}  // namespace numconv

#endif
