// Whole documents of tests/fixtures/documents, each zipped at test time
// into an in-memory package and converted from open to close. The golden
// trace of each lies in golden/document_<name>.txt; the comment at the top
// of each fixture says what it holds.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "numfilter/numfilter.h"
#include "filter/frame/filter_proc.h"
#include "platform/winheap/winheap.h"
#include "tests/filter/sections/document_driver.h"
#include "tests/support/fixture.h"
#include "tests/support/golden.h"
#include "tests/support/harness.h"

namespace {

using document_driver::Convert;
using document_driver::FixtureDocument;

const char* const kFixtures[] = {
    "cell_kinds",   "spans",          "text_content",      "formulas",
    "popups",       "two_sheets",     "no_tables",         "no_stylesheet_end",
    "metadata_first", "no_datasource", "missing_cell_date", "missing_workspace_name",
    "formats",      "popup_shapes",
};

TEST(Document, ConvertsEachFixture) {
  for (const char* name : kFixtures) {
    SCOPED_TRACE(name);
    const std::string xml = FixtureDocument(std::string(name) + ".xml");
    ASSERT_FALSE(xml.empty());
    ExpectGolden("filter/sections/golden/document_" + std::string(name) + ".txt", Convert(xml));
  }
}

// The calls a host makes and what each returns, from the trace's marks.
std::string Calls(const std::string& trace) {
  std::string out;
  size_t at = 0;
  while ((at = trace.find("\n-- ", at)) != std::string::npos) {
    size_t end = trace.find('\n', at + 1);
    out += trace.substr(at + 4, end - at - 4) + ";";
    at = end;
  }
  return out;
}

// The sequences that decide how a host walks a document, beside the
// goldens: one section per table and then the end; 10 only from a first
// call that finds no table.
TEST(Document, AnswersEachCallAsTheHostExpects) {
  struct Case {
    const char* fixture;
    const char* calls;
  } const cases[] = {
      {"two_sheets", "section 0;read 0;section 0;read 0;section 0;read 0;section 0;read 0;section 0;"},
      {"no_tables", "section 10;"},
      // Every call is a first call here: neither flag is ever set.
      {"no_stylesheet_end", "section 0;read 0;section 0;read 0;section 10;"},
      {"metadata_first", "section 10;"},
      {"no_datasource", "section 0;read 0;"},
      {"missing_cell_date", "section 0;read 0;section 0;read 0;"},
      {"missing_workspace_name", "section 0;read 0;section 0;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    EXPECT_EQ(Calls(Convert(FixtureDocument(std::string(c.fixture) + ".xml"))), c.calls);
  }
}

// Every attribute a cell cannot do without makes the document unreadable
// when it is missing: the cells before it go out, it does not, and nothing
// follows the abort.
TEST(Document, AbortsAtAMissingRequiredAttribute) {
  const char* const cells[] = {
      "<sf:n sf:v=\"1\"/>",
      "<sf:d sf:cell-date=\"0\"/>",
      "<sf:d sf:s=\"SFTCellStyle-2\"/>",
      "<sf:du sf:du=\"1\"/>",
      "<sf:f><sf:r><sf:rn sf:v=\"1\"/></sf:r></sf:f>",
  };
  std::string xml = FixtureDocument("two_sheets.xml");
  const std::string first = "<sf:n sf:s=\"SFTCellStyle-1\" sf:v=\"1.25\"/>";
  const size_t at = xml.find(first);
  ASSERT_NE(at, std::string::npos);
  for (const char* cell : cells) {
    SCOPED_TRACE(cell);
    std::string broken = xml;
    broken.replace(at, first.size(), cell);
    const std::string trace = Convert(broken);
    EXPECT_NE(trace.find("SOEmitText \"Apples\""), std::string::npos);
    const std::string tail = trace.substr(trace.find("SOEmitText \"Apples\""));
    EXPECT_EQ(tail,
              "SOEmitText \"Apples\" 6 0x14B00000\n"
              "SOEmitCode 13\n"
              "SOEmitBreak 4 0\n"
              "SOAbort 9\n"
              "-- read 0\n"
              "close\n");
  }
}

// Each heap allocation made while the document converts fails in turn.
// Every run ends with one SOAbort in the call that met the failure, after
// which the driver's next mark is the last line before the close; the
// close and the sanitizers find nothing left over. Once no allocation is
// left to fail, the conversion is whole again.
TEST(Document, EndsCleanlyWhereverMemoryRunsOut) {
  const std::string xml = FixtureDocument("cell_kinds.xml");
  const std::string whole = Convert(xml);
  bool completed = false;
  for (uint64_t n = 1; n < 1000 && !completed; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    Harness h(xml);
    ASSERT_EQ(h.openStatus(), 0);
    winheap::FailAllocation(n);
    const std::string trace = document_driver::ConvertOpen(h);
    winheap::FailAllocation(0);
    const size_t abort = trace.find("SOAbort ");
    if (abort == std::string::npos) {
      EXPECT_EQ(trace, whole);
      completed = true;
      continue;
    }
    const std::string tail = trace.substr(abort);
    EXPECT_TRUE(tail == "SOAbort 13\n-- section 0\nclose\n" || tail == "SOAbort 9\n-- section 0\nclose\n" ||
                tail == "SOAbort 13\n-- read 0\nclose\n" || tail == "SOAbort 9\n-- read 0\nclose\n")
        << tail;
  }
  EXPECT_TRUE(completed);
}

// A member that ends inside the datasource is not a whole document: the
// reader reports it as broken, not as the end of its input, and the
// document is unreadable. Which call meets the break first depends on how
// far the reader got: the first call's search for the metadata reads on to
// the end of the member.
TEST(Document, TruncatedMemberIsUnreadable) {
  const std::string xml = FixtureDocument("two_sheets.xml");
  const size_t cut = xml.find("<sf:ct sfa:s=\"Pears\"");
  ASSERT_NE(cut, std::string::npos);
  const std::string trace = Convert(xml.substr(0, cut));
  const size_t abort = trace.find("SOAbort ");
  ASSERT_NE(abort, std::string::npos) << trace;
  const std::string tail = trace.substr(abort);
  EXPECT_TRUE(tail == "SOAbort 9\n-- section 0\nclose\n" || tail == "SOAbort 9\n-- read 0\nclose\n") << tail;
  EXPECT_EQ(trace.find("\"Pears\""), std::string::npos);
}

// The host may copy the section save out after VwStreamSection and back in
// before a second VwStreamRead: the same cells come out again, and the walk
// goes on from there as if the section had been read once.
TEST(Document, ReadsASectionAgainFromItsSavedPosition) {
  Harness h(FixtureDocument("popups.xml"));
  ASSERT_EQ(h.openStatus(), 0);
  ASSERT_EQ(VwStreamSection(0, h.proc()), 0);
  unsigned char save[kSectionSaveSize];
  VwGetData(save, h.proc());
  h.ClearTrace();
  ASSERT_EQ(VwStreamRead(0, h.proc()), 0);
  const std::string first = h.Trace();
  EXPECT_NE(first.find("SOEmitText \"Two\""), std::string::npos);
  EXPECT_NE(first.find("SOEmitBreak 3 0"), std::string::npos);

  unsigned char after[kSectionSaveSize];
  VwGetData(after, h.proc());
  EXPECT_NE(std::memcmp(save, after, sizeof save), 0) << "the read stores the position past the datasource";

  VwSetData(save, h.proc());
  h.ClearTrace();
  ASSERT_EQ(VwStreamRead(0, h.proc()), 0);
  EXPECT_EQ(h.Trace(), first);

  h.ClearTrace();
  EXPECT_EQ(VwStreamSection(0, h.proc()), 0);
  EXPECT_EQ(h.Trace(), "SOEmitBreak 2 0\n");
}

}  // namespace
