// libFuzzer target over whole IWA packages: the input is one .iwa member,
// driven through the module from open to close.

#include <cstddef>
#include <cstdint>
#include <string>

#include "numconv/host/memory_package.h"
#include "numconv/host/trace_recorder.h"
#include "numfilter/numfilter.h"

// Wraps the input in an in-memory package and takes it through open, then section and read by
// turns, then close. The loop ends when a section call records the final break or an abort, and
// after 64 rounds at the latest. Clearing the trace each round keeps it small; close runs only
// after a successful open.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  numconv::MemoryPackage package({{"Index/Document.iwa", std::string(reinterpret_cast<const char*>(data), size)}});
  FilterProc* proc = VwAllocProc();
  if (proc == nullptr) return 0;
  UserWord unused = 0;
  VwLocalUp(0, &unused, proc);
  numconv::TraceRecorder recorder;
  recorder.Attach(proc, &VwSetSoRtn, &VwSetUser);
  if (VwStreamOpen(package.document(), 0, 0, nullptr, proc) == 0) {
    for (int calls = 0; calls < 64; ++calls) {
      const size_t mark = recorder.text().size();
      VwStreamSection(0, proc);
      if (recorder.text().find("SOEmitBreak 2 0", mark) != std::string::npos ||
          recorder.text().find("SOAbort", mark) != std::string::npos)
        break;
      VwStreamRead(0, proc);
      recorder.clear();
    }
    VwStreamClose(0, proc);
  }
  VwFreeProc(proc);
  return 0;
}
