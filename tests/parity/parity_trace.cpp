// parity_trace MODULE OUTDIR FILE...
//
// Loads the filter module, and for each FILE converts it as a package,
// driving the module only through its entry table, and writes the trace to
// OUTDIR/<name of FILE>.trace. A FILE that is an XML member becomes a
// package holding it as "index.xml"; a FILE that is a folder (an unpacked
// package) becomes a package of every file under it, named by its path
// from the folder. One run serves every document, so the Windows check
// starts wine once.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "numfilter/numfilter.h"
#include "numconv/host/memory_package.h"
#include "numconv/host/trace_recorder.h"

namespace {

struct Module {
  decltype(&VwStreamOpen) open;
  decltype(&VwStreamSection) section;
  decltype(&VwStreamRead) read;
  decltype(&VwLocalUp) localUp;
  decltype(&VwAllocProc) alloc;
  decltype(&VwFreeProc) free;
  decltype(&VwSetUser) setUser;
  decltype(&VwSetSoRtn) setSoRtn;
  decltype(&VwStreamClose) close;
};

EntryPoint LookUpGetRtns(const char* path) {
#ifdef _WIN32
  HMODULE module = LoadLibraryA(path);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<EntryPoint>(GetProcAddress(module, "VwGetRtns"));
#else
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<EntryPoint>(dlsym(module, "VwGetRtns"));
#endif
}

template <typename T>
T Entry(const EntryTable& table, int n) {
  return reinterpret_cast<T>(table.entries[n - 1]);
}

bool LoadModule(const char* path, Module* m) {
  EntryPoint getRtns = LookUpGetRtns(path);
  if (getRtns == nullptr) return false;
  EntryTable table = {};
  reinterpret_cast<decltype(&VwGetRtns)>(getRtns)(&table, 30);
  m->open = Entry<decltype(m->open)>(table, 1);
  m->section = Entry<decltype(m->section)>(table, 2);
  m->read = Entry<decltype(m->read)>(table, 3);
  m->localUp = Entry<decltype(m->localUp)>(table, 9);
  m->alloc = Entry<decltype(m->alloc)>(table, 11);
  m->free = Entry<decltype(m->free)>(table, 12);
  m->setUser = Entry<decltype(m->setUser)>(table, 13);
  m->setSoRtn = Entry<decltype(m->setSoRtn)>(table, 14);
  m->close = Entry<decltype(m->close)>(table, 15);
  return m->open && m->section && m->read && m->localUp && m->alloc && m->free && m->setUser &&
         m->setSoRtn && m->close;
}

// True once the trace from `from` on holds the end of the document or an abort.
bool Finished(const std::string& trace, size_t from) {
  return trace.find("SOEmitBreak 2 0\n", from) != std::string::npos ||
         trace.find("SOAbort ", from) != std::string::npos;
}

std::string ReadWhole(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  *ok = static_cast<bool>(in);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The members of the package FILE stands for; false when it cannot be read.
bool ReadPackage(const std::string& path, std::map<std::string, std::string>* members) {
  namespace fs = std::filesystem;
  bool ok = true;
  std::error_code ec;
  if (!fs::is_directory(path, ec)) {
    (*members)["index.xml"] = ReadWhole(path, &ok);
    return ok;
  }
  for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    (*members)[fs::relative(it->path(), path, ec).generic_string()] = ReadWhole(it->path().string(), &ok);
    if (!ok) return false;
  }
  return !ec;
}

std::string Convert(const Module& m, std::map<std::string, std::string> members) {
  numconv::MemoryPackage package(std::move(members));
  numconv::TraceRecorder recorder;
  FilterProc* proc = m.alloc();
  if (proc == nullptr) return "VwAllocProc failed\n";
  UserWord ignored = 0;
  m.localUp(0, &ignored, proc);
  recorder.Attach(proc, m.setSoRtn, m.setUser);
  uint32_t info[2] = {};
  int16_t opened = m.open(package.document(), 0, 0, info, proc);
  std::string out = "open " + std::to_string(opened) + "\n";
  if (opened == 0) {
    // A well-behaved filter ends every document; the bound only keeps a
    // broken one from running forever.
    for (int calls = 0; calls < 100000; ++calls) {
      size_t mark = recorder.text().size();
      int16_t section = m.section(0, proc);
      recorder.AddLine("-- section " + std::to_string(section));
      if (Finished(recorder.text(), mark)) break;
      mark = recorder.text().size();
      int16_t read = m.read(0, proc);
      recorder.AddLine("-- read " + std::to_string(read));
      if (Finished(recorder.text(), mark)) break;
    }
    m.close(0, proc);
  }
  m.free(proc);
  return out + recorder.text();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: parity_trace MODULE OUTDIR FILE...\n");
    return 2;
  }
  Module module;
  if (!LoadModule(argv[1], &module)) {
    std::fprintf(stderr, "parity_trace: cannot load %s\n", argv[1]);
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    std::map<std::string, std::string> members;
    if (!ReadPackage(argv[i], &members)) {
      std::fprintf(stderr, "parity_trace: cannot read %s\n", argv[i]);
      return 1;
    }
    const char* name = std::strrchr(argv[i], '/');
    std::string outPath = std::string(argv[2]) + "/" + (name ? name + 1 : argv[i]) + ".trace";
    std::ofstream out(outPath, std::ios::binary);
    out << Convert(module, std::move(members));
    if (!out) {
      std::fprintf(stderr, "parity_trace: cannot write %s\n", outPath.c_str());
      return 1;
    }
  }
  return 0;
}
