// The collector: call sequences as the filter makes them, and the tables,
// rows, formats and properties a sink receives from them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter/host/output_routines.h"
#include "numconv/host/format_names.h"
#include "numconv/host/output_collector.h"
#include "numconv/host/values.h"

namespace numconv {
namespace {

// Writes what it receives as lines: "begin", "row", "end", "format",
// "property", "document".
class LineSink : public DocumentSink {
 public:
  // One line for each call, in the order of arrival, so comparing the whole list checks the order
  // as well as the content.
  std::vector<std::string> lines;

  void BeginTable(const SectionInfo& s) override {
    std::string columns;
    for (const Column& c : s.columns) columns += " " + c.label + "=" + std::to_string(c.widthTwips);
    lines.push_back("begin " + std::to_string(s.index) + " [" + s.sheet + "][" + s.table + "]" + columns);
  }
  void RowDone(const SectionInfo&, const Row& row) override {
    std::string line = "row ";
    line += std::to_string(row.index);
    line += " width ";
    line += std::to_string(row.width);
    line += ':';
    // Only filled cells are listed. Skipped positions show up in the row's width and as gaps
    // between column numbers.
    for (const Cell& c : row.cells) {
      line += ' ';
      line += std::to_string(c.column);
      line += '=';
      line += CellKindName(c.kind);
      line += ':';
      if (c.kind == CellKind::kText) {
        line += row.Text(c);
      } else {
        AppendNumber(line, c.value);
        line += '@';
        line += FormatRefText(c.format);
      }
    }
    lines.push_back(line);
  }
  void EndTable(const SectionInfo& s) override { lines.push_back("end " + std::to_string(s.rowCount) + " rows"); }
  void FormatDefined(const FormatDefinition& f, bool inTable) override {
    // The suffix marks a format that reached the sink outside any table.
    lines.push_back("format " + FormatRefText(f.ref) + " " + FormatKindName(f.kind) + " " + FormatPattern(f) +
                    (inTable ? "" : " (no table)"));
  }
  void PropertyRead(const Property& p) override {
    lines.push_back("property " + std::to_string(p.number) + " " + p.name + "=" + p.value);
  }
  void EndDocument(const Outcome& o) override {
    lines.push_back("document ended=" + std::to_string(o.documentEnded) + " abort=" + std::to_string(o.abortCode));
  }
};

// Widens byte by byte, which is right for ASCII only.
std::vector<uint16_t> Units(const std::string& ascii) { return std::vector<uint16_t>(ascii.begin(), ascii.end()); }

// Drives a collector with the calls of the protocol.
struct Calls {
  // Must stay ahead of the collector, which is built with its address: members are made in this
  // order and destroyed in reverse.
  LineSink sink;
  OutputCollector c{&sink};

