/*
 * Runs the stream read over small tables written as XML and compares the calls it sends out,
 * chiefly for popups, where a list of choices and a reference to one ID decide which cell appears.
 * Each run opens a one-table document in a harness, calls VwStreamSection, clears the trace, calls
 * VwStreamRead and reduces the trace to a short shape. Clearing between the two calls keeps the
 * section's output out of the shape. The tests vary the order of list and reference, the lengths
 * of IDs and texts, and the allocation that fails.
 */
#include "filter/cells/cell_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "numfilter/numfilter.h"
#include "platform/winheap/winheap.h"
#include "tests/support/document_xml.h"
#include "tests/support/harness.h"

namespace {

// One table of 4 x 2 holding `cells`, with one number style.
std::string Document(const std::string& cells) {
  // The expected shapes follow from this grid: the skips and cells of a row add up to its 4
  // columns, and a second row without cells gives "skip 4, end". SFTCellStyle-1 is the only style,
  // so a number cell that is to go out names it in sf:s.
  return InDocument(
      "<ls:stylesheet><sf:cell-style sfa:ID=\"SFTCellStyle-1\"><sf:property-map/></sf:cell-style>"
      "</ls:stylesheet><ls:workspace-array><ls:workspace ls:workspace-name=\"S\"><sf:tabular-info>"
      "<sf:tabular-model sf:name=\"T\"><sf:grid sf:numcols=\"4\" sf:numrows=\"2\"><sf:datasource>" +
      cells +
      "</sf:datasource></sf:grid></sf:tabular-model></sf:tabular-info></ls:workspace>"
      "</ls:workspace-array>");
}

// The read's trace in short: "skip N", "end", "V value", "T text" (the
// quoted text of its SOEmitText calls), "break N" for a break other than a
// cell's, "abort N".
std::string Shape(const std::string& trace) {
  // Calls that match no branch are dropped, so a shape shows only where cells land, what they hold
  // and how the read ends.
  std::istringstream in(trace);
  std::string line;
  std::string out;
  auto add = [&out](const std::string& s) { out += (out.empty() ? "" : ", ") + s; };
  while (std::getline(in, line)) {
    if (line.rfind("SOSkipCells ", 0) == 0) {
      // Only the first number of the call is kept: the count runs from index 12, just past the
      // name and its space, to the next space.
      add("skip " + line.substr(12, line.find(' ', 12) - 12));
    } else if (line == "SOSetAttr 145 3 256 0") {
      add("end");
    } else if (line.rfind("SOCellValue 4 0 ", 0) == 0) {
      add("V " + line.substr(16));
    } else if (line == "SOTextCell 0 0 0") {
      add("T");
    } else if (line.rfind("SOEmitText ", 0) == 0) {
      // Appended without add's comma, because a text may go out in several calls: two pieces of
      // one cell read T "aa" "bb", not as two entries.
      out += ' ';
      // Keeps both quotes and drops the numbers after them. For SOEmitText "Hello" 5 the closing
      // quote is at index 17, so 17 - 10 = 7 characters are taken from index 11. Searching from
      // the end keeps a quote inside the text from cutting it short.
      out += line.substr(11, line.rfind('"') - 10);
    } else if (line.rfind("SOEmitBreak ", 0) == 0 && line != "SOEmitBreak 4 0") {
      // "SOEmitBreak 4 0" closes a cell and would only repeat what V or T shows; of other breaks
      // the first digit is enough.
      add("break " + line.substr(12, 1));
    } else if (line.rfind("SOAbort ", 0) == 0) {
      add("abort " + line.substr(8));
    }
  }
  return out;
}

// One datasource content and the complete shape its read must give; unlike the starts of the later
// popup test, shape is compared to its end.
struct ReadCase {
  const char* what;
  std::string cells;
  const char* shape;
};

// The two IDs differ in their last unit only, so a reference to c3 is a near miss for both.
const std::string kChoices =
    "<sf:menu-choices><sf:t sfa:ID=\"c1\"><sf:ct sfa:s=\"one\"/></sf:t>"
    "<sf:t sfa:ID=\"c2\"><sf:ct sfa:s=\"two\"/></sf:t></sf:menu-choices>";

// Shapes of popups and cells that the application does not write; each
// must place the cells as the datasource loop would and end the read.
// n text choices c1 to cn, "one" to ... as numbers of the choice.
std::string ManyChoices(int n) {
  std::string out = "<sf:menu-choices>";
  for (int i = 1; i <= n; ++i) {
    // ID and text carry the same number, so T "t37" in a shape proves that choice c37 was taken
    // and not a neighbour.
    out += "<sf:t sfa:ID=\"c" + std::to_string(i) + "\"><sf:ct sfa:s=\"t" + std::to_string(i) + "\"/></sf:t>";
  }
  return out + "</sf:menu-choices>";
}

TEST(VwStreamRead, ReadsOddPopupsLikeTheDatasourceLoop) {
  // The first row shows how a popup counts. In skip 1, T "two", V 5, skip 1 the chosen text is in
  // the second column and the number after the popup in the third. A popup whose choice is empty
  // still takes its place: there the row is skip 2, V 4, skip 1, with the number in the third
  // column again.
  const ReadCase cases[] = {
      {"the chosen cell at the popup's position",
       "<sf:pm>" + kChoices +
           "<sf:proxied-cell-ref sfa:IDREF=\"c2\"/></sf:pm><sf:n sf:s=\"SFTCellStyle-1\" sf:v=\"5\"/>",
       "skip 1, T \"two\", V 5, skip 1, end, skip 4, end, break 3"},
      {"the first of two references counts",
       "<sf:pm>" + kChoices + "<sf:r sfa:IDREF=\"c1\"/><sf:r sfa:IDREF=\"c2\"/></sf:pm>",
       "skip 1, T \"one\", skip 2, end, skip 4, end, break 3"},
      {"an ID that differs in its last unit", "<sf:pm>" + kChoices + "<sf:r sfa:IDREF=\"c3\"/></sf:pm>",
       "skip 4, end, skip 4, end, break 3"},
      {"a cell right inside the popup goes out as in the datasource",
       "<sf:pm><sf:n sf:s=\"SFTCellStyle-1\" sf:v=\"7\"/>" + kChoices + "<sf:r sfa:IDREF=\"c1\"/></sf:pm>",
       "skip 2, V 7, T \"one\", end, skip 4, end, break 3"},
      {"a popup inside a popup is counted",
       "<sf:pm><sf:pm>" + kChoices + "<sf:r sfa:IDREF=\"c2\"/></sf:pm>" + kChoices +
           "<sf:r sfa:IDREF=\"c1\"/></sf:pm><sf:n sf:s=\"SFTCellStyle-1\" sf:v=\"1\"/>",
       "skip 1, T \"one\", skip 1, V 1, end, skip 4, end, break 3"},
      {"content inside a child of the popup is passed over",
       "<sf:pm>" + kChoices + "<sf:r sfa:IDREF=\"c2\">note</sf:r></sf:pm>",
       "skip 1, T \"two\", skip 2, end, skip 4, end, break 3"},
      {"content right inside the popup ends the read",
       "<sf:pm>" + kChoices + "stray<sf:r sfa:IDREF=\"c1\"/></sf:pm><sf:n sf:s=\"SFTCellStyle-1\" sf:v=\"5\"/>",
       "skip 4, end, skip 4, end, break 3"},
      {"the reference before the list", "<sf:pm><sf:r sfa:IDREF=\"c2\"/>" + kChoices + "</sf:pm>",
       "skip 1, T \"two\", skip 2, end, skip 4, end, break 3"},
      {"the reference before a long list", "<sf:pm><sf:r sfa:IDREF=\"c37\"/>" + ManyChoices(40) + "</sf:pm>",
       "skip 1, T \"t37\", skip 2, end, skip 4, end, break 3"},
      {"the reference before the list, no such choice",
       "<sf:pm><sf:r sfa:IDREF=\"c9\"/>" + kChoices + "<sf:n sf:s=\"SFTCellStyle-1\" sf:v=\"2\"/></sf:pm>",
       "skip 2, V 2, skip 1, end, skip 4, end, break 3"},
      {"the first of two choices with the chosen ID, the reference first",
       "<sf:pm><sf:r sfa:IDREF=\"d\"/><sf:c><sf:t/><sf:x sfa:ID=\"d\"/><sf:t sfa:ID=\"d\"><sf:ct sfa:s=\"a\"/></sf:t>"
       "<sf:t sfa:ID=\"d\"><sf:ct sfa:s=\"b\"/></sf:t></sf:c></sf:pm>",
       "skip 1, T \"a\", skip 2, end, skip 4, end, break 3"},
      {"the first of two choices with the chosen ID",
       "<sf:pm><sf:c><sf:t/><sf:x sfa:ID=\"d\"/><sf:t sfa:ID=\"d\"><sf:ct sfa:s=\"a\"/></sf:t>"
       "<sf:t sfa:ID=\"d\"><sf:ct sfa:s=\"b\"/></sf:t></sf:c><sf:r sfa:IDREF=\"d\"/></sf:pm>",
       "skip 1, T \"a\", skip 2, end, skip 4, end, break 3"},
      {"an empty choice", "<sf:pm><sf:c><sf:t sfa:ID=\"e\"/></sf:c><sf:r sfa:IDREF=\"e\"/></sf:pm>",
       "skip 4, end, skip 4, end, break 3"},
      {"an empty choice, the reference first",
       "<sf:pm><sf:r sfa:IDREF=\"e\"/><sf:c><sf:t sfa:ID=\"e\"/></sf:c></sf:pm><sf:n sf:s=\"SFTCellStyle-1\" sf:v=\"4\"/>",
       "skip 2, V 4, skip 1, end, skip 4, end, break 3"},
      {"a chosen number", "<sf:pm><sf:c><sf:n sfa:ID=\"n\" sf:s=\"SFTCellStyle-1\" sf:v=\"3\"/></sf:c>"
       "<sf:r sfa:IDREF=\"n\"/></sf:pm>",
       "skip 1, V 3, skip 2, end, skip 4, end, break 3"},
      {"a long list, an early choice", "<sf:pm>" + ManyChoices(40) + "<sf:r sfa:IDREF=\"c3\"/></sf:pm>",
       "skip 1, T \"t3\", skip 2, end, skip 4, end, break 3"},
      {"a long list, a late choice", "<sf:pm>" + ManyChoices(40) + "<sf:r sfa:IDREF=\"c37\"/></sf:pm>",
       "skip 1, T \"t37\", skip 2, end, skip 4, end, break 3"},
      {"a long list, no such choice", "<sf:pm>" + ManyChoices(40) + "<sf:r sfa:IDREF=\"c41\"/></sf:pm>",
       "skip 4, end, skip 4, end, break 3"},
      {"a chosen number without a style makes the document unreadable",
       "<sf:pm><sf:c><sf:n sfa:ID=\"n\" sf:v=\"1\"/></sf:c><sf:r sfa:IDREF=\"n\"/></sf:pm>", "abort 9"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new harness for each case, so that no position or style from one document reaches the
    // next.
    Harness h(Document(c.cells));
    ASSERT_EQ(h.openStatus(), 0);
    ASSERT_EQ(VwStreamSection(0, h.proc()), 0);
    h.ClearTrace();
    // The status is 0 even for the case that expects "abort 9"; only the trace tells an aborted
    // read from a complete one.
    EXPECT_EQ(VwStreamRead(0, h.proc()), 0);
    EXPECT_EQ(Shape(h.Trace()), c.shape);
  }
}

// A list of choices, each an ID and its text: in sfa:s, or as character
// content of the sf:ct.
std::string ChoiceList(const std::vector<std::pair<std::string, std::string>>& choices, bool asContent = false) {
  std::string out = "<sf:menu-choices>";
  for (const auto& [id, text] : choices) {
    out += "<sf:t sfa:ID=\"" + id + "\">";
    // ID and text go into the XML unescaped, so callers must pass none of its special characters.
    // The two forms matter because a long attribute value can go out whole, while character
    // content goes out in pieces.
    out += asContent ? "<sf:ct>" + text + "</sf:ct>" : "<sf:ct sfa:s=\"" + text + "\"/>";
    out += "</sf:t>";
  }
  return out + "</sf:menu-choices>";
}

// The result for a document that does not open is a text no real shape equals. Two such failures
// would still equal each other, so a caller that compares two reads must also check one of them
// against a known shape.
std::string ReadShape(const std::string& cells) {
  Harness h(Document(cells));
  if (h.openStatus() != 0 || VwStreamSection(0, h.proc()) != 0) return "not opened";
  h.ClearTrace();
  VwStreamRead(0, h.proc());
  return Shape(h.Trace());
}

// The text of a shape's pieces, without their quotes and spaces.
std::string Joined(const std::string& shape) {
  // Pieces of one text run together here, T "aa" "bb" becoming Taabb, so a comparison does not
  // depend on where the read cuts a text. Spaces inside a text are lost too, so the expected texts
  // have none.
  std::string joined;
  for (char ch : shape)
    if (ch != '"' && ch != ' ') joined += ch;
  return joined;
}

// The chosen cell goes out the same whether its reference comes before the
// list or after it, however long the list and its texts are and whatever
// shape its choices have.
TEST(VwStreamRead, PopupsGiveTheSameCellWithTheReferenceFirstOrLast) {
  std::vector<std::pair<std::string, std::string>> beyondTable;
  for (int i = 1; i <= 40; ++i) {
    const std::string n = std::to_string(i);  // appended: GCC 12 warns falsely on "c" + ...
    beyondTable.emplace_back(std::string("c").append(n), std::string("t").append(n));
  }
  // Each pair shares an ID, and the first of the two must win. Both "late" entries lie beyond the
  // choices kept in the first pass over the list; of the "early" ones, index 3 is kept and index
  // 36 is beyond.
  beyondTable[35] = {"late", "firstlate"};
  beyondTable[38] = {"late", "secondlate"};
  beyondTable[3] = {"early", "firstearly"};
  beyondTable[36] = {"early", "secondearly"};
  const std::string longText(700, 'x');
  const std::string hugeText(3000, 'h');
  // Texts that fill every unit kept, so that the last choice's ID finds no room.
  const auto filled = ChoiceList({{"f1", std::string(1000, 'a')}, {"f2", std::string(1042, 'b')},
                                  {"f3", "third"}, {"f1", "again"}});
  // starts ends in a comma after the chosen text, so a text that runs on past the expected one
  // does not match.
  const struct {
    const char* what;
    std::string list;
    std::string chosen;
    std::string starts;  // the shape's start, its pieces joined without quotes and spaces
  } cases[] = {
      {"a text", ChoiceList({{"a", "one"}, {"b", "two"}}), "b", "skip1,Ttwo,"},
      {"a text as content", ChoiceList({{"a", "one"}, {"b", "two"}}, true), "b", "skip1,Ttwo,"},
      {"a content text longer than any piece", ChoiceList({{"a", "short"}, {"b", longText}}, true), "b",
       "skip1,T" + longText + ","},
      {"a text longer than all kept", ChoiceList({{"a", "short"}, {"b", hugeText}, {"c", "after"}}), "b",
       "skip1,T" + hugeText + ","},
      {"a choice after one longer than all kept", ChoiceList({{"b", hugeText}, {"c", "after"}}), "c",
       "skip1,Tafter,"},
      {"a choice whose ID finds no room", filled, "f3", "skip1,Tthird,"},
      {"the first of two where the units ran out", filled, "f1", "skip1,T" + std::string(1000, 'a') + ","},
      {"the first of two beyond the kept choices", ChoiceList(beyondTable), "late", "skip1,Tfirstlate,"},
      {"the first of two, one kept and one beyond", ChoiceList(beyondTable), "early", "skip1,Tfirstearly,"},
      {"an ID longer than any chosen ID kept", ChoiceList({{std::string(300, 'i'), "longid"}}), std::string(300, 'i'),
       "skip4,end,"},
      {"no choice with the ID", ChoiceList({{"a", "one"}, {"b", "two"}}), "c", "skip4,end,"},
      {"an empty text", ChoiceList({{"a", ""}}), "a", "skip1,T,skip2,"},
      {"an element before the sf:ct",
       "<sf:c><sf:t sfa:ID=\"x\"><sf:y/><sf:ct sfa:s=\"past\"/></sf:t></sf:c>", "x", "skip1,Tpast,"},
      {"an sf:t inside before the sf:ct",
       "<sf:c><sf:t sfa:ID=\"x\"><sf:t/><sf:ct sfa:s=\"no\"/></sf:t></sf:c>", "x", "skip4,end,"},
      {"content before the sf:ct", "<sf:c><sf:t sfa:ID=\"x\">stray<sf:ct sfa:s=\"a\"/></sf:t></sf:c>", "x",
       "skip4,end,"},
      {"a number among texts",
       "<sf:c><sf:t sfa:ID=\"a\"><sf:ct sfa:s=\"one\"/></sf:t><sf:n sfa:ID=\"n\" sf:s=\"SFTCellStyle-1\" "
       "sf:v=\"8\"/></sf:c>",
       "n", "skip1,V8,"},
      {"a text after a number",
       "<sf:c><sf:n sfa:ID=\"n\" sf:s=\"SFTCellStyle-1\" sf:v=\"8\"/><sf:t sfa:ID=\"a\"><sf:ct sfa:s=\"one\"/>"
       "</sf:t></sf:c>",
       "a", "skip1,Tone,"},
      {"a text after one with content before its sf:ct",
       "<sf:c><sf:t sfa:ID=\"x\">stray<sf:ct sfa:s=\"a\"/></sf:t><sf:t sfa:ID=\"y\"><sf:ct sfa:s=\"b\"/></sf:t>"
       "</sf:c>",
       "y", "skip1,Tb,"},
      {"an sf:ct inside another element", "<sf:c><sf:t sfa:ID=\"x\"><sf:y><sf:ct sfa:s=\"deep\"/></sf:y></sf:t></sf:c>",
       "x", "skip1,Tdeep,"},
      {"a text after one longer than all kept, as content",
       ChoiceList({{"a", "short"}, {"b", hugeText}, {"c", "after"}}, true), "c", "skip1,Tafter,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string ref = "<sf:r sfa:IDREF=\"" + c.chosen + "\"/>";
    const std::string last = ReadShape("<sf:pm>" + c.list + ref + "</sf:pm>");
    // The whole shapes are compared here, so checking the start of one of them below covers both
    // orders.
    EXPECT_EQ(last, ReadShape("<sf:pm>" + ref + c.list + "</sf:pm>"));
    // rfind with position 0 matches at the very start or not at all, which makes it a prefix test.
    EXPECT_EQ(Joined(last).rfind(c.starts, 0), 0u) << last;
  }
}

// IDs and texts of every length from 1 to 70 units, copied as they are
// kept: the chosen one's text goes out whole, after two choices whose IDs
// differ from it in one unit only, its first or its middle one.
TEST(VwStreamRead, PopupsKeepIdsAndTextsOfEveryLength) {
  for (size_t length = 1; length <= 70; ++length) {
    SCOPED_TRACE(length);
    std::string base;
    for (size_t i = 0; i < length; ++i) base += static_cast<char>('a' + i % 26);
    std::string first = base;
    // The base holds lower-case letters only, so X here and Y below are sure to make the IDs
    // differ. Length 3 gives the ID abc, the near misses Xbc and aYc, and the text bcZ.
    first[0] = 'X';
    std::string middle = base;
    middle[length / 2] = 'Y';
    // As long as the ID but never equal to it, so a mix-up of the two kept strings would show.
    const std::string text = base.substr(1) + "Z";
    const std::string list = ChoiceList({{first, "wrong"}, {middle, "wrong"}, {base, text}});
    const std::string ref = "<sf:r sfa:IDREF=\"" + base + "\"/>";
    EXPECT_EQ(Joined(ReadShape("<sf:pm>" + list + ref + "</sf:pm>")).rfind("skip1,T" + text + ",", 0), 0u);
    EXPECT_EQ(Joined(ReadShape("<sf:pm>" + ref + list + "</sf:pm>")).rfind("skip1,T" + text + ",", 0), 0u);
  }
}

// Running out of memory at any allocation of the read, where popups keep
// positions, go back to them and come back, ends the read cleanly: as it
// would have gone, or with an abort.
TEST(VwStreamRead, PopupsEndCleanlyWhenAnAllocationFails) {
  // Three popups, so that failures strike each way of reading: content with the reference last,
  // the reference first, and a long list with the reference last.
  const std::string cells = "<sf:pm>" + ChoiceList({{"a", "one"}, {"b", "two"}}, true) + "<sf:r sfa:IDREF=\"b\"/></sf:pm>" +
                            "<sf:pm><sf:r sfa:IDREF=\"c2\"/>" + kChoices + "</sf:pm>" + "<sf:pm>" + ManyChoices(40) +
                            "<sf:r sfa:IDREF=\"c37\"/></sf:pm>";
  const std::string whole = ReadShape(cells);
  uint64_t failing = 1;
  // Each run fails one allocation later than the run before, until the read finishes without
  // reaching the failing one. A read of 5 allocations would give five failing runs and stop at the
  // sixth.
  for (;; ++failing) {
    SCOPED_TRACE(failing);
    Harness h(Document(cells));
    ASSERT_EQ(h.openStatus(), 0);
    ASSERT_EQ(VwStreamSection(0, h.proc()), 0);
    h.ClearTrace();
    const uint64_t before = winheap::AllocationCount();
    // Set only after the document is open and its section read, so that the count starts with the
    // read's own allocations.
    winheap::FailAllocation(failing);
    EXPECT_EQ(VwStreamRead(0, h.proc()), 0);
    winheap::FailAllocation(0);
    // True when the read got as far as the chosen allocation. Otherwise nothing failed, and the
    // shape must be that of an undisturbed read.
    const bool failed = winheap::AllocationCount() - before >= failing;
    const std::string shape = Shape(h.Trace());
    if (!failed) {
      EXPECT_EQ(shape, whole);
      break;
    }
    // A read that does without the failed allocation must lose no cell: anything short of the
    // whole shape has to carry an abort.
    EXPECT_TRUE(shape == whole || shape.find("abort") != std::string::npos) << shape;
  }
  EXPECT_GT(failing, 1u);  // the read allocates, so some runs failed
}

}  // namespace
