// The text numconv makes of values and names: numbers, date-times and
// durations as the writers show them, CSV records, file names made from
// document names, column letters.

#include <gtest/gtest.h>

#include <string>

#include "numconv/host/conversion.h"
#include "numconv/host/csv_writer.h"
#include "numconv/host/safe_name.h"
#include "numconv/host/values.h"

namespace numconv {
namespace {

TEST(Values, NumbersInShortestRoundTripForm) {
  // Unlike the trace form, this text drops the sign of negative zero and spells infinity out.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {3.5, "3.5"}, {-872.4, "-872.4"}, {0.1 + 0.2, "0.30000000000000004"}, {1e11, "1e+11"},
      {100, "100"}, {-0.0, "0"},        {1.0 / 0.0, "Infinity"},             {-1.0 / 0.0, "-Infinity"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendNumber(out, c.value);
    EXPECT_EQ(out, c.text) << c.value;
  }
}

// The whole part counts days from the base and the fraction is the time of day, left out when it
// is zero: 2981.3125 has 0.3125 * 24 = 7.5 hours, so 07:30:00. Negative values round down to the
// day first, so -0.25 is 18:00 on the day before the base. Values past the year 9999 fall back to
// plain number text.
TEST(Values, DatesAsIso8601FromTheSectionsDateBase) {
  const struct {
    double days;
    uint32_t base;
    const char* text;
  } cases[] = {
      {0, kDateBase2001, "2001-01-01"},
      {2926, kDateBase2001, "2009-01-05"},
      {2981.3125, kDateBase2001, "2009-03-01T07:30:00"},
      {-1, kDateBase2001, "2000-12-31"},
      {-0.25, kDateBase2001, "2000-12-31T18:00:00"},
      {1.0 / 86400 / 4, kDateBase2001, "2001-01-01T00:00:00.250"},
      {59, kDateBase2001 - 366, "2000-02-29"},  // another base, a leap day
      {1e-9, kDateBase2001, "2001-01-01"},  // below a millisecond
      {5e6, kDateBase2001, "5e+06"},  // beyond the year 9999
  };
  for (const auto& c : cases) {
    std::string out;
    AppendDate(out, c.days, c.base);
    EXPECT_EQ(out, c.text) << c.days;
  }
}

TEST(Values, DurationsFromTheFiltersDayValue) {
  // The filter sends seconds / 86400 - 36891.
  auto value = [](double seconds) { return seconds / 86400 - 36891; };
  // Hours are not wrapped into days: 90061 = 25 * 3600 + 60 + 1. A negative duration has one sign
  // in front of the whole text.
  const struct {
    double value;
    const char* text;
    double seconds;
  } cases[] = {
      {value(0), "0:00:00", 0},
      {value(2820), "0:47:00", 2820},
      {value(7384), "2:03:04", 7384},
      {value(90061), "25:01:01", 90061},  // hours go on past a day
      {value(-61), "-0:01:01", -61},
      {value(1.5), "0:00:01.500", 1.5},
      {-36891, "0:00:00", 0},  // a duration cell without a value
  };
  for (const auto& c : cases) {
    std::string out;
    AppendDuration(out, c.value);
    EXPECT_EQ(out, c.text) << c.seconds;
    // The match is exact although subtracting 36891 costs low bits, up to about 0.3 microseconds,
    // so it depends on the result being rounded.
    EXPECT_EQ(DurationSeconds(c.value), c.seconds) << c.text;
  }
}

TEST(Values, Utf16ToUtf8KeepsPairsAndReplacesLoneSurrogates) {
  // D83D DE00 joins into one four-byte character. D800 is followed by 'b', not a low half, so it
  // alone is replaced and 'b' survives; DC00 has no high half before it.
  const uint16_t text[] = {'a', 0xE9, 0x20AC, 0xD83D, 0xDE00, 0xD800, 'b', 0xDC00};
  std::string out;
  AppendUtf8(out, text, 8);
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(Csv, RecordsQuoteOnlyWhatNeedsIt) {
  SectionInfo section;
  section.columns.resize(5);
  Row row;
  row.width = 4;
  // A cell points into the row's shared text by offset and length, so it is pushed before the text
  // is appended: "a, b" starts at 5, the size after "plain".
  auto addText = [&](uint32_t column, const std::string& text) {
    row.cells.push_back(Cell{column, CellKind::kText, 0, 0, static_cast<uint32_t>(row.text.size()),
                             static_cast<uint32_t>(text.size())});
    row.text += text;
  };
  addText(0, "plain");
  addText(1, "a, b");
  addText(2, "say \"hi\"");
  row.cells.push_back(Cell{3, CellKind::kNumber, 0x20000001, 124.35, 0, 0});
  std::string out;
  AppendCsvRecord(out, section, row);
  // Five columns: the record has five fields, the last one empty.
  EXPECT_EQ(out, "plain,\"a, b\",\"say \"\"hi\"\"\",124.35,\r\n");

  Row lines;
  lines.width = 1;
  lines.text = "one\ntwo";
  lines.cells.push_back(Cell{0, CellKind::kText, 0, 0, 0, 7});
  SectionInfo one;
  one.columns.resize(1);
  out.clear();
  AppendCsvRecord(out, one, lines);
  EXPECT_EQ(out, "\"one\ntwo\"\r\n");

  // Display text: a comma or a quote of its own is quoted like any text.
  FormatDefinition inches;
  // Equal to the format of row.cells[3], which ties that cell to this definition once the table is
  // passed in.
  inches.ref = 0x20000001;
  for (uint32_t code : {257u, 266u, 257u, 257u, 256u}) {
    inches.elements.emplace_back();
    inches.elements.back().code = code;
  }
  inches.elements.emplace_back();
  inches.elements.back().type = FormatElement::Type::kChar;
  inches.elements.back().text.push_back('"');
  FormatTable formats;
  AddFormat(formats, inches);
  // The format shows 1234 as 1,234" and the field then needs both kinds of quoting: quotes around
  // it for the comma, and its own quote doubled.
  row.cells[3].value = 1234;
  out.clear();
  AppendCsvRecord(out, section, row, &formats);
  EXPECT_EQ(out, "plain,\"a, b\",\"say \"\"hi\"\"\",\"1,234\"\"\",\r\n");
}

TEST(SafeNames, NothingInANameChangesWhereTheFileLands) {
  // Separators become underscores, and a leading dot or dash gets one in front: "../../etc/passwd"
  // turns into ".._.._etc_passwd", then "_.._.._etc_passwd". Trailing dots and spaces are dropped,
  // which leaves nothing of ".." and so gives "unnamed".
  const struct {
    const char* name;
    const char* stem;
  } cases[] = {
      {"Sheet 1-Table 1", "Sheet 1-Table 1"},
      {"../../etc/passwd", "_.._.._etc_passwd"},
      {"..", "unnamed"},
      {".hidden", "_.hidden"},
      {"a/b\\c", "a_b_c"},
      {"tab\there\nnew", "tab_here_new"},
      {"-rf", "_-rf"},
      {"C:Budget*?", "C_Budget__"},
      {"trailing. ", "trailing"},
      {"caf\xC3\xA9 \xE2\x80\x94 ok", "caf\xC3\xA9 \xE2\x80\x94 ok"},
      {"bad\xFFutf8", "bad_utf8"},
      {"c1\xC2\x85" "control", "c1_control"},
      {"", "unnamed"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeFileStem(c.name, ""), c.stem) << c.name;

  std::string longName(300, 'x');
  longName += "\xE2\x80\x94";
  EXPECT_EQ(SafeFileStem(longName, "").size(), 120u);
  // The limit is 120 bytes. These are 119 + 3 = 122, and a cut at 120 would split the dash, so all
  // of it goes.
  std::string cut = SafeFileStem(std::string(119, 'y') + "\xE2\x80\x94", "");
  EXPECT_EQ(cut, std::string(119, 'y'));  // never half a character
}

TEST(SafeNames, NamerKeepsNamesApartIgnoringCase) {
  FileNamer namer;
  EXPECT_EQ(namer.Take("Sheet-Table", ".csv"), "Sheet-Table.csv");
  EXPECT_EQ(namer.Take("Sheet-Table", ".csv"), "Sheet-Table-2.csv");
  EXPECT_EQ(namer.Take("sheet-table", ".csv"), "sheet-table-3.csv");
  // Names the namer made up count as taken too: the second call already used "Sheet-Table-2".
  EXPECT_EQ(namer.Take("Sheet-Table-2", ".csv"), "Sheet-Table-2-2.csv");
}

TEST(SafeNames, TableStemsJoinSheetAndTable) {
  SectionInfo section;
  section.sheet = "Budget";
  section.table = "../Expenses";
  EXPECT_EQ(TableFileStem(section), "Budget-.._Expenses");
  section.sheet = "";
  section.table = "..";
  // With no usable sheet or table name the stem comes from the index, counted from one: 2 gives
  // table-3.
  section.index = 2;
  EXPECT_EQ(TableFileStem(section), "table-3");
}

TEST(Columns, LettersAsTheFilterNamesThem) {
  // There is no zero letter, so each length starts afresh: 26 one-letter names end at 25, and 676
  // two-letter names end at 701.
  const struct {
    uint32_t column;
    const char* letters;
  } cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}, {18277, "ZZZ"}};
  for (const auto& c : cases) EXPECT_EQ(ColumnLetters(c.column), c.letters) << c.column;
}

}  // namespace
}  // namespace numconv