  void Text(const std::string& s) {
    auto u = Units(s);
    c.EmitText(u.data(), static_cast<uint32_t>(u.size()));
  }
  // The section start (unless the look-ahead has made it), its name and
  // its columns.
  void Section(const std::string& name, const std::vector<uint32_t>& widths, bool announce = true) {
    // Pass false when the test has called SectionKind itself, so as to send format blocks before
    // the section has a name.
    if (announce) {
      c.SectionKind();
      c.SetAttr(84, kDateBase2001, 0, 0);
    }
    uint32_t h = 0;
    auto u = Units(name);
    c.AddString(u.data(), static_cast<uint32_t>(u.size()), &h);
    // Names travel by handle: AddString has to come first, to turn the text into the handle that
    // this call and ColumnEntry take. The text is "sheet:table", and the sink receives the two
    // parts apart.
    c.SectionName(h);
    c.SetAttr(165, 0x2000000, 0, 0);
    for (size_t i = 0; i < widths.size(); ++i) {
      // Labels count up from 'A' and run past the letters in the test with 256 columns, which does
      // not look at them.
      uint16_t letter = static_cast<uint16_t>('A' + i);
      c.AddString(&letter, 1, &h);
      c.ColumnEntry(widths[i], h);
      c.SetAttr(79, 1, 0, 0);
    }
  }
  // This attribute call is what ends a row; EmitBreak has no part in it.
  void RowEnd() { c.SetAttr(145, 3, 256, 0); }
  void Value(uint32_t format, double v) {
    c.ValueCell(format);
    c.CellValue(4, &v);
    // Break 4 closes the cell, and the next one goes in the column after it.
    c.EmitBreak(4);
  }
  void TextCell(const std::vector<std::string>& pieces) {
    c.TextCell();
    // Text may come in several pieces, which the collector must join into one cell.
    for (const std::string& p : pieces) Text(p);
    c.EmitCode(13);
    c.EmitBreak(4);
  }
  void Block(uint32_t ref, const std::vector<uint16_t>& codes) {
    c.OpenBlock(0xA0100000, ref);
    for (uint16_t code : codes) c.EmitCode(code);
    // Closes with the type it was opened with; the reference is given only at the opening.
    c.CloseBlock(0xA0100000);
  }
};

TEST(Collector, RowsFollowTheRowEndsAndSkips) {
  Calls t;
  t.Section("Sheet 1:Table 1", {1440, 2000, 720});
  // A first cell at position 0 comes after a row end: that one marks the
  // start of the grid, not a row.
  t.RowEnd();
  t.TextCell({"Hel", "lo"});
  // Passes over column 1, so the number lands in column 2.
  t.c.SkipCells(1);
  t.Value(0x20000001, 3.5);
  t.RowEnd();
  t.c.SkipCells(3);  // a row passed over whole
  t.RowEnd();
  t.c.SkipCells(2);
  // An empty text is still a cell: row 2 lists it, whereas the skipped positions before it leave
  // nothing.
  t.TextCell({""});
  t.RowEnd();
  // Break 3 ends the table and break 2 the document. The sink hears of the document's end only
  // from Finish.
  t.c.EmitBreak(3);
  t.c.EmitBreak(2);
  t.c.Finish("", "");
  const std::vector<std::string> expected = {
      "begin 0 [Sheet 1][Table 1] A=1440 B=2000 C=720",
      "row 0 width 3: 0=text:Hello 2=number:3.5@0x20000001",
      "row 1 width 3:",
      "row 2 width 3: 2=text:",
      "end 3 rows",
      "document ended=1 abort=0",
  };
  EXPECT_EQ(t.sink.lines, expected);
}

TEST(Collector, AnEmptyGridHasNoRows) {
  Calls t;
  t.Section("S:T", {1440});
  // The only row end comes before any cell, so it marks the start of the grid and counts for
  // nothing.
  t.RowEnd();
  t.c.EmitBreak(3);
  t.c.Finish("", "");
  EXPECT_EQ(t.sink.lines[1], "end 0 rows");
}

TEST(Collector, ADocumentEndingAfterATableHeaderKeepsTheTableTheFillSends) {
  Calls t;
  t.Section("S:T", {1440, 1440});
  // Break 2 does not close the open table: the calls after it still add a row. It does record that
  // the document ended, so the last line says ended=1 though no second break 2 comes.
  t.c.EmitBreak(2);  // the member ends before the datasource
  t.RowEnd();
  t.c.SkipCells(2);
  t.RowEnd();
  t.c.EmitBreak(3);
  t.c.Finish("", "");
  const std::vector<std::string> expected = {
      "begin 0 [S][T] A=1440 B=1440",
      "row 0 width 2:",
      "end 1 rows",
      "document ended=1 abort=0",
  };
  EXPECT_EQ(t.sink.lines, expected);
}

TEST(Collector, AFullRowOf256PositionsGoesOnInTheNext) {
  Calls t;
  t.Section("S:T", std::vector<uint32_t>(256, 100));
  t.c.SkipCells(255);
  // 255 skipped positions and this cell make 256, and the full row closes by itself. Without that,
  // the next value would land in column 258 of row 0 instead of column 2 of row 1.
  t.Value(0x20000001, 1);  // column 255; no row end follows
  t.c.SkipCells(2);        // the next row's columns 0 and 1
  t.Value(0x20000001, 2);
  // The second row has had no row end either; closing the table delivers it at the width reached,
  // 3.
  t.c.EmitBreak(3);
  t.c.Finish("", "");
  ASSERT_EQ(t.sink.lines.size(), 5u);
  EXPECT_EQ(t.sink.lines[1], "row 0 width 256: 255=number:1@0x20000001");
  EXPECT_EQ(t.sink.lines[2], "row 1 width 3: 2=number:2@0x20000001");
}

TEST(Collector, ValueKindsFollowTheDefinitionOrElseTheKindBits) {
  Calls t;
  t.c.SectionKind();
  t.Block(0x40000007, {316, 298, 305, 299, 306});          // a duration block named like a style
  t.Block(0x20000003, {289, 304, 291, 304, 295, 306});     // a date block under a number reference
  t.Block(0x10000009, {257, 266, 257, 257, 256});          // a number block under a date reference
  t.c.OpenBlock(0xA0100000, 0x20000004);                   // a conditional block
  t.c.SetAttr(128, 5, 0, 0x22000004);
  const double zero = 0;
  t.c.CellValue(0, &zero);
  t.c.CloseBlock(0xA0100000);
  // The first three references have blocks whose kind goes against what the reference suggests,
  // and the block wins. References with no block go by their bits: here those with 0x10000000 are
  // dates, those with 0x04000000 durations and the others numbers. So 0x40000001 is a number
  // although 0x40000007, which has a block, is a duration.
  const struct {
    uint32_t format;
    CellKind kind;
  } cases[] = {
      {0x40000007, CellKind::kDuration}, {0x20000003, CellKind::kDate},  {0x10000009, CellKind::kNumber},
      {0x20000004, CellKind::kNumber},   {0x90000000, CellKind::kDate},  {0x10000005, CellKind::kDate},
      {0x84000000, CellKind::kDuration}, {0x04000002, CellKind::kDuration}, {0xA0000000, CellKind::kNumber},
      {0x40000001, CellKind::kNumber},   {0x28000001, CellKind::kNumber},
  };
  for (const auto& c : cases) EXPECT_EQ(t.c.ValueKind(c.format), c.kind) << FormatRefText(c.format);
}

TEST(Collector, FormatsGoWithTheTableThatFollowsOrWithNone) {
  Calls t;
  t.c.SectionKind();
  // Arrives before the section has a name, so the collector has to hold it: the sink gets "begin"
  // first and the format after it. The five codes come out as the five characters of #,##0.
  t.Block(0xA0000002, {257, 266, 257, 257, 256});
  t.c.EmitChar(0);  // outside a block: nothing
  t.Section("S:T", {1440}, false);
  t.Value(0x20000001, 1);
  t.RowEnd();
  t.c.EmitBreak(3);
  // A document whose last call only announces a section and ends.
  t.c.SectionKind();
  // The table before it is closed and no name follows, so this format belongs to no table and is
  // delivered as such.
  t.Block(0x10000001, {290, 306});
  t.c.EmitBreak(2);
  t.c.Finish("", "");
  const std::vector<std::string> expected = {
      "begin 0 [S][T] A=1440",
      "format 0xA0000002 number #,##0",
      "row 0 width 1: 0=number:1@0x20000001",
      "end 1 rows",
      "format 0x10000001 date d (no table)",
      "document ended=1 abort=0",
  };
  EXPECT_EQ(t.sink.lines, expected);
}

TEST(Collector, FormatElementsKeepCharactersTextsAndConditions) {
  Calls t;
  t.c.SectionKind();
  t.c.OpenBlock(0xA0100000, 0xA0000000);
  // Each condition starts with this attribute, which carries the format to use; a CellValue after
  // it gives the limit. The second condition has no value and is written as [else].
  t.c.SetAttr(128, 5, 0, 0xA0000001);
  const double limit = 1e11;
  t.c.CellValue(4, &limit);
  t.c.SetAttr(128, 8, 0, 0x20000009);
  t.c.CloseBlock(0xA0100000);
  t.c.OpenBlock(0xA0100000, 0x10000003);
  t.c.EmitCode(298);
  t.c.EmitChar(' ');
  // In the pattern, text stands in quotes with its own apostrophe unchanged. The single '0' is
  // quoted too, to tell it from a digit position, while the space stays bare.
  t.Text("o'clock");
  t.c.EmitChar('0');
  t.c.EmitCode(306);
  t.c.CloseBlock(0xA0100000);
  t.c.EmitBreak(2);
  t.c.Finish("", "");
  EXPECT_EQ(t.sink.lines[0], "format 0xA0000000 conditional [>=1e+11]0xA0000001;[else]0x20000009 (no table)");
  EXPECT_EQ(t.sink.lines[1], "format 0x10000003 date h 'o'clock''0' (no table)");
}

TEST(Collector, PropertiesNumberedAndNamed) {
  Calls t;
  t.c.SectionKind();
  uint32_t word = 6;
  // Property 6 has a built-in name, and the two texts inside the block join into one value.
  t.c.OpenBlock(0xA0010004, 6);
  t.Text("Account ");
  t.Text("checking");
  t.c.CloseBlock(0xA0010004);
  word = 500;
  t.c.OpenBlock(0xA0010004, word);
  // A property without a built-in name brings it along: text in the inner block is the name, and
  // text after that block closes is the value.
  t.c.OpenBlock(0x201C0000, word);
  t.Text("copyright");
  t.c.CloseBlock(0x201C0000);
  t.Text("(c)");
  t.c.CloseBlock(0xA0010004);
  t.c.OpenBlock(0xA0010004, 39);
  t.Text("Q3");
  t.c.CloseBlock(0xA0010004);
  t.c.EmitBreak(2);
  t.c.Finish("", "");
  const std::vector<std::string> expected = {
      "property 6 title=Account checking",
      "property 500 copyright=(c)",
      "property 39 projects=Q3",
      "document ended=1 abort=0",
  };
  EXPECT_EQ(t.sink.lines, expected);
}

TEST(Collector, AnAbortClosesTheTableWhereItStood) {
  Calls t;
  t.Section("S:T", {1440, 1440});
  t.Value(0x20000001, 1);
  t.c.SkipCells(1);
  t.RowEnd();
  // Row 1 is left unfinished at column 1, the position that the outcome must report.
  t.c.SkipCells(1);
  t.c.Abort(9);
  // Finish still closes what is open: the unfinished row is delivered with width 1 and counted, so
  // the table ends with 2 rows. No break 2 came, hence ended=0.
  t.c.Finish("unreadable", "the document is damaged");
  const Outcome& o = t.c.outcome();
  EXPECT_EQ(o.abortCode, 9);
  EXPECT_TRUE(o.inTable);
  EXPECT_EQ(o.tableName, "S:T");
  EXPECT_EQ(o.row, 1u);
  EXPECT_EQ(o.column, 1u);
  EXPECT_EQ(o.failure, "unreadable");
  const std::vector<std::string> expected = {
      "begin 0 [S][T] A=1440 B=1440", "row 0 width 2: 0=number:1@0x20000001", "row 1 width 1:", "end 2 rows",
      "document ended=0 abort=9",
  };
  EXPECT_EQ(t.sink.lines, expected);
}

// The routines as the filter calls them, with a mirror attached: the mirror
// sees every call and hands out the string handles.
std::vector<std::string> mirrored;
// Mirror routines are plain function pointers and cannot carry state of their own, so they record
// into the global list above.
void MirrorAddString(const uint16_t*, uint32_t, uint32_t count, uint32_t* handle, UserWord w1, UserWord) {
  mirrored.push_back("add " + std::to_string(count) + " " + std::to_string(w1));
  *handle = 42;
}
void MirrorSectionName(uint32_t handle, int32_t one, UserWord, UserWord) {
  mirrored.push_back("name " + std::to_string(handle) + " " + std::to_string(one));
}

TEST(Collector, RoutinesPassEveryCallToTheMirror) {
  LineSink sink;
  OutputCollector c(&sink);
  RoutineMirror mirror;
  mirror.routines[kSOAddString] = reinterpret_cast<SORoutine>(&MirrorAddString);
  mirror.routines[kSOSectionName] = reinterpret_cast<SORoutine>(&MirrorSectionName);
  // The 7 in the recorded line shows that the mirror gets its own user word, not the collector's.
  mirror.userWord1 = 7;
  c.SetMirror(&mirror);
  // Gives a null routine for an unknown ID, which the last loop relies on. The cast gives both
  // returns the same type, as the lambda needs.
  auto routine = [](int id) {
    for (const RoutineEntry& e : OutputCollector::Routines())
      if (e.id == id) return e.routine;
    return static_cast<SORoutine>(nullptr);
  };
  // The routines are plain functions; the user word passed here is how they find this collector.
  reinterpret_cast<SOSectionKindFn>(routine(kSOSectionKind))(1, 0, 0, c.userWord(), 0);
  auto name = Units("Sheet:Named");
  uint32_t handle = 0;
  reinterpret_cast<SOAddStringFn>(routine(kSOAddString))(name.data(), 0x14B00000, 11, &handle, c.userWord(), 0);
  EXPECT_EQ(handle, 42u);
  reinterpret_cast<SOSectionNameFn>(routine(kSOSectionName))(handle, 1, c.userWord(), 0);
  reinterpret_cast<SOEmitBreakFn>(routine(kSOEmitBreak))(3, 0, c.userWord(), 0);
  c.Finish("", "");
  EXPECT_EQ(mirrored, (std::vector<std::string>{"add 11 7", "name 42 1"}));
  // The name was stored under the mirror's handle 42, so finding it here shows that the collector
  // files its strings under the handle the mirror gives out.
  EXPECT_EQ(sink.lines[0], "begin 0 [Sheet][Named]");
  // Every routine ID the filter calls is served.
  for (int id : {1, 2, 5, 12, 16, 18, 20, 49, 50, 51, 54, 59, 60, 61, 62, 90, 99, 102, 129})
    EXPECT_NE(routine(id), nullptr) << id;
}

}  // namespace
}  // namespace numconv
