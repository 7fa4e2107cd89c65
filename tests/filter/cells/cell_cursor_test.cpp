#include "filter/cells/cell_cursor.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>

#include "filter/frame/tag_ids.h"
#include "tests/support/document_xml.h"
#include "tests/support/harness.h"

namespace {

std::string Datasource(const std::string& elements) {
  return InDocument("<sf:datasource>" + elements + "</sf:datasource>");
}

// The trace in short: "skip N" for SOSkipCells, "end" for the row-end
// attribute, "V" for a value cell and "T" for a text cell; the other lines
// of a cell are left out (their order is checked below).
std::string Shape(const std::string& trace) {
  std::istringstream in(trace);
  std::string line;
  std::string out;
  auto add = [&out](const std::string& s) { out += (out.empty() ? "" : ", ") + s; };
  while (std::getline(in, line)) {
    if (line.rfind("SOSkipCells ", 0) == 0) {
      add("skip " + line.substr(12, line.find(' ', 12) - 12));
    } else if (line == "SOSetAttr 145 3 256 0") {
      add("end");
    } else if (line.rfind("SOValueCell ", 0) == 0) {
      add("V");
    } else if (line.rfind("SOTextCell ", 0) == 0) {
      add("T");
    } else if (line.rfind("SOCellValue ", 0) != 0 && line.rfind("SOEmitText ", 0) != 0 &&
               line != "SOEmitCode 13" && line != "SOEmitBreak 4 0") {
      add("? " + line);
    }
  }
  return out;
}

struct CursorCase {
  const char* what;
  int32_t columns;
  int32_t rows;
  CellCursor start;  // rowCount and columnCount are taken from above
  // Each element is handled as the cell reader does: sf:n and sf:t move
  // the cursor and go out, sf:g only moves it, sf:s is a covered position.
  const char* elements;
  bool finalFill;  // then fill to the end of the grid, as the read's end does
  const char* shape;
  int32_t emittedPos;
  int32_t readEnd;
  int32_t spanRemaining;
};

const CursorCase kCases[] = {
    // The first element without counts goes out at position 1.
    {"first cell", 3, 1, {0, 0, 0, 1, 0}, "<sf:n/>", false, "skip 1, V", 2, 2, 0},
    {"first cell at 0 gets a row end first", 3, 1, {0, 0, 0, 1, 0}, "<sf:n sf:ct=\"0\"/>", false, "end, V", 1, 1, 0},
    {"gap within a row", 5, 1, {0, 0, 0, 1, 0}, "<sf:g sf:ct=\"3\"/><sf:n/>", false, "skip 4, V", 5, 5, 0},
    {"nothing left of the row", 3, 4, {0, 0, 3, 258, 0}, "<sf:n/>", false, "end, skip 2, V", 259, 259, 0},
    {"rows passed over, column past the grid", 3, 4, {0, 0, 3, 600, 0}, "<sf:n/>", false,
     "end, skip 3, end, skip 3, end, V", 769, 601, 0},
    {"span, covered positions, next row", 4, 2, {0, 0, 0, 1, 0},
     "<sf:n sf:col-span=\"3\"/><sf:s sf:ct=\"2\"/><sf:n/>", false, "skip 3, V, end, V", 257, 5, 0},
    {"covered beyond the span", 8, 1, {0, 0, 0, 1, 0}, "<sf:n sf:col-span=\"3\"/><sf:s sf:ct=\"3\"/>", false,
     "skip 3, V", 4, 4, 2},
    {"covered without a span counts as empty", 8, 1, {0, 0, 0, 1, 0}, "<sf:s sf:ct=\"5\"/><sf:n/>", false,
     "skip 6, V", 7, 7, 0},
    {"count and span together", 8, 1, {0, 0, 0, 1, 0}, "<sf:n sf:ct=\"2\" sf:col-span=\"2\"/>", false, "skip 3, V",
     4, 4, 1},
    {"text cell", 3, 1, {0, 0, 0, 1, 0}, "<sf:t sf:ct=\"0\"/><sf:t/>", false, "end, T, T", 2, 2, 0},
    {"256 columns, next cell in column 0", 256, 2, {0, 0, 255, 255, 0}, "<sf:n/><sf:n/>", false, "V, end, V", 257,
     257, 0},
    {"256 columns, next cell in a later column", 256, 2, {0, 0, 255, 255, 0}, "<sf:n/><sf:n sf:ct=\"4\"/>", false,
     "V, skip 3, V", 260, 260, 0},
    {"empty grid of 2 x 3", 3, 2, {0, 0, 0, 1, 0}, "", true, "skip 3, end, skip 3, end", 512, 513, 0},
    {"grid of no rows", 3, 0, {0, 0, 0, 1, 0}, "", true, "end", 0, 1, 0},
    {"last row completed at the end", 3, 2, {0, 0, 0, 1, 0}, "<sf:n/><sf:n sf:ct=\"255\"/>", true,
     "skip 1, V, skip 1, end, V, skip 2, end", 512, 513, 0},
    // A position at or below emittedPos goes out at emittedPos: no count
    // below 1 and no step back.
    {"count of 0 after a cell", 3, 1, {0, 0, 0, 1, 0}, "<sf:n/><sf:n sf:ct=\"0\"/>", false, "skip 1, V, V", 3, 2, 0},
    {"negative count", 5, 1, {0, 0, 0, 1, 0}, "<sf:n sf:ct=\"3\"/><sf:n sf:ct=\"-4\"/>", false, "skip 3, V, V", 5,
     0, 0},
    {"span of 0", 5, 1, {0, 0, 0, 1, 0}, "<sf:n/><sf:n sf:col-span=\"0\"/>", false, "skip 1, V, V", 3, 2, -1},
    {"cell after one that went on to the next row", 3, 2, {0, 0, 0, 1, 0}, "<sf:n sf:ct=\"5\"/><sf:n/>", false,
     "skip 3, end, V, V", 258, 7, 0},
    {"full row then a cell below emittedPos", 2, 2, {0, 0, 1, 1, 0}, "<sf:n sf:ct=\"0\"/><sf:n sf:ct=\"0\"/>",
     false, "V, end, V", 257, 1, 0},
    // Counts a grid cannot hold: rows take 256 positions whatever the column
    // count says, and no element goes further than one row past the grid.
    {"column count above 256", 300, 2, {0, 0, 0, 1, 0}, "<sf:n sf:ct=\"300\"/>", false, "skip 256, end, skip 44, V",
     301, 301, 0},
    {"negative column count", -5, 2, {0, 0, 0, 1, 0}, "<sf:n/><sf:n/>", false, "end, V, end, V", 513, 3, 0},
    {"counts past the last row", 3, 2, {0, 0, 0, 1, 0}, "<sf:n sf:ct=\"100000\"/><sf:n sf:ct=\"100000\"/>", false,
     "skip 3, end, skip 3, end, V, skip 2, end, V", 769, 200001, 0},
    // Counts that would carry positions beyond 32 bits stop at the range's end.
    {"count beyond 32 bits", 3, 1, {0, 0, 0, INT_MAX - 1, 0}, "<sf:g sf:ct=\"100\"/>", false, "", 0, INT_MAX, 0},
    {"fill at the end of the range", 3, 1, {0, 0, 0x7FFFFF02, INT_MAX, 0}, "<sf:n sf:ct=\"0\"/>", false,
     "skip 1, V", INT_MAX, INT_MAX, 0},
};

TEST(CellCursor, PlacesElementsOnTheGrid) {
  const uint16_t text[] = {'x'};
  for (const CursorCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Harness h(Datasource(c.elements));
    ASSERT_EQ(h.openStatus(), 0);
    ASSERT_EQ(h.SeekToStartTag(kSfDatasource), 0);
    CellCursor cursor = c.start;
    cursor.rowCount = c.rows;
    cursor.columnCount = c.columns;
    for (;;) {
      TagRecord tag{};
      uint32_t extra = 0;
      ASSERT_EQ(UTXMLReadNextTag(h.reader(), &tag, &extra), 0);
      if (tag.tagFlags & kTagFlagEnd) {
        if (tag.tagId == kSfDatasource) break;
        continue;
      }
      if (tag.tagId == kSfS) {
        ASSERT_EQ(AdvanceCovered(&cursor, h.reader()), 0);
        continue;
      }
      ASSERT_EQ(AdvanceCell(&cursor, h.reader()), 0);
      if (tag.tagId == kSfN) EmitValueCell(&cursor, h.proc(), 0x20000001, 1.5);
      if (tag.tagId == kSfT) EmitTextCell(&cursor, h.proc(), text, 1);
    }
    if (c.finalFill) {
      cursor.readEnd = c.rows * 256 + 1;
      FillEmptyCells(&cursor, h.proc());
    }
    EXPECT_EQ(Shape(h.Trace()), c.shape);
    EXPECT_EQ(cursor.emittedPos, c.emittedPos);
    EXPECT_EQ(cursor.readEnd, c.readEnd);
    EXPECT_EQ(cursor.spanRemaining, c.spanRemaining);
  }
}

TEST(CellCursor, EmitsEachCellAsOneFixedSequence) {
  Harness h(Datasource(""));
  ASSERT_EQ(h.openStatus(), 0);
  CellCursor cursor{1, 4, 0, 1, 0};
  const uint16_t hello[] = {'H', 'e', 'l', 'l', 'o'};
  EmitValueCell(&cursor, h.proc(), 0x90000000, -36891.0);
  EmitTextCell(&cursor, h.proc(), hello, 5);
  EmitTextCell(&cursor, h.proc(), hello, 0);
  EndTextCell(&cursor, h.proc());
  EXPECT_EQ(h.Trace(),
            "SOSetAttr 145 3 256 0\n"
            "SOValueCell 2 0 0x90000000\n"
            "SOCellValue 4 0 -36891\n"
            "SOEmitBreak 4 0\n"
            "SOTextCell 0 0 0\n"
            "SOEmitText \"Hello\" 5 0x14B00000\n"
            "SOEmitCode 13\n"
            "SOEmitBreak 4 0\n"
            "SOTextCell 0 0 0\n"
            "SOEmitText \"\" 0 0x14B00000\n"
            "SOEmitCode 13\n"
            "SOEmitBreak 4 0\n"
            "SOEmitCode 13\n"
            "SOEmitBreak 4 0\n");
  EXPECT_EQ(cursor.emittedPos, 4);
}

}  // namespace
