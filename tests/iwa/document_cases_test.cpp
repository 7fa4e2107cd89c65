// Small packages of the 2013+ format written at test time, through the
// loaded module from open to close: every storage version and cell kind,
// wide offsets, several tiles, objects straddling chunks, and each kind of
// damage, which must end in open 9 or SOAbort(9).

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "numconv/host/memory_package.h"
#include "tests/iwa/iwa_driver.h"
#include "tests/support/iwa_encoder.h"

namespace {

using namespace iwa_encoder;

// The lines of a trace that say what the cells are, one per cell:
// "text Hello", "value 0xA0000000 3.5", with "skip N" and "row" between.
std::string CellLines(const std::string& trace) {
  std::string out;
  // Starting at the end of the columns keeps the section's name and column entries out of the
  // result. A trace without that line, such as a failed open, gives an empty string.
  size_t at = trace.find("SOEndColumns\n");
  while (at != std::string::npos && at < trace.size()) {
    const size_t end = trace.find('\n', at);
    const std::string line = trace.substr(at, end - at);
    // A last line without a newline leaves `at` at npos, which ends the loop.
    at = end == std::string::npos ? end : end + 1;
    auto starts = [&](const char* p) { return line.rfind(p, 0) == 0; };
    auto add = [&](const char* word, const std::string& rest) {
      out.append(word).append(rest).push_back('\n');
    };
    // Cuts the two fields behind the quoted text by searching from the back, so spaces inside the
    // text are kept.
    if (starts("SOEmitText ")) add("text ", line.substr(11, line.rfind(' ', line.rfind(' ') - 1) - 11));
    // A value takes two trace lines: this one adds the format reference without a newline, and the
    // SOCellValue line after it completes the text, as in "value 0xA0000000 3.5".
    if (starts("SOValueCell ")) out.append("value ").append(line.substr(16));
    if (starts("SOCellValue ")) add(" ", line.substr(16));
    if (starts("SOSkipCells ")) add("skip ", line.substr(12, line.find(' ', 12) - 12));
    if (starts("SOSetAttr 145")) add("row", "");
    // An abort is kept as a line of its own, so a conversion that fails midway cannot match a list
    // of cells.
    if (starts("SOAbort")) add("", line);
  }
  return out;
}

// Converts the plan from open to close and returns the trace. The count of open objects must be
// back at 0 afterwards, so each test that comes through here also checks that the module releases
// what it opened.
std::string ConvertPlan(const Plan& plan, const std::string& what = "") {
  iwa_driver::Keep(what, Package(plan));
  numconv::MemoryPackage package(Package(plan));
  const std::string trace = iwa_driver::Convert(package.document());
  EXPECT_EQ(package.openObjects(), 0);
  return trace;
}

// One row in a table of three columns; a row with fewer cells therefore shows "skip" for the rest.
// Cells refer to the string by key 7 and to the two-paragraph rich text by key 3, so a test that
// needs other keys must add them to the plan.
Plan OneRow(std::vector<Cell> cells, bool newBuffers = false) {
  Plan plan;
  plan.rows = 1;
  plan.columns = 3;
  plan.strings = {{7, "seven"}};
  plan.richTexts = {{3, "one\ntwo"}};
  plan.tiles = {Tile{0, {Row{0, std::move(cells), newBuffers}}}};
  return plan;
}

// Changes only the declared size; the tiles keep the rows and cells they had.
Plan Resized(Plan plan, uint32_t rows, uint32_t columns) {
  plan.rows = rows;
  plan.columns = columns;
  return plan;
}

// Packs a decimal128 from a 64-bit coefficient, so bytes 8 to 13 and the coefficient's bit in byte
// 14 stay zero. For -25759 and exponent -1 the first bytes are 0x9F 0x64, the biased exponent is
// 0x181F, and the last two bytes are 0x3E and 0xB0, the latter with the sign bit set.
std::string Decimal(int64_t coefficient, int exponent) {
  std::string b(16, '\0');
  const bool negative = coefficient < 0;
  uint64_t c = negative ? static_cast<uint64_t>(-coefficient) : static_cast<uint64_t>(coefficient);
  for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((c >> (8 * i)) & 0xFF);
  const int biased = exponent + 0x1820;
  b[14] = static_cast<char>((biased & 0x7F) << 1);
  b[15] = static_cast<char>(((biased >> 7) & 0x7F) | (negative ? 0x80 : 0));
  return b;
}

TEST(IwaCells, EachStorageVersionAndKind) {
  // Each cell pairs its column with its stored bytes; `expected` is written in the form CellLines
  // returns.
  struct Case {
    const char* what;
    std::vector<Cell> cells;
    bool newBuffers;
    std::string expected;
  };
  // Dates and durations are stored in seconds and come out in days: 277862400 / 86400 is 3216, and
  // 5400 seconds are 0.0625 day, counted from -36891 to give -36890.9375. Cells that show nothing
  // are merged with the absent ones after them, which is why an empty cell and an error in a
  // three-column row read "skip 3".
  const Case cases[] = {
      {"v4 number, text, date",
       {{0, OldCell(4, 2, 0x20, F64(3.5))}, {1, OldCell(4, 3, 0x10, U32(7))},
        {2, OldCell(4, 5, 0x40, F64(277862400))}},
       false,
       "value 0xA0000000 3.5\ntext \"seven\"\nvalue 0x90000000 3216\nrow\n"},
      {"v3 keeps its type at byte 2; a formula key and a format key before the value",
       {{1, OldCell(3, 2, 0x20 | 0x8 | 0x4, U32(1) + U32(9) + F64(-2575.9))}},
       false,
       "skip 1\nvalue 0xA0000000 -2575.9\nskip 1\nrow\n"},
      {"v2 duration and boolean", {{0, OldCell(2, 7, 0x20, F64(5400))}, {2, OldCell(2, 6, 0x20, F64(1))}},
       false,
       "value 0x84000000 -36890.9375\nskip 1\ntext \"TRUE\"\nrow\n"},
      {"v4 extension words add format keys after the value's keys",
       {{0, OldCell(4, 2, 0x4 | 0x20, U32(0) + F64(12) + U32(0) + U32(0), 0x00090000)},
        {1, OldCell(4, 3, 0x10, U32(7))}},
       false,
       "value 0xA0000000 12\ntext \"seven\"\nskip 1\nrow\n"},
      {"v4 rich text joins its paragraphs", {{0, OldCell(4, 9, 0x200, U32(3))}}, false,
       "text \"one\\ntwo\"\nskip 2\nrow\n"},
      {"v4 empty cell and formula error leave their positions empty",
       {{0, OldCell(4, 0, 0x2, U32(1))}, {1, OldCell(4, 8, 0x100, U32(1))}}, false, "skip 3\nrow\n"},
      {"v5 decimal128, currency, text, date",
       {{0, NewCell(2, 0x1, Decimal(25759, -1))}, {1, NewCell(10, 0x1 | 0x4000, Decimal(-4650, 0) + U32(0))},
        {2, NewCell(3, 0x8, U32(7))}},
       true,
       "value 0xA0000000 2575.9\nvalue 0xA0000000 -4650\ntext \"seven\"\nrow\n"},
      {"v5 double, date and rich text", {{0, NewCell(2, 0x2, F64(0.5))}, {1, NewCell(5, 0x4, F64(86400))},
        {2, NewCell(9, 0x10, U32(3))}},
       true,
       "value 0xA0000000 0.5\nvalue 0x90000000 1\ntext \"one\\ntwo\"\nrow\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CellLines(ConvertPlan(OneRow(c.cells, c.newBuffers), c.what)), c.expected) << c.what;
  }
}

// Decimals beyond what one division rounds exactly (more than 53 bits,
// powers beyond 10^22, subnormals, overflow) reach the host as the nearest
// doubles, which the C library's conversion gives; the Windows check
// compares the DLL's values with these.
TEST(IwaCells, DecimalsBecomeTheNearestDoubles) {
  // 10^22 is the largest power of ten that a double holds exactly, so 1e23 already needs more than
  // one rounded step. 3e-400 becomes 0, while -1e309 and 2e400 become infinities.
  const struct {
    int64_t coefficient;
    int exponent;
  } decimals[] = {{1234567890123456789, -5}, {7, -40},   {-7, -30},  {1, 23},           {-25759, -1},
                  {9007199254740993, -15},   {1, 308},   {-1, 309},  {123456789012345678, -28},
                  {49406564584124654, -340}, {3, -400},  {2, 400}};
  std::vector<Cell> cells;
  std::string expected;
  for (const auto& d : decimals) {
    // The column is the number of cells so far, which fills the row from column 0 without gaps.
    cells.push_back({static_cast<uint32_t>(cells.size()), NewCell(2, 0x1, Decimal(d.coefficient, d.exponent))});
    // The whole decimal goes to strtod as text; computing it as coefficient times power would
    // round more than once.
    const double nearest = std::strtod((std::to_string(d.coefficient) + "e" + std::to_string(d.exponent)).c_str(), nullptr);
    char text[32];
    // to_chars without a precision writes the shortest text that reads back as the same double, so
    // equal lines mean equal values. It adds no terminator, hence the string built up to the
    // returned pointer.
    expected += "value 0xA0000000 " + std::string(text, std::to_chars(text, text + sizeof text, nearest).ptr) + "\n";
  }
  Plan plan = OneRow(cells, true);
  // Widens OneRow's three columns to one per decimal, so that no "skip" line comes before "row".
  plan.columns = static_cast<uint32_t>(cells.size());
  EXPECT_EQ(CellLines(ConvertPlan(plan, "decimals")), expected + "row\n");
}

TEST(IwaCells, CheckboxesShowYesAndNo) {
  // Both cells carry format key 5 ahead of their value. The record under that key turns the
  // boolean into Yes or No; the boolean without a format key in EachStorageVersionAndKind shows
  // TRUE.
  Plan plan = OneRow({{0, OldCell(4, 6, 0x4 | 0x20, U32(5) + F64(1))}, {1, OldCell(4, 6, 0x4 | 0x20, U32(5) + F64(0))}});
  plan.formats = {{5, Message().Varint(1, 263)}};
  EXPECT_EQ(CellLines(ConvertPlan(plan)), "text \"Yes\"\ntext \"No\"\nskip 1\nrow\n");
}

TEST(IwaTables, TilesWideOffsetsAndChunksPlaceEveryRow) {
  Plan plan;
  plan.rows = 300;
  plan.columns = 2;
  // The fraction of a width is dropped before the conversion to twips: 89.94 gives 89 * 20 = 1780,
  // not 1798. A width of 0 gives the default of 1440.
  plan.widths = {89.94f, 0.0f};
  plan.strings = {{7, "seven"}};
  // Tiles listed out of order; the tree gives their start rows.
  plan.tiles = {Tile{256, {Row{2, {{1, OldCell(4, 2, 0x20, F64(258))}}}}},
                Tile{0, {Row{0, {{0, OldCell(4, 3, 0x10, U32(7))}}}, Row{5, {{1, NewCell(2, 0x2, F64(5))}}, true, true}}}};
  // With chunks this small, the reader has to join pieces of one object from several chunks.
  plan.chunkBytes = 97;  // objects straddle chunks
  const std::string trace = ConvertPlan(plan, "one member");
  // Each tile in a member of its own, as the application writes them.
  Plan apart = plan;
  apart.tileMembers = true;
  // How the objects are spread over members must not show in the output, so the two traces have to
  // be equal to the last character.
  EXPECT_EQ(ConvertPlan(apart, "tile members"), trace);
  EXPECT_NE(trace.find("SOColumnEntry 1780 h2 2\n"), std::string::npos);
  EXPECT_NE(trace.find("SOColumnEntry 1440 h3 2\n"), std::string::npos);
  const std::string cells = CellLines(trace);
  // A row's place is its tile's start plus its index in the tile, so row 2 of the tile at 256 is
  // row 258. Rows that no tile stores still go out, as "skip 2" and "row", up to the declared 300.
  std::string expected = "text \"seven\"\nskip 1\nrow\n";
  for (int r = 1; r < 5; ++r) expected += "skip 2\nrow\n";
  expected += "skip 1\nvalue 0xA0000000 5\nrow\n";
  for (int r = 6; r < 258; ++r) expected += "skip 2\nrow\n";
  expected += "skip 1\nvalue 0xA0000000 258\nrow\n";
  for (int r = 259; r < 300; ++r) expected += "skip 2\nrow\n";
  EXPECT_EQ(cells, expected);
  EXPECT_NE(trace.find("SOAddString \"S:T\""), std::string::npos);
  // Break 3 is followed by another read, and break 2 by the next section call, which here finds
  // the end of the document. The last read holds only break 2, as the cells have all gone out by
  // then.
  EXPECT_NE(trace.find("SOEmitBreak 3 0\n-- read 0\nSOEmitBreak 2 0\n-- section 0\nclose\n"), std::string::npos);
}

// A document larger than the module's stream segments: tiles that straddle
// the segments' ends, and a list object larger than a segment.
TEST(IwaTables, ObjectsAcrossAndBeyondTheStreamSegments) {
  Plan plan;
  plan.rows = 12000;
  plan.columns = 2;
  // The string is 5 MiB long; the "end" behind it shows that the tail arrives too.
  plan.strings = {{7, std::string(5 << 20, 'x') + "end"}};
  // 12000 rows make 47 tiles; the last starts at row 11776 and holds the remaining 224 rows.
  for (uint32_t start = 0; start < plan.rows; start += 256) {
    Tile tile{start, {}};
    for (uint32_t r = 0; r < 256 && start + r < plan.rows; ++r)
      tile.rows.push_back(Row{r, {{0, OldCell(4, 2, 0x20, F64(start + r))}}});
    plan.tiles.push_back(std::move(tile));
  }
  // Only the last row refers to the long string, so it is needed after all the tiles before it
  // have been read.
  plan.tiles.back().rows.back().cells.push_back({1, OldCell(4, 3, 0x10, U32(7))});
  iwa_driver::Keep("", Package(plan));
  numconv::MemoryPackage package(Package(plan));
  const std::string cells = CellLines(iwa_driver::Convert(package.document(), 10));
  std::string expected;
  // Stops one row short: the last row has both its cells filled and so has no "skip".
  for (uint32_t r = 0; r + 1 < plan.rows; ++r) expected += "value 0xA0000000 " + std::to_string(r) + "\nskip 1\nrow\n";
  expected += "value 0xA0000000 11999\ntext \"" + std::string(5 << 20, 'x') + "end\"\nrow\n";
  // Compared as a condition because EXPECT_EQ would print both texts, several megabytes each, on a
  // failure.
  EXPECT_TRUE(cells == expected) << cells.substr(0, 400);
  EXPECT_EQ(package.openObjects(), 0);
}

// How each damaged package ends: "open 9" or an SOAbort 9 in a section or
// a read, never a crash.
TEST(IwaFailures, DamagedPackagesEndInOpenOrAbortNine) {
  const Plan base = OneRow({{0, OldCell(4, 3, 0x10, U32(7))}});
  const std::string stream = Stream(base);
  auto member = [](const std::string& bytes) { return std::map<std::string, std::string>{{"Index/Document.iwa", bytes}}; };
  // Edits the plain stream before it is cut into chunks, so the damage lies in the objects and not
  // in the compression. `from` and `to` must be equally long, or the lengths stored around them
  // would no longer fit and a different failure would be tested.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string s = stream;
    const size_t at = s.find(from);
    // Without this check, a pattern that no longer occurs would leave the package undamaged, and
    // the case would fail with a less telling message.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return member(Chunks(s));
  };
  struct Case {
    const char* what;
    std::map<std::string, std::string> package;
    const char* ending;
  };
  const std::string chunked = Chunks(stream);
  std::string badCopy = chunked;
  // The explicit length 7 is needed because the literal contains zero bytes, at which a plain C
  // string would end.
  badCopy.insert(badCopy.size(), std::string("\x00\x03\x00\x00\x04\x01\x05", 7));  // copy before its block
  // Damage to chunks, archive headers or the object graph already fails the open. Damage inside a
  // table appears only when its section is read, so it ends in SOAbort. In "missing string" the
  // list entry moves to key 8 while the cell still asks for 7; in "cell cut short" the added flag
  // 0x20 announces a double that the cell does not contain.
  const Case cases[] = {
      {"truncated chunk", member(chunked.substr(0, chunked.size() - 3)), "open 9\n"},
      {"bad Snappy copy", member(badCopy), "open 9\n"},
      {"declared length too long", member(std::string("\x00\x04\x00\x00\x09\x0C" "ab", 8)), "open 9\n"},
      {"archive header longer than the stream", member(Chunks(Varint(500) + "x")), "open 9\n"},
      {"varint of 11 bytes", member(Chunks(std::string(11, '\x80'))), "open 9\n"},
      {"no .iwa member", {{"Index/Document.txt", "x"}}, "open 9\n"},
      {"encrypted", {{"Index/Document.iwa", chunked}, {"Index/Document.iwpv2", "x"}}, "open 9\n"},
      {"missing root", member(Chunks(Object(2, 2, Message().Bytes(1, "S").bytes))), "open 9\n"},
      {"a sheet that is the document (cycle)", member(Chunks(Object(1, 1, Message().Ref(1, 1).bytes))), "open 9\n"},
      {"duplicate identifier", member(Chunks(stream + Object(2, 2, ""))), "open 9\n"},
      {"absurd row count", Package(Resized(base, 99999999, 3)), "SOAbort 9\n"},
      {"absurd column count", Package(Resized(base, 1, 5000)), "SOAbort 9\n"},
      {"missing string", replace(Message().Varint(1, 7).Bytes(3, "seven").bytes, Message().Varint(1, 8).Bytes(3, "seven").bytes),
       "SOAbort 9\n"},
      {"cell offset outside the buffer", replace(std::string("\x00\x00\xFF\xFF", 4), std::string("\x40\x00\xFF\xFF", 4)),
       "SOAbort 9\n"},
      {"cell cut short", replace(OldCell(4, 3, 0x10, U32(7)), OldCell(4, 3, 0x10 | 0x20, U32(7))), "SOAbort 9\n"},
      {"unknown storage version", replace(OldCell(4, 3, 0x10, U32(7)), OldCell(9, 3, 0x10, U32(7))), "SOAbort 9\n"},
  };
  for (const Case& c : cases) {
    iwa_driver::Keep(c.what, c.package);
    numconv::MemoryPackage package(c.package);
    const std::string trace = iwa_driver::Convert(package.document());
    const std::string ending = c.ending;
    if (ending == "open 9\n") {
      // The whole trace is compared: after a failed open there must be no section, no read and no
      // close.
      EXPECT_EQ(trace, "open 9\n") << c.what;
    } else {
      EXPECT_NE(trace.find(ending), std::string::npos) << c.what << "\n" << trace;
      // After an abort the document was open, so the close still has to follow.
      EXPECT_NE(trace.find("close\n"), std::string::npos) << c.what;
    }
    // The failure paths must release their objects as well.
    EXPECT_EQ(package.openObjects(), 0) << c.what;
  }
}

// A section saved and restored reads the same table again.
TEST(IwaFrame, SectionSaveRestoresTheTable) {
  Plan plan = OneRow({{0, OldCell(4, 3, 0x10, U32(7))}});
  numconv::MemoryPackage package(Package(plan));
  const numconv::FilterEntries& f = iwa_driver::Module().entries();
  uint16_t type = 0;
  ASSERT_EQ(f.getInfo(&type, kInfoFileType), 1u);
  EXPECT_EQ(type, kFileTypeNumbersIwa);
  FilterProc* proc = f.allocProc();
  UserWord unused = 0;
  f.localUp(0, &unused, proc);
  numconv::TraceRecorder rec;
  // The recorder has to be attached before the open, so that it receives all output of the calls
  // below.
  rec.Attach(proc, f.setSoRtn, f.setUser);
  ASSERT_EQ(f.streamOpen(package.document(), 0, 0, nullptr, proc), 0);
  ASSERT_EQ(f.streamSection(0, proc), 0);
  unsigned char saved[kSectionSaveSize];
  // Saved after the section call and before its first read, so restoring it leads back to the
  // start of the table's cells.
  f.getData(saved, proc);
  f.streamRead(0, proc);
  const std::string first = rec.text().substr(rec.text().find("SOEndColumns"));
  EXPECT_NE(first.find("SOEmitText \"seven\""), std::string::npos);
  // Moves the proc past the table; the read after setData can then succeed only through the saved
  // state.
  f.streamSection(0, proc);  // the end of the document
  rec.clear();
  f.setData(saved, proc);
  f.streamRead(0, proc);
  // The end of the columns belongs to the section call's output, which is not repeated after a
  // restore, so it is put in front of the second read's text before comparing.
  EXPECT_EQ("SOEndColumns\n" + rec.text(), first);
  f.streamClose(0, proc);
  // A second close must neither crash nor upset the count of open objects checked below.
  f.streamClose(0, proc);
  f.freeProc(proc);
  EXPECT_EQ(package.openObjects(), 0);
}

}  // namespace

