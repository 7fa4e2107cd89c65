// Bad input and hard hosts against whole conversions: allocation failures
// at every allocation, a host whose SOAbort returns, hostile attribute
// values and nesting, and section saves the host gets wrong. What must hold
// every time: the conversion ends, nothing follows an SOAbort within its
// call, and after the close nothing is left of the document (heap blocks,
// package objects).

#include <gtest/gtest.h>

#include <cctype>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "numfilter/numfilter.h"
#include "numconv/host/memory_package.h"
#include "numconv/host/trace_recorder.h"
#include "platform/winheap/winheap.h"
#include "tests/support/fixture.h"

namespace {

// One conversion as a host drives it: open, sections and reads until the
// document ends or an export aborts, then close and free. The trace holds
// the output with a marker line after each export call.
struct Conversion {
  std::string trace;
  int16_t openStatus = -1;
  bool procMade = false;
  bool aborted = false;
  bool ended = false;
  // The allocation made to fail was reached.
  bool failureHit = false;
  std::vector<std::string> problems;
};

struct Drive {
  uint64_t failAllocation = 0;  // n-th allocation from the start fails; 0 none
  int maxPairs = 200;
  // Section/read pairs a careless host makes after an abort or the end.
  int pairsAfterEnd = 0;
};

// Checks the lines one export call added, from `mark` on: nothing after an
// SOAbort line. Notes an abort or the end of the document.
void CheckCall(Conversion& c, size_t mark, const char* call) {
  const std::string& t = c.trace;
  for (size_t line = mark; line < t.size();) {
    size_t next = t.find('\n', line);
    next = next == std::string::npos ? t.size() : next + 1;
    const std::string_view text(t.data() + line, next - line);
    if (text.starts_with("SOAbort ")) {
      if (next != t.size()) c.problems.push_back(std::string("output after SOAbort in ") + call);
      if (text != "SOAbort 9\n" && text != "SOAbort 13\n") c.problems.push_back("abort code: " + std::string(text));
      c.aborted = true;
    }
    if (text == "SOEmitBreak 2 0\n") c.ended = true;
    line = next;
  }
}

Conversion Convert(const std::string& xml, const Drive& drive = {}) {
  Conversion c;
  const int64_t liveBefore = winheap::LiveBlocks();
  numconv::MemoryPackage package;
  package.AddMember("index.xml", xml);
  numconv::TraceRecorder recorder;

  const uint64_t allocationsBefore = winheap::AllocationCount();
  winheap::FailAllocation(drive.failAllocation);
  FilterProc* proc = VwAllocProc();
  if (proc != nullptr) {
    c.procMade = true;
    VwLocalUp(0, nullptr, proc);
    recorder.Attach(proc, &VwSetSoRtn, &VwSetUser);
    c.openStatus = VwStreamOpen(package.document(), 0, 0, nullptr, proc);
    recorder.AddLine("open " + std::to_string(c.openStatus));
    int after = 0;
    for (int pair = 0; c.openStatus == 0 && pair < drive.maxPairs; ++pair) {
      size_t mark = recorder.text().size();
      const int16_t section = VwStreamSection(0, proc);
      c.trace = recorder.text();
      CheckCall(c, mark, "section");
      recorder.AddLine("-- section " + std::to_string(section));
      if (!c.ended && !c.aborted) {
        mark = recorder.text().size();
        const int16_t read = VwStreamRead(0, proc);
        c.trace = recorder.text();
        CheckCall(c, mark, "read");
        recorder.AddLine("-- read " + std::to_string(read));
      }
      if ((c.ended || c.aborted) && after++ >= drive.pairsAfterEnd) break;
    }
    if (c.openStatus == 0 && !c.ended && !c.aborted) c.problems.push_back("the document never ended");
    VwStreamClose(0, proc);
    recorder.AddLine("close");
  }
  c.failureHit = drive.failAllocation != 0 && winheap::AllocationCount() - allocationsBefore >= drive.failAllocation;
  winheap::FailAllocation(0);
  if (proc != nullptr) VwFreeProc(proc);
  c.trace = recorder.text();
  if (package.openObjects() != 0) c.problems.push_back("package objects left open");
  if (winheap::LiveBlocks() != liveBefore) {
    c.problems.push_back("heap blocks left: " + std::to_string(winheap::LiveBlocks() - liveBefore));
  }
  return c;
}

std::string Problems(const Conversion& c) {
  std::string out;
  for (const std::string& p : c.problems) out += p + "\n";
  return out;
}

std::string Fixture(const std::string& name) {
  return testing_support::ReadFile(testing_support::TestsPath("fixtures/documents/" + name));
}

// Handle numbers count on over a recorder's life; a trace compared with
// an earlier one is compared without them.
std::string WithoutHandles(const std::string& trace) {
  std::string out;
  for (size_t i = 0; i < trace.size(); ++i) {
    out += trace[i];
    if (trace[i] == ' ' && i + 2 < trace.size() && trace[i + 1] == 'h' && std::isdigit(uint8_t(trace[i + 2]))) {
      out += 'h';
      for (i += 2; i + 1 < trace.size() && std::isdigit(uint8_t(trace[i + 1]));) ++i;
    }
  }
  return out;
}

// `trace` up to and including its first SOAbort line.
std::string UpToAbort(const std::string& trace) {
  size_t at = trace.starts_with("SOAbort ") ? 0 : trace.find("\nSOAbort ");
  if (at == std::string::npos) return trace;
  return trace.substr(0, trace.find('\n', at + 1) + 1);
}

// ---------------------------------------------------------------------------
// A document with one table whose parts a case replaces.

struct Parts {
  std::string stylesheetEnd;  // last in ls:stylesheet
  std::string styleFormat = "sf:format-type=\"0\" sf:format-string=\"#,##0.00\" sf:format-decimal-places=\"2\"";
  std::string sheet = "ls:workspace-name=\"Sheet\"";
  std::string beforeTable;
  std::string table = "sf:name=\"T\"";
  std::string grid = "sf:numcols=\"3\" sf:numrows=\"2\"";
  std::string cells = "<sf:n sf:s=\"SFTCellStyle-1\" sf:v=\"1\"/><sf:t><sf:ct sfa:s=\"x\"/></sf:t>";
  std::string metadata;
};

std::string Document(const Parts& p) {
  return "<?xml version=\"1.0\"?>\n"
         "<ls:document xmlns:sfa=\"http://developer.apple.com/namespaces/sfa\" "
         "xmlns:sf=\"http://developer.apple.com/namespaces/sf\" "
         "xmlns:ls=\"http://developer.apple.com/namespaces/ls\">"
         "<ls:stylesheet><sf:styles>"
         "<sf:cell-style sfa:ID=\"SFTCellStyle-1\" sf:ident=\"cell-style-number\"><sf:property-map>"
         "<sf:SFTCellStylePropertyNumberFormat><sf:number-format sfa:ID=\"SFUNumberFormat-1\" " +
         p.styleFormat +
         "/></sf:SFTCellStylePropertyNumberFormat>"
         "</sf:property-map></sf:cell-style>"
         "</sf:styles>" +
         p.stylesheetEnd +
         "</ls:stylesheet>"
         "<ls:workspace-array><ls:workspace " +
         p.sheet + "><ls:page-info><sf:layers><sf:layer><sf:drawables>" + p.beforeTable +
         "<sf:tabular-info><sf:tabular-model " + p.table + "><sf:grid " + p.grid +
         "><sf:columns><sf:grid-column sf:width=\"72\"/><sf:grid-column sf:width=\"72\"/>"
         "<sf:grid-column sf:width=\"72\"/></sf:columns>"
         "<sf:datasource>" +
         p.cells +
         "</sf:datasource></sf:grid></sf:tabular-model></sf:tabular-info>"
         "</sf:drawables></sf:layer></sf:layers></ls:page-info></ls:workspace></ls:workspace-array>" +
         p.metadata + "</ls:document>\n";
}

std::string Repeat(std::string_view piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::string Nested(std::string_view open, std::string_view close, size_t depth, std::string_view inner = "") {
  return Repeat(open, depth) + std::string(inner) + Repeat(close, depth);
}

// ---------------------------------------------------------------------------

// Every allocation of a whole conversion fails once in turn. Each run either
// gives the output of a run without failure, or stops with a failed open
// or an SOAbort; nothing is left behind either way.
TEST(AllocationFailure, EveryAllocationOfAConversionFailsCleanly) {
  const std::string documents[] = {"cell_kinds.xml", "popups.xml", "formulas.xml", "text_content.xml",
                                   "two_sheets.xml"};
  for (const std::string& name : documents) {
    SCOPED_TRACE(name);
    const std::string xml = Fixture(name);
    ASSERT_FALSE(xml.empty());
    const Conversion clean = Convert(xml);
    ASSERT_EQ(Problems(clean), "");
    ASSERT_TRUE(clean.ended);
    for (uint64_t n = 1;; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      const Conversion c = Convert(xml, Drive{.failAllocation = n});
      EXPECT_EQ(Problems(c), "");
      if (!c.failureHit) {
        EXPECT_EQ(c.trace, clean.trace);
        break;
      }
      if (!c.procMade || c.openStatus != 0) continue;
      // A failure is either absorbed without a trace or ends the output,
      // and then as exhausted memory, wherever in the filter or its reader
      // it struck: the document itself is sound.
      if (!c.aborted) {
        EXPECT_EQ(c.trace, clean.trace);
      } else {
        EXPECT_NE(c.trace.find("SOAbort 13\n"), std::string::npos);
        EXPECT_EQ(c.trace.find("SOAbort 9\n"), std::string::npos);
      }
      ASSERT_LT(n, 100000u) << "allocations never run out";
    }
  }
}

// ---------------------------------------------------------------------------

struct AbortCase {
  const char* name;
  std::string xml;
  const char* abortingCall;  // the marker line that follows the abort
};

std::vector<AbortCase> AbortCases() {
  Parts noStyle;
  noStyle.cells = "<sf:n sf:v=\"1\"/><sf:n sf:s=\"SFTCellStyle-1\" sf:v=\"2\"/>";
  Parts noWorkspaceName;
  noWorkspaceName.sheet = "sfa:ID=\"W\"";
  Parts brokenInSection;
  brokenInSection.beforeTable = "<sf:text-box><sf:p></sf:text-box>";
  // Metadata met before the end of the stylesheet keeps the first call
  // from reading on through the document, so the broken tag is met by
  // the cell reader.
  Parts brokenInCells;
  brokenInCells.stylesheetEnd = "<sf:metadata/>";
  brokenInCells.cells = "<sf:n sf:s=\"SFTCellStyle-1\" sf:v=\"1\"/><sf:t><sf:ct sfa:s=\"x\"></sf:t>";
  Parts cfWithoutId;
  cfWithoutId.cells =
      "<sf:n sf:s=\"SFTCellStyle-1\" sf:v=\"1\"><sf:cf><sf:cell-style><sf:property-map/></sf:cell-style>"
      "</sf:cf></sf:n>";
  Parts cfRefWithoutId;
  cfRefWithoutId.cells = "<sf:n sf:s=\"SFTCellStyle-1\" sf:v=\"1\"><sf:cf-ref/></sf:n>";
  return {
      {"missing sf:s", Document(noStyle), "-- read 0"},
      {"missing workspace-name", Document(noWorkspaceName), "-- section 0"},
      {"malformed XML in the section pass", Document(brokenInSection), "-- section 0"},
      {"malformed XML in a datasource", Document(brokenInCells), "-- read 0"},
      {"cf without ID", Document(cfWithoutId), "-- read 0"},
      {"cf-ref without IDREF", Document(cfRefWithoutId), "-- read 0"},
      {"missing workspace-name (fixture)", Fixture("missing_workspace_name.xml"), "-- section 0"},
  };
}

// The recording host's SOAbort returns. The aborting call must end with
// the SOAbort, the later calls of a host that goes on must not trip over
// what is left, and the close must release everything.
TEST(ReturningAbort, EveryAbortPathEndsTheCallAndClosesCleanly) {
  for (const AbortCase& k : AbortCases()) {
    SCOPED_TRACE(k.name);
    const Conversion c = Convert(k.xml, Drive{.pairsAfterEnd = 2});
    EXPECT_EQ(Problems(c), "");
    ASSERT_TRUE(c.aborted) << c.trace;
    const std::string upTo = UpToAbort(c.trace);
    EXPECT_TRUE(upTo.ends_with("\nSOAbort 9\n"));
    EXPECT_TRUE(c.trace.substr(upTo.size()).starts_with(std::string(k.abortingCall) + "\n"))
        << c.trace.substr(upTo.size(), 200);
  }
}

// ---------------------------------------------------------------------------

// Cells whose count and span reach far past any grid.
const char kCountPastTheGrid[] =
    "<sf:g sf:ct=\"2147483647\"/><sf:n sf:s=\"SFTCellStyle-1\" sf:v=\"1\" sf:col-span=\"300\"/>";

struct HostileCase {
  const char* name;
  std::string xml;
  // Must stand in the trace (empty: no check beyond the common ones).
  std::string expected;
  // Row ends the host may get: the grid's rows and one for each cell that
  // ran past them.
  size_t maxRowEnds = 5;
};

std::vector<HostileCase> HostileCases() {
  std::vector<HostileCase> cases;
  auto add = [&cases](const char* name, Parts p, std::string expected = "", size_t maxRowEnds = 5) {
    cases.push_back({name, Document(p), std::move(expected), maxRowEnds});
  };
  auto cells = [](std::string c) {
    Parts p;
    p.cells = std::move(c);
    return p;
  };
  for (const char* value : {"0", "-1", "-2147483648", "2147483647", "99999999999"}) {
    const std::string v(value);
    add("sf:ct", cells("<sf:n sf:s=\"SFTCellStyle-1\" sf:v=\"1\" sf:ct=\"" + v +
                       "\"/><sf:g sf:ct=\"" + v + "\"/><sf:n sf:s=\"SFTCellStyle-1\" sf:v=\"2\"/>"));
    add("sf:col-span", cells("<sf:n sf:s=\"SFTCellStyle-1\" sf:v=\"1\" sf:col-span=\"" + v +
                             "\"/><sf:s sf:ct=\"" + v + "\"/><sf:n sf:s=\"SFTCellStyle-1\" sf:v=\"2\"/>"));
  }
  for (const char* grid : {"sf:numcols=\"2147483647\" sf:numrows=\"2\"", "sf:numcols=\"-5\" sf:numrows=\"2\"",
                           "sf:numcols=\"3\" sf:numrows=\"2147483647\"", "sf:numcols=\"3\" sf:numrows=\"-5\"",
                           "sf:numcols=\"3\" sf:numrows=\"16777217\"", "sf:numcols=\"3\" sf:numrows=\"20000\"",
                           "sf:numcols=\"-1\" sf:numrows=\"-1\""}) {
    Parts p;
    p.grid = grid;
    add("grid size", p, "", 20001);
  }
  for (const char* grid : {"sf:numcols=\"2147483647\" sf:numrows=\"2\"", "sf:numcols=\"-5\" sf:numrows=\"-5\"",
                           "sf:numcols=\"3\" sf:numrows=\"20000\""}) {
    Parts p;
    p.grid = grid;
    p.cells = kCountPastTheGrid;
    add("grid size with a count past it", p, "", 20001);
  }
  {
    Parts p;
    p.styleFormat = "sf:format-type=\"0\" sf:format-string=\"#,##0.00\" sf:format-decimal-places=\"2000000000\"";
    add("decimal places 2000000000", p);
    p.styleFormat = "sf:format-type=\"0\" sf:format-string=\"0.0\" sf:non-space-decimal-placeholders=\"2000000000\"";
    add("decimal placeholders 2000000000", p);
  }
  // Nesting beyond what the reader keeps open, at each reader of the
  // conversion; and just within it.
  for (size_t depth : {size_t{10000}, size_t{4000}}) {
    Parts section;
    section.beforeTable = Nested("<sf:group>", "</sf:group>", depth);
    add("deep nesting before the table", section);
    add("deep nesting in a cell",
        cells("<sf:n sf:s=\"SFTCellStyle-1\" sf:v=\"1\">" + Nested("<sf:x>", "</sf:x>", depth) + "</sf:n>"));
    add("deep nesting in the datasource", cells(Nested("<sf:x>", "</sf:x>", depth)));
    add("deep nesting in a popup",
        cells("<sf:pm>" + Nested("<sf:x>", "</sf:x>", depth) + "</sf:pm>"));
    Parts style;
    style.styleFormat = "sf:format-type=\"0\">" + Nested("<sf:x>", "</sf:x>", depth) + "</sf:number-format><sf:y";
    add("deep nesting in a cell style", style);
    Parts meta;
    meta.metadata = "<sf:metadata><sf:authors>" + Nested("<sf:array>", "</sf:array>", depth, "<sf:string sfa:string=\"A\"/>") +
                    "</sf:authors></sf:metadata>";
    add("deeply nested metadata arrays", meta);
  }
  {
    const std::string mb(1 << 20, '7');
    add("1 MB sf:v", cells("<sf:n sf:s=\"SFTCellStyle-1\" sf:v=\"" + mb + "\"/>"));
    add("1 MB sf:ct", cells("<sf:g sf:ct=\"" + mb + "\"/><sf:n sf:s=\"SFTCellStyle-1\" sf:v=\"1\"/>"));
    add("1 MB sf:s", cells("<sf:n sf:s=\"SFTCellStyle-" + mb + "\" sf:v=\"1\"/>"));
    add("1 MB text", cells("<sf:t><sf:ct sfa:s=\"" + std::string(1 << 20, 'x') + "\"/></sf:t>"));
    Parts table;
    table.table = "sf:name=\"" + std::string(1 << 20, 'x') + "\"";
    add("1 MB table name", table);
    Parts grid;
    grid.grid = "sf:numcols=\"" + mb + "\" sf:numrows=\"" + mb + "\"";
    add("1 MB grid size", grid);
    Parts format;
    format.styleFormat = "sf:format-type=\"0\" sf:format-string=\"" + Repeat("0,", 1 << 19) + "\"";
    add("1 MB format string", format);
    Parts meta;
    meta.metadata = "<sf:metadata><sf:title><sf:string sfa:string=\"" + std::string(1 << 20, 't') +
                    "\"/></sf:title></sf:metadata>";
    add("1 MB title", meta);
  }
  {
    // 100,000 units, four bytes each in UTF-8 for half of them.
    Parts p;
    p.sheet = "ls:workspace-name=\"" + Repeat("a\xF0\x9F\x98\x80", 50000) + "\"";
    add("sheet name of 100,000 units", p, "SOSectionName");
  }
  return cases;
}

// A row has 256 positions: the host is never told to skip fewer than one
// or more than those.
size_t Count(const std::string& trace, const std::string& piece) {
  size_t n = 0;
  for (size_t at = trace.find(piece); at != std::string::npos; at = trace.find(piece, at + 1)) ++n;
  return n;
}

std::string BadSkipCounts(const std::string& trace) {
  std::string bad;
  for (size_t at = trace.find("SOSkipCells "); at != std::string::npos; at = trace.find("SOSkipCells ", at + 1)) {
    const long count = std::strtol(trace.c_str() + at + 12, nullptr, 10);
    if (count < 1 || count > 256) bad += trace.substr(at, trace.find('\n', at) - at) + "\n";
  }
  return bad;
}

TEST(HostileValues, EndCleanlyWithSaneOutput) {
  for (const HostileCase& k : HostileCases()) {
    SCOPED_TRACE(k.name);
    const Conversion c = Convert(k.xml);
    EXPECT_EQ(Problems(c), "");
    EXPECT_EQ(c.openStatus, 0);
    EXPECT_TRUE(c.ended || c.aborted);
    EXPECT_EQ(BadSkipCounts(c.trace), "");
    EXPECT_LE(Count(c.trace, "SOSetAttr 145 "), k.maxRowEnds);
    if (!k.expected.empty()) {
      EXPECT_NE(c.trace.find(k.expected), std::string::npos);
    }
  }
}

// A grid of 2^24 + 1 rows is one row for the fill at the end of the read
// (the row count times 256 wraps in 32 bits), but the fill before each
// cell takes the row count as it stands, so a count past the grid makes
// 8.4 million rows there. Beyond the rows a grid may have, yet a few
// hundred bytes should not make millions of output calls.
TEST(HostileValues, CountPastAGridOfTooManyRowsStaysBounded) {
  for (const char* rows : {"16777217", "2147483647"}) {
    SCOPED_TRACE(rows);
    Parts p;
    p.grid = std::string("sf:numcols=\"3\" sf:numrows=\"") + rows + "\"";
    p.cells = kCountPastTheGrid;
    const Conversion c = Convert(Document(p));
    EXPECT_EQ(Problems(c), "");
    EXPECT_LE(Count(c.trace, "SOSetAttr 145 "), 5u);
  }
}

// ---------------------------------------------------------------------------

// Section saves: one taken before a section and given back later reads
// that section again; a block the filter did not write, or zeros when the
// document is past its start, neither crash nor leak.
TEST(SectionSave, RestoredSaveRereadsAndGarbageEndsCleanly) {
  const std::string xml = Fixture("two_sheets.xml");
  ASSERT_FALSE(xml.empty());
  numconv::MemoryPackage package;
  package.AddMember("index.xml", xml);
  const int64_t liveBefore = winheap::LiveBlocks();
  numconv::TraceRecorder recorder;
  FilterProc* proc = VwAllocProc();
  ASSERT_NE(proc, nullptr);
  VwLocalUp(0, nullptr, proc);
  recorder.Attach(proc, &VwSetSoRtn, &VwSetUser);
  ASSERT_EQ(VwStreamOpen(package.document(), 0, 0, nullptr, proc), 0);

  VwStreamSection(0, proc);
  VwStreamRead(0, proc);
  uint8_t save[kSectionSaveSize];
  VwGetData(save, proc);
  recorder.clear();
  VwStreamSection(0, proc);
  VwStreamRead(0, proc);
  const std::string second = WithoutHandles(recorder.text());
  ASSERT_NE(second.find("SOEmitBreak 3 0"), std::string::npos);

  VwSetData(save, proc);
  recorder.clear();
  VwStreamSection(0, proc);
  VwStreamRead(0, proc);
  EXPECT_EQ(WithoutHandles(recorder.text()), second);

  uint8_t garbage[kSectionSaveSize];
  for (size_t i = 0; i < sizeof garbage; ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
  for (int round = 0; round < 2; ++round) {
    VwSetData(garbage, proc);
    recorder.clear();
    VwStreamSection(0, proc);
    VwStreamRead(0, proc);
    EXPECT_EQ(BadSkipCounts(recorder.text()), "");
    std::memset(garbage, 0, sizeof garbage);
  }
  VwStreamClose(0, proc);
  VwFreeProc(proc);
  EXPECT_EQ(package.openObjects(), 0);
  EXPECT_EQ(winheap::LiveBlocks(), liveBefore);
}

}  // namespace
