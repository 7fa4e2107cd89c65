// Whole documents through the filter as a host may drive them, from bytes.
//
// Input: an 8-byte plan, then the bytes of index.xml (an input shorter
// than the plan is all document, driven with a plan of zeros). The plan:
//   [0]    number of section/read pairs before the close (1 + n % 32)
//   [1]    pair after which the SectionSave is copied out (0: never)
//   [2]    pair after which a save goes back in (0: never)
//   [3]    what goes back in: 0 the copy, 1 the copy with one byte changed,
//          2 bytes of the document, 3 zeros, 4 the SectionSave of another
//          document's reading position
//   [4,5]  byte of the copy to change, and its xor mask in [6]
//   [7]    n-th allocation from the start of the open made to fail (0: none)
// A violation aborts the process so that the fuzzer keeps the input: output
// after an SOAbort within one call, a package object or heap block still
// held after the close, or a FilterProc left in a state the next call
// trips over (the sanitizers report everything else).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "filter/frame/filter_proc.h"
#include "numfilter/numfilter.h"
#include "numconv/host/memory_package.h"
#include "numconv/host/trace_recorder.h"
#include "platform/winheap/winheap.h"

namespace {

enum : size_t { kPlanBytes = 8, kMaxPairs = 32 };
constexpr int32_t kMaxReadRows = 1 << 16;

struct Plan {
  unsigned pairs = 1;
  unsigned saveAfter = 0;
  unsigned restoreAfter = 0;
  unsigned restoreKind = 0;
  size_t flipAt = 0;
  uint8_t flipMask = 0;
  unsigned failAllocation = 0;
};

Plan ReadPlan(const uint8_t* data, size_t size) {
  Plan plan;
  if (size < kPlanBytes) return plan;
  plan.pairs = 1 + data[0] % kMaxPairs;
  plan.saveAfter = data[1] % (kMaxPairs + 1);
  plan.restoreAfter = data[2] % (kMaxPairs + 1);
  plan.restoreKind = data[3] % 5;
  plan.flipAt = (size_t(data[4]) << 8 | data[5]) % kSectionSaveSize;
  plan.flipMask = data[6];
  plan.failAllocation = data[7];
  return plan;
}

[[noreturn]] void Violation(const char* what) {
  std::fprintf(stderr, "fuzz_document: %s\n", what);
  std::abort();
}

// After an export call: the trace it added (from `mark` on) holds nothing
// after an SOAbort line. True when the call aborted or ended the document.
bool CheckCall(const std::string& trace, size_t mark) {
  bool ended = false;
  for (size_t line = mark; line < trace.size();) {
    size_t next = trace.find('\n', line);
    next = next == std::string::npos ? trace.size() : next + 1;
    const std::string_view text(trace.data() + line, next - line);
    if (text.starts_with("SOAbort ")) {
      if (next != trace.size()) Violation("output after SOAbort");
      return true;
    }
    if (text == "SOEmitBreak 2 0\n") ended = true;
    line = next;
  }
  return ended;
}

// The SectionSave of a reading position inside a different document, as a
// host that mixes up its saves would hand back.
void ForeignSave(uint8_t* save) {
  static const char kOther[] =
      "<ls:document xmlns:ls=\"http://developer.apple.com/namespaces/ls\" "
      "xmlns:sf=\"http://developer.apple.com/namespaces/sf\"><a><b/><c><d/></c></a></ls:document>";
  numconv::MemoryPackage package;
  package.AddMember("index.xml", kOther);
  numconv::TraceRecorder recorder;
  FilterProc* proc = VwAllocProc();
  if (proc == nullptr) return;
  VwLocalUp(0, nullptr, proc);
  recorder.Attach(proc, &VwSetSoRtn, &VwSetUser);
  if (VwStreamOpen(package.document(), 0, 0, nullptr, proc) == 0) VwStreamSection(0, proc);
  VwGetData(save, proc);
  VwStreamClose(0, proc);
  VwFreeProc(proc);
}

void Run(const uint8_t* data, size_t size) {
  const Plan plan = ReadPlan(data, size);
  const uint8_t* xml = size < kPlanBytes ? data : data + kPlanBytes;
  const size_t xmlSize = size < kPlanBytes ? size : size - kPlanBytes;

  uint8_t foreign[kSectionSaveSize] = {};
  if (plan.restoreKind == 4 && plan.restoreAfter != 0) ForeignSave(foreign);

  const int64_t liveBefore = winheap::LiveBlocks();
  numconv::MemoryPackage package;
  package.AddMember("index.xml", std::string(reinterpret_cast<const char*>(xml), xmlSize));
  numconv::TraceRecorder recorder;
  FilterProc* proc = VwAllocProc();
  if (proc == nullptr) Violation("no FilterProc");
  VwLocalUp(0, nullptr, proc);
  recorder.Attach(proc, &VwSetSoRtn, &VwSetUser);

  winheap::FailAllocation(plan.failAllocation);
  const int16_t open = VwStreamOpen(package.document(), 0, 0, nullptr, proc);
  if (open == 0) {
    uint8_t saved[kSectionSaveSize] = {};
    bool haveSave = false;
    for (unsigned pair = 1; pair <= plan.pairs; ++pair) {
      size_t mark = recorder.text().size();
      VwStreamSection(0, proc);
      if (CheckCall(recorder.text(), mark)) break;
      // The fill of a grid is linear in its rows by design (a row count far
      // from 0 either way can stand for millions once the read takes it
      // times 256 in 32 bits): such a section only slows the fuzzer down, so
      // the host leaves it unread, as any host may.
      const int32_t rows = proc->state.gridRows;
      if (rows >= -kMaxReadRows && rows <= kMaxReadRows) {
        mark = recorder.text().size();
        VwStreamRead(0, proc);
        if (CheckCall(recorder.text(), mark)) break;
      }
      if (pair == plan.saveAfter) {
        VwGetData(saved, proc);
        haveSave = true;
      }
      if (pair == plan.restoreAfter) {
        uint8_t back[kSectionSaveSize] = {};
        switch (plan.restoreKind) {
          case 0:
          case 1:
            if (!haveSave) VwGetData(saved, proc);
            std::memcpy(back, saved, sizeof back);
            if (plan.restoreKind == 1) back[plan.flipAt] ^= plan.flipMask;
            break;
          case 2:
            std::memcpy(back, xml, xmlSize < sizeof back ? xmlSize : sizeof back);
            break;
          case 3:
            break;
          case 4:
            std::memcpy(back, foreign, sizeof back);
            break;
        }
        VwSetData(back, proc);
      }
      // Keep the recorder small on long runs; only the current call's
      // lines are looked at.
      if (recorder.text().size() > (1u << 20)) recorder.clear();
    }
  }
  winheap::FailAllocation(0);
  VwStreamClose(0, proc);
  // A second close finds nothing left to release.
  VwStreamClose(0, proc);
  VwFreeProc(proc);
  if (package.openObjects() != 0) Violation("package object left open after close");
  if (winheap::LiveBlocks() != liveBefore) Violation("heap block left after close");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run(data, size);
  return 0;
}