namespace {

// The block lines of a trace, one format per line: "0x20002001: 265 257 ...".
std::string BlockLines(const std::string& trace) {
  std::string out;
  size_t at = 0;
  bool inBlock = false;
  // Steps from newline to newline, so the first line of the trace is never examined; the second
  // condition ends the loop at a final newline.
  while ((at = trace.find('\n', at)) != std::string::npos && at + 1 < trace.size()) {
    const size_t start = at + 1;
    const size_t end = trace.find('\n', start);
    const std::string line = trace.substr(start, end - start);
    at = start;
    // The reference starts at column 23 and is 10 characters long. Only references beginning
    // 0x2000 or, in the next branch, 0x1000 are taken, which leaves out blocks of other kinds and
    // variants such as 0x28002004.
    if (line.rfind("SOOpenBlock 0xA0100000 0x", 0) == 0 && line.find(" 0x2000") != std::string::npos) {
      out += line.substr(23, 10) + ":";
      inBlock = true;
    } else if (line.rfind("SOOpenBlock 0xA0100000 0x1000", 0) == 0) {
      out += line.substr(23, 10) + ":";
      inBlock = true;
    } else if (inBlock && line.rfind("SOCloseBlock", 0) == 0) {
      out += "\n";
      inBlock = false;
    } else if (inBlock) {
      // The second word is the code for SOEmitCode and the character's number for SOEmitChar, so a
      // literal space appears as 32.
      const size_t space = line.find(' ');
      out.append(" ").append(line, space + 1, line.find(' ', space + 1) - space - 1);
    }
  }
  return out;
}

TEST(IwaFormats, FormatRecordsBecomeTheXmlModulesBlocks) {
  // Flag 0x4 puts a format key ahead of the value; these cells name formats 1, 2 and 4.
  Plan plan = OneRow({{0, OldCell(4, 2, 0x4 | 0x20, U32(1) + F64(1))},
                      {1, OldCell(4, 2, 0x4 | 0x20, U32(2) + F64(0.25))},
                      {2, OldCell(4, 5, 0x4 | 0x40, U32(4) + F64(0))}});
  // Field 1 selects the kind of format and field 2 the number of decimals: 1 gives one code 256
  // after the point's 259, 2 gives two, and 0 leaves out the point.
  plan.formats = {
      {1, Message().Varint(1, 257).Varint(2, 0).Bytes(3, "USD").Varint(5, 1)},
      {2, Message().Varint(1, 258).Varint(2, 1)},
      {3, Message().Varint(1, 259).Varint(2, 2)},
      {4, Message().Varint(1, 261).Bytes(14, "EEEE d MMM yyyy h:mm a")},
      {5, Message().Varint(1, 256).Varint(2, 253)},  // automatic decimals: a point alone
  };
  const std::string trace = ConvertPlan(plan);
  // The encoder files one list as both the older and the version 5 list:
  // each record goes out once per list, under its own reference.
  const std::string blocks =
      "1: 265 257 266 257 257 256\n"
      "2: 257 257 257 256 259 256 260\n"
      "3: 256 259 256 256 267 256 256\n"
      "4: 307 32 290 32 294 32 295 32 298 305 299 32 303\n"
      "5: 257 257 257 256 259\n";
  std::string expected;
  // Builds each reference from the kind, the list's digit and the key: format 1 becomes 0x20002001
  // and then 0x20003001. Format 4, the date, gets 0x1000 in front.
  for (const char* list : {"2", "3"}) {
    for (size_t at = 0; at < blocks.size();) {
      const size_t end = blocks.find('\n', at) + 1;
      const std::string line = blocks.substr(at, end - at);
      expected += (line[0] == '4' ? "0x1000" : "0x2000") + std::string(list) + "00" + line;
      at = end;
    }
  }
  EXPECT_EQ(BlockLines(trace), expected);
  // The cells are of an older storage version, so they refer to the blocks of list 2.
  EXPECT_EQ(CellLines(trace), "value 0x20002001 1\nvalue 0x20002002 0.25\nvalue 0x10002004 0\nrow\n");
}

}  // namespace

