#include "filter/cells/cell_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "numfilter/numfilter.h"
#include "tests/support/document_xml.h"
#include "tests/support/harness.h"

namespace {

// One table of 4 x 2 holding `cells`, with one number style.
std::string Document(const std::string& cells) {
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
  std::istringstream in(trace);
  std::string line;
  std::string out;
  auto add = [&out](const std::string& s) { out += (out.empty() ? "" : ", ") + s; };
  while (std::getline(in, line)) {
    if (line.rfind("SOSkipCells ", 0) == 0) {
      add("skip " + line.substr(12, line.find(' ', 12) - 12));
    } else if (line == "SOSetAttr 145 3 256 0") {
      add("end");
    } else if (line.rfind("SOCellValue 4 0 ", 0) == 0) {
      add("V " + line.substr(16));
    } else if (line == "SOTextCell 0 0 0") {
      add("T");
    } else if (line.rfind("SOEmitText ", 0) == 0) {
      out += ' ';
      out += line.substr(11, line.rfind('"') - 10);
    } else if (line.rfind("SOEmitBreak ", 0) == 0 && line != "SOEmitBreak 4 0") {
      add("break " + line.substr(12, 1));
    } else if (line.rfind("SOAbort ", 0) == 0) {
      add("abort " + line.substr(8));
    }
  }
  return out;
}

struct ReadCase {
  const char* what;
  std::string cells;
  const char* shape;
};

const std::string kChoices =
    "<sf:menu-choices><sf:t sfa:ID=\"c1\"><sf:ct sfa:s=\"one\"/></sf:t>"
    "<sf:t sfa:ID=\"c2\"><sf:ct sfa:s=\"two\"/></sf:t></sf:menu-choices>";

// Shapes of popups and cells that the application does not write; each
// must place the cells as the datasource loop would and end the read.
// n text choices c1 to cn, "one" to ... as numbers of the choice.
std::string ManyChoices(int n) {
  std::string out = "<sf:menu-choices>";
  for (int i = 1; i <= n; ++i) {
    out += "<sf:t sfa:ID=\"c" + std::to_string(i) + "\"><sf:ct sfa:s=\"t" + std::to_string(i) + "\"/></sf:t>";
  }
  return out + "</sf:menu-choices>";
}

TEST(VwStreamRead, ReadsOddPopupsLikeTheDatasourceLoop) {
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
    Harness h(Document(c.cells));
    ASSERT_EQ(h.openStatus(), 0);
    ASSERT_EQ(VwStreamSection(0, h.proc()), 0);
    h.ClearTrace();
    EXPECT_EQ(VwStreamRead(0, h.proc()), 0);
    EXPECT_EQ(Shape(h.Trace()), c.shape);
  }
}

}  // namespace
