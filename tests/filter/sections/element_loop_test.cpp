#include "filter/sections/element_loop.h"

#include <gtest/gtest.h>

#include <string>

#include "filter/frame/tag_ids.h"
#include "tests/support/document_xml.h"
#include "tests/support/harness.h"

namespace {

// What the test handler does, and what it saw. A handler is a plain
// function, so its script lives here.
struct Script {
  int stopAt;         // call number that sets the stop flag; 0: never
  int failAt;         // call number that returns failStatus; 0: never
  int16_t failStatus;
  int calls;
};
Script g_script;

int16_t ScriptedHandler(const TagRecord*, uint32_t*, uint8_t* stop, FilterProc*) {
  ++g_script.calls;
  if (g_script.calls == g_script.stopAt) *stop = 1;
  if (g_script.calls == g_script.failAt) return g_script.failStatus;
  return 0;
}

struct LoopCase {
  const char* what;
  int stopAt;
  int failAt;
  int16_t failStatus;
  int16_t expectedStatus;
  int expectedCalls;
};

// After ls:document's start tag the document holds exactly three tags:
// sf:title start, sf:title end, ls:document end; then the input ends.
const LoopCase kLoopCases[] = {
    {"stop at the first tag", 1, 0, 0, 0, 1},
    {"stop at the last tag", 3, 0, 0, 0, 3},
    {"end of input before the handler stops", 0, 0, 0, kXmlEndOfInput, 3},
    {"handler status wins over its stop flag", 2, 2, 77, 77, 2},
    {"handler status without stop flag", 0, 1, -9, -9, 1},
};

TEST(RunElementLoop, EndsAsTheHandlerOrTheReaderSays) {
  for (const LoopCase& c : kLoopCases) {
    SCOPED_TRACE(c.what);
    Harness h(InDocument("<sf:title/>"));
    ASSERT_EQ(h.openStatus(), 0);
    ASSERT_EQ(h.SeekToStartTag(kLsDocument), 0);
    g_script = {c.stopAt, c.failAt, c.failStatus, 0};
    EXPECT_EQ(RunElementLoop(&ScriptedHandler, h.proc()), c.expectedStatus);
    EXPECT_EQ(g_script.calls, c.expectedCalls);
  }
}

// The loop reads no tag beyond the one its handler stopped at.
TEST(RunElementLoop, LeavesTheReaderAfterTheStoppingTag) {
  Harness h(InDocument("<sf:title/><sf:comment/>"));
  ASSERT_EQ(h.SeekToStartTag(kLsDocument), 0);
  g_script = {1, 0, 0, 0};
  ASSERT_EQ(RunElementLoop(&ScriptedHandler, h.proc()), 0);
  TagRecord next{};
  uint32_t extra = 0;
  ASSERT_EQ(UTXMLReadNextTag(h.reader(), &next, &extra), 0);
  EXPECT_EQ(next.tagId, kSfTitle);
  EXPECT_NE(next.tagFlags & kTagFlagEnd, 0u);
}

}  // namespace
