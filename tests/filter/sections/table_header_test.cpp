#include "filter/sections/table_header.h"

#include <gtest/gtest.h>

#include <string>

#include "filter/frame/tag_ids.h"
#include "filter/sections/element_loop.h"
#include "tests/support/fixture.h"
#include "tests/support/golden.h"
#include "tests/support/document_xml.h"
#include "tests/support/harness.h"

namespace {

std::string TabularInfo(const std::string& content) {
  return InDocument("<sf:tabular-info sfa:ID=\"T\">" + content + "</sf:tabular-info>");
}

// Puts `units` into sheetName; a name of 256 units or more fills it with no
// terminator, as the scanner leaves a long workspace name.
void SetSheetName(FilterProc* proc, const std::u16string& units) {
  uint16_t* out = proc->state.sheetName;
  size_t n = units.size() < 256 ? units.size() : 256;
  for (size_t i = 0; i < n; ++i) out[i] = units[i];
  if (n < 256) out[n] = 0;
}

// Runs the header loop as the scanner does: right after the start tag of
// sf:tabular-info, at the start of a section.
int16_t ReadHeader(Harness& h, const std::u16string& sheet) {
  SetSheetName(h.proc(), sheet);
  h.proc()->state.columnIndex = 0;
  int16_t seek = h.SeekToStartTag(kSfTabularInfo);
  EXPECT_EQ(seek, 0);
  if (seek != 0) return seek;
  return RunElementLoop(&HandleTableElement, h.proc());
}

// One labelled block of a golden file: what the loop returned and left in
// the state, then the trace.
std::string Block(const std::string& what, int16_t status, Harness& h) {
  const StreamState& st = h.proc()->state;
  return "== " + what + ": status " + std::to_string(status) + ", grid " + std::to_string(st.gridColumns) + "x" +
         std::to_string(st.gridRows) + ", columnIndex " + std::to_string(st.columnIndex) + "\n" + h.Trace();
}

// The next tag after the loop stopped; the cell reader starts there.
TagRecord NextTag(Harness& h) {
  TagRecord tag{};
  uint32_t extra = 0;
  EXPECT_EQ(UTXMLReadNextTag(h.reader(), &tag, &extra), 0);
  return tag;
}

TEST(HandleTableElement, ReadsAWholeHeaderAndStopsAtTheData) {
  // sf:geometry holds a grid-column of its own: passed over whole, it must
  // neither count nor announce a column.
  Harness h(TabularInfo(
      "<sf:geometry><sf:grid-column sf:width=\"999\"/></sf:geometry>"
      "<sf:tabular-model sfa:ID=\"M\" sf:name=\"Table 1\">"
      "<sf:grid sf:numcols=\"3\" sf:numrows=\"10\">"
      "<sf:columns sf:count=\"3\">"
      "<sf:grid-column sf:width=\"72\"/>"
      "<sf:grid-column sf:width=\"89.935211181640625\"/>"
      "<sf:grid-column sf:width=\"0\"/>"
      "</sf:columns>"
      "<sf:rows sf:count=\"1\"><sf:grid-row sf:height=\"17\"/></sf:rows>"
      "<sf:datasource><sf:n sf:v=\"1\"/></sf:datasource>"
      "</sf:grid></sf:tabular-model>"));
  ASSERT_EQ(h.openStatus(), 0);
  int16_t status = ReadHeader(h, u"Sheet 1");
  ExpectGolden("filter/sections/golden/header_full.txt", Block("full header", status, h));
  EXPECT_EQ(NextTag(h).tagId, kSfN);

  // Started inside the data, the loop passes over the cells and stops at
  // the end tag of sf:datasource, emitting nothing.
  h.ClearTrace();
  EXPECT_EQ(RunElementLoop(&HandleTableElement, h.proc()), 0);
  EXPECT_EQ(h.Trace(), "");
  TagRecord after = NextTag(h);
  EXPECT_EQ(after.tagId, kSfGrid);
  EXPECT_NE(after.tagFlags & kTagFlagEnd, 0u);
}

struct HeaderCase {
  const char* what;
  const char* content;  // of sf:tabular-info
};

// Every way the header ends before sf:datasource. The golden file shows for
// each the status, the grid size and exactly what went out before the end.
const HeaderCase kEarlyEnds[] = {
    {"missing name",
     "<sf:tabular-model><sf:grid sf:numcols=\"1\" sf:numrows=\"1\"/></sf:tabular-model><sf:datasource/>"},
    {"missing numcols",
     "<sf:tabular-model sf:name=\"T\"><sf:grid sf:numrows=\"4\"><sf:columns/></sf:grid></sf:tabular-model>"},
    {"missing numrows",
     "<sf:tabular-model sf:name=\"T\"><sf:grid sf:numcols=\"4\"><sf:columns/></sf:grid></sf:tabular-model>"},
    {"missing numcols and numrows",
     "<sf:tabular-model sf:name=\"T\"><sf:grid><sf:columns/></sf:grid></sf:tabular-model>"},
    {"numcols not a number", "<sf:grid sf:numcols=\"3x\" sf:numrows=\"-2\"/><sf:datasource/>"},
    {"missing width",
     "<sf:columns><sf:grid-column/><sf:grid-column sf:width=\"72\"/></sf:columns><sf:datasource/>"},
    {"nested tabular-info", "<sf:tabular-info><sf:datasource/></sf:tabular-info>"},
    {"failing skip", "<sf:geometry><sf:size></sf:geometry><sf:datasource/>"},
    {"no datasource", "<sf:tabular-model sf:name=\"T\"/><sf:columns><sf:grid-column sf:width=\"1\"/></sf:columns>"},
};

TEST(HandleTableElement, EndsEarlyWhereTheHeaderIsIncomplete) {
  std::string actual;
  for (const HeaderCase& c : kEarlyEnds) {
    Harness h(TabularInfo(c.content));
    ASSERT_EQ(h.openStatus(), 0) << c.what;
    actual += Block(c.what, ReadHeader(h, u"S"), h);
  }
  ExpectGolden("filter/sections/golden/header_early_ends.txt", actual);
}

struct NameCase {
  const char* what;
  std::u16string sheet;
  std::string tableNameAttribute;
};

std::u16string Digits(size_t n) {
  std::u16string s;
  for (size_t i = 0; i < n; ++i) s.push_back(u'0' + i % 10);
  return s;
}

TEST(HandleTableElement, NamesTheSectionAfterSheetAndTable) {
  const NameCase cases[] = {
      {"sheet and table", u"Sheet 1", " sf:name=\"Table 1\""},
      {"empty sheet name", u"", " sf:name=\"Table 1\""},
      {"empty table name", u"Sheet 1", " sf:name=\"\""},
      {"units beyond ASCII", u"Bl\u00e4tter \U0001F600", " sf:name=\"T\u00e4\""},
      {"sheet of 255 units drops the table", Digits(255), " sf:name=\"Table 1\""},
      {"sheet of 256 units without terminator", Digits(256), " sf:name=\"Table 1\""},
      {"table cut at 256 units", Digits(250), " sf:name=\"Table 1\""},
  };
  std::string actual;
  for (const NameCase& c : cases) {
    Harness h(TabularInfo("<sf:tabular-model" + c.tableNameAttribute + "/><sf:datasource/>"));
    ASSERT_EQ(h.openStatus(), 0) << c.what;
    actual += Block(c.what, ReadHeader(h, c.sheet), h);
  }
  ExpectGolden("filter/sections/golden/header_names.txt", actual);
}

TEST(HandleTableElement, TurnsTheIntegerPartOfAWidthIntoTwips) {
  // One column per width; the golden file lists them in this order.
  const char* const widths[] = {
      "72",       "0",          "89.935211181640625", "1.99", " 12", "abc", "1e3", "",
      "-1",       "2982616",    "2982617",            "99999999999",
  };
  std::string columns;
  for (const char* w : widths) columns += std::string("<sf:grid-column sf:width=\"") + w + "\"/>";
  Harness h(TabularInfo("<sf:columns>" + columns + "</sf:columns><sf:datasource/>"));
  ASSERT_EQ(h.openStatus(), 0);
  ExpectGolden("filter/sections/golden/header_widths.txt", Block("widths", ReadHeader(h, u"S"), h));
}

TEST(HandleTableElement, LabelsColumnsWithUpToThreeLetters) {
  const uint32_t indexes[] = {0, 25, 26, 51, 52, 701, 702, 18277, 18278};
  std::string actual;
  for (uint32_t index : indexes) {
    Harness h(TabularInfo("<sf:grid-column sf:width=\"1\"/><sf:datasource/>"));
    ASSERT_EQ(h.openStatus(), 0);
    ASSERT_EQ(h.SeekToStartTag(kSfTabularInfo), 0);
    h.proc()->state.columnIndex = index;
    actual += Block("index " + std::to_string(index), RunElementLoop(&HandleTableElement, h.proc()), h);

    uint16_t label[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    uint32_t letters = ColumnLabel(index, label);
    EXPECT_EQ(label[letters], 0) << "no terminator after the label of " << index;
  }
  ExpectGolden("filter/sections/golden/header_labels.txt", actual);
}

// The three tables of the corpus document, each read from where the scanner
// leaves the reader, with the sheet name it takes from ls:workspace.
TEST(HandleTableElement, ReadsTheHeadersOfTheCorpusTables) {
  REQUIRE_CORPUS_MEMBER(xml, "testNumbers.numbers", "index.xml");
  Harness h(xml);
  ASSERT_EQ(h.openStatus(), 0);
  const int tablesPerSheet[] = {2, 1};
  std::string actual;
  for (int tables : tablesPerSheet) {
    ASSERT_EQ(h.SeekToStartTag(kLsWorkspace), 0);
    const uint16_t* value = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(UTXMLGetAttribute(h.reader(), kNsLs, "workspace-name", &value, &length), 0);
    std::u16string sheet(reinterpret_cast<const char16_t*>(value), length - 1);
    for (int t = 0; t < tables; ++t) {
      h.ClearTrace();
      int16_t status = ReadHeader(h, sheet);
      actual += Block("table", status, h);
    }
  }
  ExpectGolden("filter/sections/golden/header_corpus.txt", actual);
}

}  // namespace
