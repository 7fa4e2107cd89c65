// Display text from format definitions: each case is a value, the blocks
// the filter would emit and the text a reader of the document saw,
// worked out from what each element means.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format_blocks.h"
#include "numconv/host/format_render.h"
#include "numconv/host/values.h"

namespace numconv {
namespace {

using test_blocks::Block;
using test_blocks::Code;
using test_blocks::Lit;
using test_blocks::When;

struct Case {
  double value;
  const char* text;
};

// Every case of `cases` through the block `ref` of `blocks`.
void Expect(const std::vector<FormatDefinition>& blocks, uint32_t ref, CellKind kind,
            const std::vector<Case>& cases) {
  FormatTable table;
  for (const FormatDefinition& b : blocks) AddFormat(table, b);
  for (const Case& c : cases) {
    std::string out;
    AppendDisplay(out, table, ref, kind, c.value, kDateBase2001);
    EXPECT_EQ(out, c.text) << "value " << c.value << " in format 0x" << std::hex << ref;
  }
}

void ExpectNumber(const std::vector<FormatElement>& elements, const std::vector<Case>& cases) {
  Expect({Block(0x20000001, elements)}, 0x20000001, CellKind::kNumber, cases);
}

// #,##0.00
std::vector<FormatElement> Grouped2() { return {Code(257), Code(266), Code(257), Code(257), Code(256), Code(259), Code(256), Code(256)}; }

TEST(FormatRender, DigitsSeparatorsAndTheSpreadsheetsRounding) {
  ExpectNumber(Grouped2(), {
                               {1234.5, "1,234.50"},
                               {1234567.891, "1,234,567.89"},
                               {0, "0.00"},
                               {-0.0, "0.00"},
                               {0.5, "0.50"},
                               {1.005, "1.01"},  // 15 digits first: 1.00500000000000
                               {1.00499, "1.00"},
                               {2.675, "2.68"},  // stored as 2.67499999...
                               {9.995, "10.00"},
                               {999.995, "1,000.00"},
                               {-0.004, "0.00"},  // rounds to zero: no minus
                               {-0.005, "-0.01"},
                               {1e15, "1,000,000,000,000,000.00"},
                               {1e-7, "0.00"},
                               {-1e15, "-1,000,000,000,000,000.00"},
                           });
  // ###0.0: no separators; the leftmost placeholder takes the surplus.
  ExpectNumber({Code(257), Code(257), Code(257), Code(256), Code(259), Code(256)},
               {{0.5, "0.5"}, {0.05, "0.1"}, {0.0499, "0.0"}, {12345.67, "12345.7"}, {-0.04, "0.0"}, {-3.25, "-3.3"}});
  // 00, #.00 and (###) ###-####
  ExpectNumber({Code(256), Code(256)}, {{5, "05"}, {123, "123"}, {4.5, "05"}});
  ExpectNumber({Code(257), Code(259), Code(256), Code(256)}, {{0.5, ".50"}, {12.345, "12.35"}});
  std::vector<FormatElement> phone = {Lit("(")};
  for (int i = 0; i < 3; ++i) phone.push_back(Code(257));
  phone.push_back(Lit(") "));
  for (int i = 0; i < 3; ++i) phone.push_back(Code(257));
  phone.push_back(Lit("-"));
  for (int i = 0; i < 4; ++i) phone.push_back(Code(257));
  ExpectNumber(phone, {{5551234567, "(555) 123-4567"}});
  // A decimal point with no placeholder after it: the decimals the value has.
  ExpectNumber({Code(256), Code(259)}, {{3.25, "3.25"}, {3, "3"}, {0.1 + 0.2, "0.3"}});
}

TEST(FormatRender, CurrencyPercentAndLiterals) {
  std::vector<FormatElement> euro = Grouped2();
  euro.insert(euro.begin(), Lit("\xE2\x82\xAC"));
  ExpectNumber(euro, {{-872.4, "-\xE2\x82\xAC" "872.40"}, {-2575.9, "-\xE2\x82\xAC" "2,575.90"}, {3, "\xE2\x82\xAC" "3.00"}});
  std::vector<FormatElement> dollar = Grouped2();
  dollar.insert(dollar.begin(), Code(265));
  ExpectNumber(dollar, {{1234.5, "$1,234.50"}, {-3, "-$3.00"}});
  ExpectNumber({Code(256), Code(260)}, {{0.9, "90%"}, {0.005, "1%"}, {0.00499, "0%"}, {-0.25, "-25%"}});
  ExpectNumber({Code(256), Code(259), Code(256), Code(256), Code(260)}, {{0.12345, "12.35%"}, {1, "100.00%"}});
  FormatElement kg;
  kg.type = FormatElement::Type::kText;
  kg.text = " kg";
  ExpectNumber({Code(256), kg}, {{12, "12 kg"}});
}

TEST(FormatRender, Exponent) {
  const std::vector<FormatElement> scientific = {Code(256), Code(259), Code(256), Code(256), Code(256),
                                                 Code(256), Code(256), Code(267), Code(256), Code(256)};
  ExpectNumber(scientific, {
                               {1e11, "1.00000E11"},
                               {1e15, "1.00000E15"},
                               {123456789012, "1.23457E11"},
                               {1e-7, "1.00000E-07"},
                               {9.999995e11, "1.00000E12"},  // the mantissa rounds up to 10
                               {0, "0.00000E00"},
                               {-2.5e12, "-2.50000E12"},
                               {1e100, "1.00000E100"},
                           });
}

TEST(FormatRender, DefaultNumberFormatPicksByMagnitudeEvenWhenNeverEmitted) {
  Expect({}, 0xA0000000, CellKind::kNumber,
         {
             {1e11, "1.00000E11"},
             {99999999999, "99,999,999,999"},
             {1e15, "1.00000E15"},
             {1e-7, "0"},
             {0.5, "1"},
             {-0.4, "0"},
             {-5, "-5"},
             {-1e12, "-1,000,000,000,000"},  // below 1e11, so the integer
         });
}

TEST(FormatRender, Fractions) {
  auto fraction = [](uint32_t code, const std::vector<Case>& cases) {
    Expect({Block(0x28000005, {Code(code)})}, 0x28000005, CellKind::kNumber, cases);
  };
  fraction(279, {{0.5, "8/16"}, {1.25, "1 4/16"}});                    // sixteenths
  fraction(277, {{1.25, "1 1/4"}, {0.1, "0"}, {0.875, "1"}, {-1.25, "-1 1/4"}, {-0.01, "0"}});  // quarters
  fraction(276, {{2.75, "3"}, {2.5, "2 1/2"}});                        // halves
  fraction(278, {{0.2, "2/8"}});                                       // eighths
  fraction(280, {{0.35, "4/10"}});                                     // tenths, 15 digits first
  fraction(281, {{0.333, "33/100"}});                                  // hundredths
  fraction(273, {{1.0 / 3, "1/3"}, {0.3, "2/7"}, {5, "5"}});           // up to one digit
  fraction(274, {{0.3, "3/10"}, {3.14159265358979, "3 14/99"}});       // up to two digits
  fraction(275, {{3.14159265358979, "3 16/113"}});                     // up to three digits
  // A fraction reference whose block holds no fraction code: the number
  // format it belongs to.
  Expect({Block(0x28000006, {}), Block(0x20000006, {Code(256), Code(259), Code(256)})}, 0x28000006,
         CellKind::kNumber, {{2.25, "2.3"}});
}

TEST(FormatRender, SplitNegativeSectionShowsTheMagnitude) {
  std::vector<FormatElement> negative = Grouped2();
  negative.insert(negative.begin(), Lit("("));
  negative.push_back(Lit(")"));
  const std::vector<FormatDefinition> blocks = {
      Block(0x20000010, {When(5, 0, 0x22000010), When(1, 0, 0x21000010)}),
      Block(0x22000010, Grouped2()),
      Block(0x21000010, negative),
  };
  Expect(blocks, 0x20000010, CellKind::kNumber,
         {{-1234.5, "(1,234.50)"}, {1234.5, "1,234.50"}, {0, "0.00"}, {-0.001, "(0.00)"}});
}

TEST(FormatRender, EachComparisonCode) {
  // Below the comparison value, at it, above it.
  const struct {
    int32_t comparison;
    const char* texts[3];
  } cases[] = {
      {1, {"9A", "10B", "11B"}}, {2, {"9A", "10A", "11B"}}, {3, {"9B", "10A", "11B"}},
      {4, {"9B", "10B", "11A"}}, {5, {"9B", "10A", "11A"}}, {6, {"9B", "10B", "11B"}},  // 6: no such code
  };
  for (const auto& c : cases) {
    Expect({Block(0x40000001, {When(c.comparison, 10, 0x20000001), When(8, 0, 0x20000002)}),
            Block(0x20000001, {Code(256), Lit("A")}), Block(0x20000002, {Code(256), Lit("B")})},
           0x40000001, CellKind::kNumber, {{9, c.texts[0]}, {10, c.texts[1]}, {11, c.texts[2]}});
  }
  // The first entry that holds wins.
  Expect({Block(0x40000002, {When(4, 0, 0x20000001), When(4, 5, 0x20000002)}),
          Block(0x20000001, {Code(256), Lit("A")}), Block(0x20000002, {Code(256), Lit("B")})},
         0x40000002, CellKind::kNumber, {{7, "7A"}});
}

TEST(FormatRender, WhatCannotBeAppliedShowsGeneral) {
  // No entry holds; an entry naming no block; a cycle; an unknown code; an
  // empty block; a reference never defined.
  Expect({Block(0x40000001, {When(4, 10, 0x20000001)}), Block(0x20000001, {Code(256)})}, 0x40000001,
         CellKind::kNumber, {{5.5, "5.5"}});
  Expect({Block(0x40000001, {When(8, 0, 0x2000FFFF)})}, 0x40000001, CellKind::kNumber, {{1234.5678, "1234.5678"}});
  Expect({Block(0x40000001, {When(8, 0, 0x40000001)})}, 0x40000001, CellKind::kNumber, {{2.5, "2.5"}});
  ExpectNumber({Code(256), Code(400)}, {{2.5, "2.5"}});
  ExpectNumber({}, {{2.5, "2.5"}});
  Expect({}, 0x20000099, CellKind::kNumber, {{0.1 + 0.2, "0.3"}});
  Expect({Block(0x10000001, {Code(292), Code(306)})}, 0x10000001, CellKind::kDate, {{1e300, "1E+300"}});
}

TEST(FormatRender, General) {
  const Case cases[] = {
      {1234.5678, "1234.5678"},  {1e15, "1E+15"},       {1e-7, "1E-07"},
      {1e10, "10000000000"},     {12345678901, "1.23456789E+10"},
      {0.00001, "0.00001"},      {0.0000099, "9.9E-06"}, {1.0 / 3, "0.3333333333"},
      {2.0 / 3, "0.6666666667"}, {-0.0, "0"},            {9999999999.5, "10000000000"},
      {-42, "-42"},              {1.0 / 0.0, "Infinity"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendGeneral(out, c.value);
    EXPECT_EQ(out, c.text) << c.value;
  }
}

TEST(FormatRender, DateTimes) {
  const std::vector<FormatElement> shortDate = {Code(292), Code(304), Code(290), Code(304), Code(296), Code(306)};
  Expect({Block(0x10000001, shortDate)}, 0x10000001, CellKind::kDate,
         {{0, "1/1/01"}, {3195, "10/1/09"}, {-367, "12/31/99"}, {14303, "2/29/40"}, {36523, "12/31/00"},
          {-0.25, "12/31/00"}});
  const std::vector<FormatElement> longDate = {Code(307), Lit(","), Lit(" "), Code(293), Lit(" "), Code(290),
                                               Lit(","), Lit(" "), Code(295), Code(306)};
  Expect({Block(0x10000002, longDate)}, 0x10000002, CellKind::kDate,
         {{0, "Monday, January 1, 2001"}, {-36831, "Thursday, March 1, 1900"}, {14303, "Wednesday, February 29, 2040"}});
  // dd.MM.yyyy HH:mm: the filter spells HH as two hours elements.
  Expect({Block(0x10000003, {Code(289), Lit("."), Code(291), Lit("."), Code(295), Lit(" "), Code(298), Code(298),
                             Code(305), Code(299), Code(306)})},
         0x10000003, CellKind::kDate, {{2981.3125, "01.03.2009 07:30"}, {2981.75, "01.03.2009 18:00"}});
  Expect({Block(0x10000004, {Code(290), Lit(" "), Code(294), Lit(" "), Code(295), Code(306)})}, 0x10000004,
         CellKind::kDate, {{0, "1 Jan 2001"}, {3195, "1 Oct 2009"}});
  // The default date-time format, 12-hour with the marker, also unemitted.
  Expect({}, 0x90000000, CellKind::kDate,
         {{2981.3125, "3/1/09 7:30 AM"}, {0.5, "1/1/01 12:00 PM"}, {0, "1/1/01 12:00 AM"}, {0.999, "1/1/01 11:58 PM"}});
  // M/d/yy H:mm:ss, to the nearest second: 23:59:59.9995 is the next day.
  const std::vector<FormatElement> withSeconds = {Code(292), Code(304), Code(290), Code(304), Code(296), Lit(" "),
                                                  Code(298), Code(305), Code(299), Code(305), Code(301), Code(306)};
  Expect({Block(0x10000005, withSeconds)}, 0x10000005, CellKind::kDate,
         {{86399.9995 / 86400, "1/2/01 0:00:00"}, {86399.4 / 86400, "1/1/01 23:59:59"}, {-1.0 / 86400, "12/31/00 23:59:59"}});
  // hh:mm a: two-digit hours on the 12-hour clock.
  Expect({Block(0x10000006, {Code(297), Code(305), Code(299), Lit(" "), Code(303)})}, 0x10000006, CellKind::kDate,
         {{2981.3125, "07:30 AM"}, {2981.75, "06:00 PM"}});
  // A date cell naming a format never emitted: the default date-time format.
  Expect({}, 0x10000077, CellKind::kDate, {{3195, "10/1/09 12:00 AM"}});
}

TEST(FormatRender, Durations) {
  auto value = [](double seconds) { return seconds / 86400 - 36891; };
  // h'h' mm'm' ss's' as the filter emits it.
  const std::vector<FormatElement> hms = {Code(316), Code(298), Lit("h"), Lit(" "), Code(299), Lit("m"),
                                          Lit(" "),  Code(301), Lit("s"), Code(306)};
  Expect({Block(0x04000001, hms)}, 0x04000001, CellKind::kDuration,
         {{value(788400), "219h 00m 00s"}, {value(90061), "25h 01m 01s"}, {value(-61), "-0h 01m 01s"},
          {value(59.6), "0h 01m 00s"}, {value(0), "0h 00m 00s"}});
  // mm:ss: minutes take the hours; h:mm drops the seconds.
  Expect({Block(0x04000002, {Code(316), Code(299), Code(305), Code(301), Code(306)})}, 0x04000002,
         CellKind::kDuration, {{value(3725), "62:05"}});
  Expect({Block(0x04000003, {Code(316), Code(298), Code(305), Code(299), Code(306)})}, 0x04000003,
         CellKind::kDuration, {{value(5399), "1:29"}, {value(-20), "0:00"}, {value(-7260), "-2:01"}});
  // hh:mm, and minutes and seconds without a minimum of digits.
  Expect({Block(0x04000004, {Code(316), Code(297), Code(305), Code(299), Code(306)})}, 0x04000004,
         CellKind::kDuration, {{value(3725), "01:02"}, {value(360000), "100:00"}});
  Expect({Block(0x04000005, {Code(316), Code(300), Lit("m "), Code(302), Lit("s"), Code(306)})}, 0x04000005,
         CellKind::kDuration, {{value(125), "2m 5s"}});
  // A duration cell without a block of its own.
  Expect({}, 0x84000000, CellKind::kDuration, {{value(7384), "2:03:04"}});
}

}  // namespace
}  // namespace numconv
