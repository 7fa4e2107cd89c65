/*
 * Checks how one sf:ct element becomes one text cell, call by call, and how the cursor moves with
 * it. Each case opens its own document, seeks to the sf:ct start tag, calls ReadTextCell and
 * compares status, full trace and emittedPos.
 */
#include "filter/cells/text_cell.h"

#include <gtest/gtest.h>

#include <string>

#include "filter/cells/cell_cursor.h"
#include "filter/frame/tag_ids.h"
#include "tests/support/document_xml.h"
#include "tests/support/harness.h"

namespace {

std::string Document(const std::string& ct) {
  return InDocument("<sf:t>" + ct + "<sf:n/></sf:t>");
}

// Every cell that goes out is framed by these two, also when the reader fails midway. The cell is
// opened only once there is text for it, so a failure before any content leaves the trace empty.
const char kOpen[] = "SOTextCell 0 0 0\n";
const char kClose[] = "SOEmitCode 13\nSOEmitBreak 4 0\n";

struct TextCase {
  const char* what;
  std::string ct;  // the sf:ct element
  int16_t status;
  std::string trace;
  // 2 when a cell went out, 1 when none did.
  int32_t emittedPos;  // after the call, from emittedPos 1 and readEnd 2
};

// One sf:ct as one text cell, read from just past its start tag. A cell
// the reader fails in is still closed, and the failure is returned.
TEST(ReadTextCell, TurnsOneTextElementIntoOneCell) {
  // Content goes out in pieces of 256 units: 600 give 256, 256 and 88. With a failure after 300,
  // the first 256 are out and the other 44 are dropped.
  const TextCase cases[] = {
      {"sfa:s", "<sf:ct sfa:s=\"Hello\"/>", 0,
       std::string(kOpen) + "SOEmitText \"Hello\" 5 0x14B00000\n" + kClose, 2},
      {"empty sfa:s", "<sf:ct sfa:s=\"\"/>", 0, std::string(kOpen) + "SOEmitText \"\" 0 0x14B00000\n" + kClose, 2},
      {"neither attribute nor content", "<sf:ct/>", 0, "", 1},
      {"runs around an element go into one cell", "<sf:ct>a<sf:br/>b</sf:ct>", 0,
       std::string(kOpen) + "SOEmitText \"a\" 1 0x14B00000\nSOEmitText \"b\" 1 0x14B00000\n" + kClose, 2},
      {"content in pieces of 256 units", "<sf:ct>" + std::string(600, 'x') + "</sf:ct>", 0,
       std::string(kOpen) + "SOEmitText \"" + std::string(256, 'x') + "\" 256 0x14B00000\nSOEmitText \"" +
           std::string(256, 'x') + "\" 256 0x14B00000\nSOEmitText \"" + std::string(88, 'x') +
           "\" 88 0x14B00000\n" + kClose,
       2},
      {"the reader fails inside the content", "<sf:ct>" + std::string(300, 'x') + "\xFF</sf:ct>", -202,
       std::string(kOpen) + "SOEmitText \"" + std::string(256, 'x') + "\" 256 0x14B00000\n" + kClose, 2},
      {"the reader fails before any content", "<sf:ct>\xFF</sf:ct>", -202, "", 1},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h(Document(c.ct));
    ASSERT_EQ(h.openStatus(), 0);
    ASSERT_EQ(h.SeekToStartTag(kSfCt), 0);
    CellCursor cursor{1, 4, 1, 2, 0};
    EXPECT_EQ(ReadTextCell(h.proc(), &cursor), c.status);
    // The trace is not cleared beforehand, so this also requires that opening and seeking emit
    // nothing.
    EXPECT_EQ(h.Trace(), c.trace);
    EXPECT_EQ(cursor.emittedPos, c.emittedPos);
  }
}

}  // namespace
