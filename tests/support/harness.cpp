/*
 * Sets up one filter instance over an in-memory package and tears it down again. Both constructors
 * fill the package and call Open, which allocates the proc, attaches the recorder and only then
 * opens the stream. The destructor closes before it frees, and open_ limits VwStreamClose to one
 * call per successful open.
 */
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include "numfilter/numfilter.h"

namespace testing_support {

Harness::Harness(std::string_view indexXml) {
  package_.AddMember("index.xml", std::string(indexXml));
  Open();
}

Harness::Harness(std::map<std::string, std::string> members) : package_(std::move(members)) { Open(); }

void Harness::Open() {
  proc_ = VwAllocProc();
  if (proc_ == nullptr) {
    ADD_FAILURE() << "VwAllocProc gave no FilterProc";
    return;
  }
  UserWord unused = 0;
  VwLocalUp(0, &unused, proc_);
  recorder_.Attach(proc_, &VwSetSoRtn, &VwSetUser);
  openStatus_ = VwStreamOpen(package_.document(), 0, 0, nullptr, proc_);
  open_ = openStatus_ == 0;
}

Harness::~Harness() {
  Close();
  if (proc_ != nullptr) VwFreeProc(proc_);
}

void Harness::Close() {
  if (!open_) return;
  open_ = false;
  VwStreamClose(0, proc_);
}

int16_t Harness::SeekToStartTag(uint32_t tagId, int nth) {
  if (!open_) return kXmlErrorState;
  int seen = 0;
  for (;;) {
    uint32_t extra = 0;
    int16_t status = UTXMLReadNextTag(reader(), &tag_, &extra);
    // Character content is passed over by the next read.
    if (status == kXmlContent) continue;
    if (status != 0) return status;
    // The counter comes last in the condition, so only matching start tags raise it; with nth 2
    // the first match leaves seen at 1 and reading goes on.
    if (tag_.tagId == tagId && (tag_.tagFlags & kTagFlagEnd) == 0 && ++seen >= nth) return 0;
  }
}

}  // namespace testing_support