namespace {

TEST(IwaFormats, DurationsFractionsAndSplitsNameTheirBlocks) {
  Plan plan = OneRow({{0, OldCell(4, 7, 0x4 | 0x20, U32(1) + F64(5400))},
                      {1, OldCell(4, 7, 0x4 | 0x20, U32(3) + F64(60))},
                      {2, OldCell(4, 2, 0x4 | 0x20, U32(4) + F64(1.25))}});
  // The negative number goes into a second row because the first has all three columns filled.
  plan.tiles[0].rows.push_back(Row{1, {{0, OldCell(4, 2, 0x4 | 0x20, U32(5) + F64(-2))}}});
  plan.rows = 2;
  // Formats 6 and 7 are used by no cell; they are here to show that such records yield no block.
  plan.formats = {
      {1, Message().Varint(1, 268).Varint(7, 0).Varint(15, 4).Varint(16, 16)},  // h:mm:ss
      {3, Message().Varint(1, 268).Varint(7, 2).Varint(15, 1).Varint(16, 16)},  // long, weeks: hhh mmm sss
      {4, Message().Varint(1, 262).Varint(11, 4)},                              // quarters
      {5, Message().Varint(1, 256).Varint(2, 0).Varint(4, 2)},                  // (1234)
      {6, Message().Varint(1, 268).Varint(7, 1).Varint(15, 16).Varint(16, 4)},  // units the wrong way round
      {7, Message().Varint(1, 262).Varint(11, 3)},                              // thirds: no fraction kind
  };
  const std::string trace = ConvertPlan(plan);
  EXPECT_NE(trace.find("SOOpenBlock 0xA0100000 0x04002001 null\nSOEmitCode 316\nSOEmitCode 298\nSOEmitCode 305\n"
                       "SOEmitCode 299\nSOEmitCode 305\nSOEmitCode 301\nSOEmitCode 306\nSOCloseBlock"),
            std::string::npos);
  // Format 3 starts its units at weeks, yet its block begins with the same codes, 316 and 298, as
  // the plain h:mm:ss one. The long style differs in the letter that follows each unit.
  EXPECT_NE(trace.find("SOOpenBlock 0xA0100000 0x04002003 null\nSOEmitCode 316\nSOEmitCode 298\nSOEmitChar 104 \"h\"\n"
                       "SOEmitChar 32 \" \"\nSOEmitCode 299\nSOEmitChar 109 \"m\"\nSOEmitChar 32 \" \"\n"
                       "SOEmitCode 301\nSOEmitChar 115 \"s\"\nSOEmitCode 306\nSOCloseBlock"),
            std::string::npos);
  // The fraction variant first, then the block it was made from.
  EXPECT_NE(trace.find("SOOpenBlock 0xA0100000 0x28002004 null\nSOEmitCode 277\nSOCloseBlock 0xA0100000 -1\n"
                       "SOOpenBlock 0xA0100000 0x20002004 null\nSOEmitCode 257\nSOEmitChar 32 \" \"\n"
                       "SOEmitChar 63 \"?\"\nSOEmitChar 47 \"/\"\nSOEmitChar 52 \"4\"\nSOCloseBlock"),
            std::string::npos);
  // The selector, then the two sections.
  EXPECT_NE(trace.find("SOOpenBlock 0xA0100000 0x20002005 null\nSOSetAttr 128 5 0 0x22002005\nSOCellValue 0 0 0\n"
                       "SOSetAttr 128 1 0 0x21002005\nSOCellValue 0 0 0\nSOCloseBlock 0xA0100000 -1\n"
                       "SOOpenBlock 0xA0100000 0x22002005 null\n"),
            std::string::npos);
  EXPECT_EQ(trace.find("0x04002006"), std::string::npos);
  EXPECT_EQ(trace.find("0x20002007"), std::string::npos);
  // The fraction cell refers to the variant 0x28002004, not to the block it was made from, while
  // the negative number refers to the selector and not to one of its sections. 60 seconds are
  // 0.00069444 day, which counted from -36891 gives the second value.
  EXPECT_EQ(CellLines(trace),
            "value 0x04002001 -36890.9375\nvalue 0x04002003 -36890.99930555555\nvalue 0x28002004 1.25\nrow\n"
            "value 0x20002005 -2\nskip 2\nrow\n");
}

}  // namespace
