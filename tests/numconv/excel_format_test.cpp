// Excel number-format codes from format definitions: each case is the
// blocks the filter would emit, a value, and the code and stored value a
// spreadsheet needs to show what numconv shows. The codes were checked
// against LibreOffice's rendering (the xlsx check does that for whole
// documents); here they are fixed so that a change is seen.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "format_blocks.h"
#include "numconv/host/excel_format.h"
#include "numconv/host/sheet_name.h"
#include "numconv/host/values.h"

namespace numconv {
namespace {

using test_blocks::Block;
using test_blocks::Code;
using test_blocks::Lit;
using test_blocks::When;

// Turns format definitions into Excel codes and stored numbers, and document names into sheet
// names, and compares both with fixed results. ExpectCells files a row's blocks in a new
// FormatTable, asks ExcelCellFor for a code and a value kind, then hands that kind to ExcelValue
// for the number to store. The date limits, ExcelSheetName and SheetNamer are called directly.
// Number rows share this reference: or-ing in 0x08000000 gives its fraction form, 0x02000000 and
// 0x01000000 the two targets of the split-negative row.
constexpr uint32_t kRef = 0x20000010;

// #,##0.00
std::vector<FormatElement> Grouped2() { return {Code(257), Code(266), Code(257), Code(257), Code(256), Code(259), Code(256), Code(256)}; }

// One row: the first five fields are input, the last three what must come out. A reference may
// name a block that is absent from the row, which is how the defaults and fallbacks are reached.
struct Case {
  const char* what;
  std::vector<FormatDefinition> blocks;
  uint32_t ref;
  CellKind kind;
  double value;
  const char* code;
  // The number the spreadsheet cell holds, in Excel's own count: a date of 3195 days after
  // 2001-01-01 is stored as 3195 + 36892 = 40087, and a duration has 36891 added.
  double stored;
  // False when the code was picked for this value alone, so that another value in the same format
  // may need a different code.
  bool everyValue;
};

// Every case through ExcelCellFor with the blocks it names.
void ExpectCells(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new table for each row, since rows reuse the same references with different blocks.
    FormatTable table;
    for (const FormatDefinition& b : c.blocks) AddFormat(table, b);
    const ExcelCell cell = ExcelCellFor(table, c.ref, c.kind, c.value, kDateBase2001);
    EXPECT_EQ(cell.code, c.code);
    EXPECT_EQ(cell.everyValue, c.everyValue);
    double stored = 0;
    // When ExcelValue has no converted number to give, the document's value itself is what gets
    // compared.
    if (!ExcelValue(cell.valueKind, c.value, kDateBase2001, &stored)) stored = c.value;
    // The tolerance is relative above 1 and absolute below it, because date serials near 36892
    // lose digits when the offset is added.
    EXPECT_NEAR(stored, c.stored, 1e-9 * std::max(1.0, std::fabs(c.stored)));
  }
}

// The quoted euro and the backslashed quote marks keep literals from being read as format
// characters. The fraction row without a block falls back from 0x28000010 to the number format
// 0x20000010. The long literal gives one digit, two quotes and 254 letters, 257 characters, so it
// becomes General. Where no format applies, the code follows the value: 12345678901 needs eight
// decimals in its exponent form, 1.23456789E+10.
TEST(ExcelFormat, NumberCodes) {
  std::vector<FormatElement> euro = Grouped2();
  euro.insert(euro.begin(), Lit("€"));
  ExpectCells({
      {"euro", {Block(kRef, euro)}, kRef, CellKind::kNumber, -872.4, "\"€\"#,##0.00", -872.4, true},
      {"percent", {Block(kRef, {Code(256), Code(260)})}, kRef, CellKind::kNumber, 0.9, "0%", 0.9, true},
      {"currency element", {Block(kRef, {Code(265), Code(256)})}, kRef, CellKind::kNumber, 3, "\"$\"0", 3, true},
      // A lone placeholder with a separator: a trailing comma would divide.
      {"grouping, one placeholder", {Block(kRef, {Code(256), Code(266)})}, kRef, CellKind::kNumber, 5, "#,0", 5, true},
      {"optional decimals", {Block(kRef, {Code(256), Code(259)})}, kRef, CellKind::kNumber, 0.5,
       "0.###############", 0.5, true},
      // No minus sign from "E-" for a positive exponent; no engineering
      // grouping from surplus placeholders.
      {"exponent", {Block(kRef, {Code(257), Code(257), Code(256), Code(259), Code(256), Code(267), Code(256), Code(256)})},
       kRef, CellKind::kNumber, 1e11, "0.0E-00", 1e11, true},
      {"exponent alone", {Block(kRef, {Code(267), Code(256)})}, kRef, CellKind::kNumber, 5e3, "0E-0", 5e3, true},
      {"quoted literal", {Block(kRef, {Code(256), Lit(" \"in\"")})}, kRef, CellKind::kNumber, 1,
       "0 \\\"\"in\"\\\"", 1, true},
      {"sixteenths", {Block(kRef | 0x08000000, {Code(279)})}, kRef | 0x08000000, CellKind::kNumber, 0.5, "# #/16", 0.5,
       false},
      {"a fraction of 1e15", {Block(kRef | 0x08000000, {Code(279)})}, kRef | 0x08000000, CellKind::kNumber, 1e15,
       "0E+00", 1e15, false},
      {"up to three digits", {Block(kRef | 0x08000000, {Code(275)})}, kRef | 0x08000000, CellKind::kNumber, 3.14,
       "# ###/###", 3.14, false},
      {"fraction reference without its block", {Block(kRef, {Code(256)})}, kRef | 0x08000000, CellKind::kNumber, 2, "0", 2,
       true},
      {"unknown code", {Block(kRef, {Code(256), Code(258)})}, kRef, CellKind::kNumber, 2, "General", 2, false},
      {"code beyond 255 characters", {Block(kRef, {Code(256), Lit(std::string(254, 'x').c_str())})}, kRef,
       CellKind::kNumber, 2, "General", 2, false},
      {"no block: General", {}, kRef, CellKind::kNumber, 0.1, "General", 0.1, false},
      {"General, eleven digits", {}, kRef, CellKind::kNumber, 12345678901, "0.00000000E+00", 12345678901, false},
      {"General, small", {}, kRef, CellKind::kNumber, 1e-7, "0E+00", 1e-7, false},
  });
}

// Comparison 1 is less than, 2 at most, 3 equal, 4 greater, 5 at least, and 8 holds for any value;
// the first entry that holds wins. The split row needs no minus in its second section, as Excel
// shows the magnitude there. The threshold -5E-05 is where two percent decimals stop rounding to
// zero: -0.00004 shows 0.00% without a minus. With 150, neither "at most 100" nor "below 0" holds,
// so the default entry's two decimals are used.
TEST(ExcelFormat, ConditionalCodes) {
  std::vector<FormatElement> parenthesised = Grouped2();
  parenthesised.insert(parenthesised.begin(), Lit("("));
  parenthesised.push_back(Lit(")"));
  ExpectCells({
      {"split negative",
       {Block(kRef, {When(5, 0, kRef | 0x02000000), When(1, 0, kRef | 0x01000000)}),
        Block(kRef | 0x02000000, Grouped2()), Block(kRef | 0x01000000, parenthesised)},
       kRef, CellKind::kNumber, -5, "#,##0.00;(#,##0.00)", -5, true},
      {"default number format", {}, 0xA0000000, CellKind::kNumber, -5, "[>=1E+11]0.00000E-00;[>-0.5]#,##0;-#,##0", -5,
       true},
      {"threshold with a default entry",
       {Block(kRef, {When(4, 1000, 0x20000020), When(8, 0, 0x20000021)}), Block(0x20000020, {Code(256)}),
        Block(0x20000021, {Code(256), Code(259), Code(256), Code(256), Code(260)})},
       kRef, CellKind::kNumber, 7, "[>1000]0;[>-5E-05]0.00%;-0.00%", 7, true},
      // Three ranges Excel cannot say in one code: the code of the range
      // the value falls in.
      {"conditions, this value",
       {Block(kRef, {When(2, 100, 0x20000020), When(1, 0, 0x20000021), When(8, 0, 0x20000022)}),
        Block(0x20000020, {Code(256), Code(259), Code(256)}), Block(0x20000021, {Code(256)}),
        Block(0x20000022, {Code(256), Code(259), Code(256), Code(256)})},
       kRef, CellKind::kNumber, 150, "0.00", 150, false},
      {"no condition holds", {Block(kRef, {When(3, 7, 0x20000020)}), Block(0x20000020, {Code(256)})}, kRef,
       CellKind::kNumber, 8, "General", 8, false},
      {"condition naming itself", {Block(kRef, {When(8, 0, kRef)})}, kRef, CellKind::kNumber, 2, "General", 2, false},
  });
}

TEST(ExcelFormat, DateAndDurationCodes) {
  ExpectCells({
      {"date", {Block(0x10000001, {Code(292), Code(304), Code(290), Code(304), Code(296), Code(306)})}, 0x10000001,
       CellKind::kDate, 3195, "m/d/yy", 3195 + 36892, true},
      {"date-time with names",
       {Block(0x10000001, {Code(307), Lit(", "), Code(293), Lit(" "), Code(290), Lit(" "), Code(298), Code(298),
                           Code(305), Code(299), Code(306)})},
       0x10000001, CellKind::kDate, 0, "dddd, mmmm d hh:mm", 36892, true},
      {"12-hour", {Block(0x10000001, {Code(298), Code(305), Code(299), Lit(" "), Code(303)})}, 0x10000001,
       CellKind::kDate, -1, "h:mm AM/PM", 36891, true},
      {"default date format", {}, 0x90000000, CellKind::kDate, 0.5, "m/d/yy h:mm AM/PM", 36892.5, true},
      {"date outside the years 0 to 9999", {}, 0x90000000, CellKind::kDate, 1e300, "0E+00", 1e300, false},
      {"duration", {Block(0x04000001, {Code(316), Code(298), Lit("h"), Lit(" "), Code(299), Lit("m"), Code(306)})},
       0x04000001, CellKind::kDuration, 9.125 - 36891, "[h]\"h\" mm\"m\"", 9.125, true},
      {"duration in minutes", {Block(0x04000001, {Code(316), Code(299), Code(305), Code(301), Code(306)})}, 0x04000001,
       CellKind::kDuration, 0.5 - 36891, "[mm]:ss", 0.5, true},
      {"duration, no block", {}, 0x84000000, CellKind::kDuration, 1.0 / 24 - 36891, "[h]:mm:ss", 1.0 / 24, false},
      {"duration, no block, milliseconds", {}, 0x84000000, CellKind::kDuration, 0.25 / 86400 - 36891,
       "[h]:mm:ss.000", 0.25 / 86400, false},
  });
}

// The year range of a date serial, both sides of each end.
TEST(ExcelFormat, DatesWithinTheYearsZeroTo9999) {
  // Both limits are Julian day numbers made relative to the date base, which is the form in which
  // date cells carry their values.
  const double firstDay = 1721060.0 - static_cast<double>(kDateBase2001);  // 0000-01-01
  const double lastDay = 5373484.0 - static_cast<double>(kDateBase2001);  // 9999-12-31
  double out;
  EXPECT_TRUE(ExcelValue(ExcelValueKind::kDate, firstDay, kDateBase2001, &out));
  // Noon of the day before. Dropping the fraction toward zero would turn this negative value into
  // firstDay and let it through; it has to round down.
  EXPECT_FALSE(ExcelValue(ExcelValueKind::kDate, firstDay - 0.5, kDateBase2001, &out));
  // The fraction is the time of day, so the whole of the last day counts as inside and the limit
  // lies at lastDay + 1.
  EXPECT_TRUE(ExcelValue(ExcelValueKind::kDate, lastDay + 0.99, kDateBase2001, &out));
  EXPECT_FALSE(ExcelValue(ExcelValueKind::kDate, lastDay + 1, kDateBase2001, &out));
  EXPECT_FALSE(ExcelValue(ExcelValueKind::kDate, std::nan(""), kDateBase2001, &out));
}

// Each forbidden or control character, each invalid UTF-8 byte and an apostrophe at either end
// becomes one underscore, while valid accented letters stay. History is reserved by Excel and gets
// an underscore added. The fallback is used for the empty name. In the emoji row 30 digits plus
// two units make 32, so the whole character goes rather than half of it.
TEST(SheetName, WithinExcelsRules) {
  struct NameCase {
    const char* name;
    const char* sheet;
  } const cases[] = {
      {"Budget - Table 1", "Budget - Table 1"},
      {"a[b]c:d*e?f/g\\h", "a_b_c_d_e_f_g_h"},
      {"'quoted'", "_quoted_"},
      {"History", "History_"},
      {"", "Fallback"},
      {"tab\there", "tab_here"},
      {"1234567890123456789012345678901234567890", "1234567890123456789012345678901"},
      // 31 UTF-16 units: the emoji takes two, so it does not fit at the end.
      {"123456789012345678901234567890\xF0\x9F\x98\x80", "123456789012345678901234567890"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"bad \xFF byte", "bad _ byte"},
  };
  for (const NameCase& c : cases) EXPECT_EQ(ExcelSheetName(c.name, "Fallback"), c.sheet) << c.name;
}

// The namer remembers what it has handed out, so the order of the calls decides the suffixes.
// Names are compared without regard to case but returned in the case given, and the number goes on
// counting across spellings.
TEST(SheetName, UniqueLetterCaseAside) {
  SheetNamer namer;
  EXPECT_EQ(namer.Take("Contents", ""), "Contents");
  EXPECT_EQ(namer.Take("contents", ""), "contents (2)");
  EXPECT_EQ(namer.Take("CONTENTS", ""), "CONTENTS (3)");
  const std::string longName(40, 'x');
  EXPECT_EQ(namer.Take(longName, ""), std::string(31, 'x'));
  // The suffix has to fit within the 31 units too, so the name is cut further to make room: 27
  // letters plus the four characters of " (2)".
  EXPECT_EQ(namer.Take(longName, ""), std::string(27, 'x') + " (2)");
}

}  // namespace
}  // namespace numconv
