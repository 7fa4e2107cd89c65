#ifndef NUMFILTER_FORMATS_FORMAT_CODES_H
#define NUMFILTER_FORMATS_FORMAT_CODES_H

// The elements of a format definition block, and the blocks every document
// gets before the formats of its first cell style.

#include <cstdint>

#include "filter/formats/style_table.h"

struct FilterProc;

enum FormatCode : uint16_t {
  kCodeEndOfText = 13,
  kCodeDigit = 256,
  kCodeOptionalDigit = 257,
  kCodeDecimalPoint = 259,
  kCodePercent = 260,
  kCodeCurrency = 265,
  kCodeThousands = 266,
  kCodeExponent = 267,
  kCodeFractionOneDigit = 273,
  kCodeFractionTwoDigits = 274,
  kCodeFractionThreeDigits = 275,
  kCodeFractionHalves = 276,
  kCodeFractionQuarters = 277,
  kCodeFractionEighths = 278,
  kCodeFractionSixteenths = 279,
  kCodeFractionTenths = 280,
  kCodeFractionHundredths = 281,
  kCodeDayTwoDigits = 289,
  kCodeDay = 290,
  kCodeMonthTwoDigits = 291,
  kCodeMonth = 292,
  kCodeMonthName = 293,
  kCodeMonthAbbreviated = 294,
  kCodeYearFourDigits = 295,
  kCodeYearTwoDigits = 296,
  kCodeHoursTwoDigits = 297,
  kCodeHours = 298,
  kCodeMinutesTwoDigits = 299,
  kCodeMinutes = 300,
  kCodeSecondsTwoDigits = 301,
  kCodeSeconds = 302,
  kCodeAmPm = 303,
  kCodeDateSeparator = 304,
  kCodeTimeSeparator = 305,
  kCodeTwentyFourHours = 306,
  kCodeWeekdayName = 307,
  kCodeDuration = 316,
};

enum : uint32_t {
  kBlockFormat = 0xA0100000,
  kAttrCondition = 128,
};

// Comparison codes of a condition entry. What 2, 3 and 4 compare is the
// host's business; the filter's own entries pair 1 (below the value) with
// 5 (the other values).
enum ComparisonCode : int32_t {
  kCompareNone = -1,
  kCompareBelow = 1,
  kCompareAtLeast = 5,
  kCompareDefault = 8,
};

// Value kinds of SOCellValue in a condition entry.
enum : int32_t {
  kValueKindZero = 0,
  kValueKindNumber = 4,
};

void OpenFormatBlock(FilterProc* proc, StyleRef ref);
void CloseFormatBlock(FilterProc* proc);
// SOSetAttr(128, comparison, 0, format) and SOCellValue(kind, 0, &value).
void EmitConditionEntry(FilterProc* proc, int32_t comparison, StyleRef format, int32_t valueKind, double value);

void EmitDefaultFormats(FilterProc* proc);
void EmitCurrencySymbol(FilterProc* proc, int32_t currency);

#endif
