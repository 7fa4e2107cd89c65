/*
 * Turns a cell value and a format reference into display text, in two stages. AddFormat sorts a
 * definition by kind, works out its shape once and files the result by reference; AppendDisplay
 * later finds it, or a built-in one, and hands the value to the renderer for that kind.
 * Conditional formats call back into Render with the reference they pick. Numbers pass through
 * Decimal, a string of decimal digits, so that rounding works on the digits a reader would see.
 * What no renderer can show ends in AppendGeneral.
 */
#include "numconv/host/format_render.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "numconv/host/values.h"
#include "numfilter/numfilter.h"

namespace numconv {

namespace {

// Conditions naming conditions: a cycle ends here and shows General.
constexpr int kMaxConditionDepth = 8;

// Fifteen digits hide binary noise: 1.005 is stored slightly below itself, but reads as 1.005 here
// and so rounds to 1.01 at two places.
constexpr int kSignificantDigits = 15;
constexpr int kGeneralDigits = 10;

// A non-negative decimal 0.d1 d2 ... dn × 10^point with no trailing zero
// digit; no digits at all is zero.
struct Decimal {
  // 123.4 is digits 1234 with point 3; 0.05 is digit 5 with point -1. The array is not
  // zero-terminated: count alone says where it ends.
  char digits[kSignificantDigits + 1];
  int count = 0;
  int point = 0;
};

void TrimZeros(Decimal& d) {
  while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
  // Gives zero a single form, whatever places it was rounded from.
  if (d.count == 0) d.point = 0;
}

// `magnitude` (finite, not negative) to 15 significant digits.
Decimal ToDecimal(double magnitude) {
  Decimal d;
  if (magnitude == 0) return d;
  char text[40];
  // A precision of 14 counts the digits after the point, which makes 15 with the leading one. Even
  // with a three-digit exponent the text fits the buffer.
  const auto end = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific,
                                 kSignificantDigits - 1).ptr;
  const char* p = text;  // d.dddddddddddddde±XX
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') d.digits[d.count++] = *p;
  int exponent = 0;
  // Skips the 'e' and the sign, since from_chars accepts no plus; the sign is read separately
  // below.
  if (p + 2 < end) std::from_chars(p + 2, end, exponent);
  if (p + 1 < end && p[1] == '-') exponent = -exponent;
  // The text has one digit before its point and Decimal has none: 1.234e+02 gives point 3.
  d.point = exponent + 1;
  TrimZeros(d);
  return d;
}

// Keeps the first `keep` digits, rounding half away from zero.
void KeepDigits(Decimal& d, int64_t keep) {
  if (keep >= d.count) return;
  // A negative count means that the first digit lies beyond the place that decides the rounding,
  // so the value becomes zero. With exactly 0 that digit still decides: 0.006 at two places goes
  // on and becomes 0.01.
  if (keep < 0) {
    d.count = 0;
    d.point = 0;
    return;
  }
  const bool up = d.digits[keep] >= '5';
  d.count = static_cast<int>(keep);
  if (up) {
    // Carries past nines. They turn into zeros, which are not stored, so the count simply ends at
    // the raised digit.
    int i = d.count - 1;
    while (i >= 0 && d.digits[i] == '9') --i;
    // All kept digits were nines: 9.99 cut to two digits becomes digit 1 with point 2, which is
    // 10.
    if (i < 0) {
      d.digits[0] = '1';
      d.count = 1;
      ++d.point;
      return;
    }
    ++d.digits[i];
    d.count = i + 1;
  }
  TrimZeros(d);
}

// Digits before the point plus places after it: 123.456 at two places keeps 3 + 2 digits. For
// 0.004 the point is -2, so none are kept.
void RoundToPlaces(Decimal& d, uint32_t places) { KeepDigits(d, static_cast<int64_t>(d.point) + places); }

// Counts zeros that are not stored: 1200 is digits 12 with point 4 and has four integer digits.
// Likewise 0.05 has two decimal digits.
int64_t IntegerDigitCount(const Decimal& d) { return d.count > 0 && d.point > 0 ? d.point : 0; }
int64_t DecimalDigitCount(const Decimal& d) { return d.count > d.point ? d.count - d.point : 0; }

// Digit `k` places left of the decimal point (0: the ones).
char IntegerDigit(const Decimal& d, int64_t k) {
  // An index outside the stored digits is a zero, either padding on the left or a trimmed one on
  // the right.
  const int64_t i = d.point - 1 - k;
  return i >= 0 && i < d.count ? d.digits[i] : '0';
}

// Digit `j` places right of the decimal point (0: the tenths).
char DecimalDigit(const Decimal& d, int64_t j) {
  const int64_t i = d.point + j;
  return i >= 0 && i < d.count ? d.digits[i] : '0';
}

// `x` (finite, not negative, below 1e18) to a whole number: 15
// significant digits, then half away from zero.
uint64_t RoundWhole(double x) {
  // Going through 15 digits first makes a product such as 2.9999999999999996 count as 3.
  Decimal d = ToDecimal(x);
  KeepDigits(d, d.point);
  uint64_t n = 0;
  for (int64_t k = IntegerDigitCount(d) - 1; k >= 0; --k) n = n * 10 + static_cast<uint64_t>(IntegerDigit(d, k) - '0');
  return n;
}

void AppendInteger(std::string& out, uint64_t value, unsigned minimumDigits) {
  char text[24];
  char* end = std::to_chars(text, text + sizeof text, value).ptr;
  for (auto n = static_cast<unsigned>(end - text); n < minimumDigits; ++n) out += '0';
  out.append(text, end);
}

bool IsFractionCode(uint32_t code) { return code >= kCodeFractionOneDigit && code <= kCodeFractionHundredths; }

bool IsLiteral(const FormatElement& e) {
  return e.type == FormatElement::Type::kChar || e.type == FormatElement::Type::kText;
}

// ---- preparing a definition ----

void PrepareNumber(RenderFormat& f) {
  // Walks the elements once, the region telling which part a placeholder belongs to. RenderNumber
  // walks them again with the same regions, so the two must agree on what moves from one region to
  // the next.
  enum { kInteger, kDecimal, kExponent } region = kInteger;
  NumberShape& s = f.number;
  uint32_t placeholdersFromFirstDigit = 0;
  bool anyDigit = false;
  for (const FormatElement& e : f.elements) {
    if (e.type == FormatElement::Type::kCondition) {
      f.kind = RenderKind::kGeneral;
      return;
    }
    if (e.type != FormatElement::Type::kCode) continue;
    switch (e.code) {
      case kCodeDigit:
      case kCodeOptionalDigit:
        anyDigit = true;
        if (region == kInteger) {
          ++s.integerPlaceholders;
          // Counts from the first forced digit on, optional ones included: "##0" needs one integer
          // digit, "0##" three.
          if (e.code == kCodeDigit || placeholdersFromFirstDigit > 0) ++placeholdersFromFirstDigit;
        } else if (region == kDecimal) {
          ++s.decimalPlaces;
          // The last forced place sets the minimum: ".0#0#" has four places, of which three are
          // shown in any case.
          if (e.code == kCodeDigit) s.decimalMinimum = s.decimalPlaces;
        } else if (e.code == kCodeDigit) {
          ++s.exponentMinimum;
        }
        break;
      case kCodeDecimalPoint:
        if (region == kInteger) {
          region = kDecimal;
          s.decimalPoint = true;
        }
        break;
      case kCodeExponent:
        if (region != kExponent) {
          region = kExponent;
          s.exponent = true;
        }
        break;
      case kCodeThousands:
        // One separator anywhere in the integer part turns on grouping by threes; its position
        // does not matter.
        if (region == kInteger) s.grouping = true;
        break;
      case kCodePercent: ++s.percent; break;
      case kCodeCurrency:
      case kCodeTwentyFourHours: break;
      default:
        // A fraction code settles the whole block and ends the scan. The first three codes limit
        // the denominator to one, two or three digits, the other six fix it; the unused one of the
        // two fields is 0, which is how RenderFraction tells them apart.
        if (IsFractionCode(e.code)) {
          static constexpr uint32_t kMax[] = {9, 99, 999};
          static constexpr uint32_t kFixed[] = {2, 4, 8, 16, 10, 100};
          const uint32_t i = e.code - kCodeFractionOneDigit;
          f.kind = RenderKind::kFraction;
          f.maxDenominator = i < 3 ? kMax[i] : 0;
          f.denominator = i < 3 ? 0 : kFixed[i - 3];
          return;
        }
        f.kind = RenderKind::kGeneral;  // a code numbers do not use
        return;
    }
  }
  s.integerMinimum = placeholdersFromFirstDigit;
  // A point with no places after it shows the decimals the value has: 2.5 stays 2.5 under "0.".
  s.autoDecimals = s.decimalPoint && s.decimalPlaces == 0;
  f.kind = anyDigit ? RenderKind::kNumber : RenderKind::kGeneral;
}

void PrepareDate(RenderFormat& f) {
  bool amPm = false;
  bool wholeDay = false;
  for (const FormatElement& e : f.elements) {
    if (e.type == FormatElement::Type::kCondition) {
      f.kind = RenderKind::kGeneral;
      return;
    }
    if (e.type != FormatElement::Type::kCode) continue;
    if (e.code == kCodeAmPm) amPm = true;
    else if (e.code == kCodeTwentyFourHours) wholeDay = true;
    else if (!((e.code >= kCodeDayTwoDigits && e.code <= kCodeTimeSeparator) || e.code == kCodeWeekdayName)) {
      f.kind = RenderKind::kGeneral;
      return;
    }
  }
  // The twenty-four-hour marker wins over AM/PM for the hour's count, although RenderDate still
  // writes the AM or PM.
  f.twelveHour = amPm && !wholeDay;
  f.kind = RenderKind::kDate;
}

void PrepareDuration(RenderFormat& f) {
  for (const FormatElement& e : f.elements) {
    if (e.type == FormatElement::Type::kCondition) {
      f.kind = RenderKind::kGeneral;
      return;
    }
    if (e.type != FormatElement::Type::kCode) continue;
    const int unit = DurationUnitOf(e.code);
    if (unit >= 0) {
      // Units run from 0 for hours to 2 for seconds, so the largest unit has the lowest number; 3
      // stands for none seen yet.
      if (f.largestUnit == 3 || unit < f.largestUnit) f.largestUnit = static_cast<uint8_t>(unit);
      if (f.smallestUnit == 3 || unit > f.smallestUnit) f.smallestUnit = static_cast<uint8_t>(unit);
    } else if (e.code != kCodeDuration && e.code != kCodeTwentyFourHours && e.code != kCodeTimeSeparator &&
               e.code != kCodeDateSeparator) {
      f.kind = RenderKind::kGeneral;
      return;
    }
  }
  // Without a unit there is nothing to count, and RenderDuration would index its tables with 3.
  f.kind = f.largestUnit == 3 ? RenderKind::kGeneral : RenderKind::kDuration;
}

// ---- rendering ----

void AppendLiteral(std::string& out, const FormatElement& e) { out += e.text; }

void AppendDigitAt(std::string& out, const Decimal& d, int64_t k, bool grouping) {
  out += IntegerDigit(d, k);
  // A comma follows a digit with three, six and so on digits to its right: in 1234567 after the 1
  // and the 4.
  if (grouping && k > 0 && k % 3 == 0) out += ',';
}

void AppendExponent(std::string& out, int64_t exponent, uint32_t minimumDigits) {
  out += 'E';
  if (exponent < 0) out += '-';
  AppendInteger(out, static_cast<uint64_t>(exponent < 0 ? -exponent : exponent), minimumDigits);
}

// With `magnitude` set the minus sign is left out, for a negative section that marks the sign in
// its own way.
void RenderNumber(std::string& out, const RenderFormat& f, double value, bool magnitude) {
  const NumberShape& s = f.number;
  double v = value;
  // Each percent code scales by 100. If that overflows, the unscaled value is shown in General.
  for (uint32_t i = 0; i < s.percent && std::isfinite(v); ++i) v *= 100;
  if (!std::isfinite(v)) {
    AppendGeneral(out, value);
    return;
  }
  Decimal d = ToDecimal(std::fabs(v));
  int64_t exponent = 0;
  if (s.exponent) {
    // The forced integer digits set the width of the mantissa, at least one.
    const int mantissaDigits = s.integerMinimum > 1 ? static_cast<int>(std::min<uint32_t>(s.integerMinimum, 400)) : 1;
    if (d.count > 0) {
      // Splits the value into mantissa and exponent: 12345 under "0.00E00" has point 5, so the
      // exponent is 4, and the mantissa 1.2345 rounds to 1.23, giving 1.23E04.
      exponent = d.point - mantissaDigits;
      d.point = mantissaDigits;
      RoundToPlaces(d, s.decimalPlaces);
      // Rounding can add an integer digit: 9996 at two places goes from 9.996 to 10, which is
      // moved back to 1.00 with exponent 4.
      if (d.count > 0 && d.point > mantissaDigits) {
        exponent += d.point - mantissaDigits;
        d.point = mantissaDigits;
      }
      if (d.count == 0) exponent = 0;
    }
  } else if (!s.autoDecimals) {
    RoundToPlaces(d, s.decimalPlaces);
  }
  // Decided after rounding, so that -0.001 at two places shows 0.00 without a sign. The sign
  // stands before the whole block, leading literals included.
  if (v < 0 && d.count > 0 && !magnitude) out += '-';

  const int64_t integerShown = std::max<int64_t>(IntegerDigitCount(d), s.integerMinimum);
  const int64_t decimalsShown =
      s.autoDecimals ? DecimalDigitCount(d) : std::max<int64_t>(DecimalDigitCount(d), s.decimalMinimum);
  enum { kInteger, kDecimal, kExponent } region = kInteger;
  int64_t integerIndex = 0;
  int64_t decimalIndex = 0;
  for (const FormatElement& e : f.elements) {
    if (IsLiteral(e)) {
      AppendLiteral(out, e);
      continue;
    }
    if (e.type != FormatElement::Type::kCode) continue;
    switch (e.code) {
      case kCodeDigit:
      case kCodeOptionalDigit:
        if (region == kInteger) {
          // The place this placeholder stands for, 0 being the ones. For 12345 under "##0" the
          // first has k = 2 and writes places 4 to 2, "123"; the others add 4 and 5. Places past
          // integerShown write nothing, so zero under "#" is empty.
          const int64_t k = static_cast<int64_t>(s.integerPlaceholders) - 1 - integerIndex;
          // The leftmost placeholder takes every digit the others leave.
          const int64_t from = integerIndex == 0 ? std::max(integerShown - 1, k) : k;
          ++integerIndex;
          for (int64_t pos = from; pos >= k; --pos)
            if (pos < integerShown) AppendDigitAt(out, d, pos, s.grouping);
        } else if (region == kDecimal) {
          // Optional places past the value's last digit stay empty: 1.5 under "0.0##" shows 1.5.
          if (decimalIndex < decimalsShown) out += DecimalDigit(d, decimalIndex);
          ++decimalIndex;
        }
        break;
      case kCodeDecimalPoint:
        if (region != kInteger) break;
        region = kDecimal;
        // No point without decimals: 3 under "0.##" shows 3.
        if (decimalsShown > 0) out += '.';
        if (s.autoDecimals)
          for (int64_t j = 0; j < decimalsShown; ++j) out += DecimalDigit(d, j);
        break;
      case kCodeExponent:
        if (region == kExponent) break;
        region = kExponent;
        // Writes the exponent in full; the placeholders after it only set its width and are
        // skipped above.
        AppendExponent(out, exponent, s.exponentMinimum);
        break;
      case kCodePercent: out += '%'; break;
      case kCodeCurrency: out += '$'; break;
      default: break;
    }
  }
}

// Shows a whole part and a fraction, as in "2 1/4", either with a fixed denominator or with the
// closest one up to a limit.
void RenderFraction(std::string& out, const RenderFormat& f, double value, bool magnitude) {
  const double a = std::fabs(value);
  // Beyond 1e15 a double holds no fraction to show.
  if (!std::isfinite(a) || a >= 1e15) {
    AppendGeneral(out, value);
    return;
  }
  auto whole = static_cast<uint64_t>(a);
  const double part = a - static_cast<double>(whole);
  uint64_t numerator = 0;
  uint64_t denominator = f.denominator;
  if (denominator != 0) {
    // A fixed denominator is not reduced: 0.5 in eighths is 4/8.
    numerator = RoundWhole(part * static_cast<double>(denominator));
  } else {
    // Starts above any possible error, so q = 1 is always taken. Only a strictly smaller error
    // replaces a candidate, which keeps the lowest denominator: 0.5 gives 1/2, not 2/4.
    double best = 2;
    for (uint64_t q = 1; q <= f.maxDenominator; ++q) {
      const uint64_t p = RoundWhole(part * static_cast<double>(q));
      const double error = std::fabs(part - static_cast<double>(p) / static_cast<double>(q));
      if (error < best) {
        best = error;
        numerator = p;
        denominator = q;
        if (error == 0) break;
      }
    }
  }
  // The part rounded up to one: 2.99 with a one-digit denominator finds 1/1 and shows 3.
  if (numerator >= denominator) {
    ++whole;
    numerator = 0;
  }
  if (value < 0 && (whole > 0 || numerator > 0) && !magnitude) out += '-';
  // The whole part is left out before a fraction, so 0.5 shows 1/2, but a value that rounds to
  // zero still shows 0.
  if (whole > 0 || numerator == 0) AppendInteger(out, whole, 1);
  if (numerator == 0) return;
  if (whole > 0) out += ' ';
  AppendInteger(out, numerator, 1);
  out += '/';
  AppendInteger(out, denominator, 1);
}

constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kWeekdayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                         "Friday", "Saturday", "Sunday"};

// Division in C++ rounds toward zero, this one down: -1 second over 86400 is day -1, not 0, which
// keeps the time of day from going negative.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0); }

void RenderDate(std::string& out, const RenderFormat& f, double days, uint32_t dateBase) {
  // About 27,000 years either side of the base: more than any year shown.
  if (!std::isfinite(days) || std::fabs(days) > 1e7) {
    AppendGeneral(out, days);
    return;
  }
  // Rounds to whole seconds before splitting, so that 23:59:59.7 becomes midnight of the next day
  // and not a 60th second.
  const int64_t seconds = std::llround(days * 86400.0);
  const int64_t day = FloorDiv(seconds, 86400);
  const int64_t ofDay = seconds - day * 86400;
  // Day counts start at dateBase, a Julian day number; CivilFromDays counts from 1970.
  const int64_t julianDay = day + static_cast<int64_t>(dateBase);
  int64_t year;
  unsigned month, dayOfMonth;
  CivilFromDays(julianDay - kJulianDay1970, &year, &month, &dayOfMonth);
  if (year < 0 || year > 9999) {
    AppendGeneral(out, days);
    return;
  }
  const auto hour = static_cast<unsigned>(ofDay / 3600);
  const auto minute = static_cast<unsigned>(ofDay / 60 % 60);
  const auto second = static_cast<unsigned>(ofDay % 60);
  // On a twelve-hour clock 0 shows as 12 and 13 as 1. AM or PM is taken from the unconverted hour.
  const unsigned shownHour = f.twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
  const int64_t weekday = julianDay - FloorDiv(julianDay, 7) * 7;  // 0: Monday
  const size_t n = f.elements.size();
  for (size_t i = 0; i < n; ++i) {
    const FormatElement& e = f.elements[i];
    if (IsLiteral(e)) {
      AppendLiteral(out, e);
      continue;
    }
    if (e.type != FormatElement::Type::kCode) continue;
    switch (e.code) {
      case kCodeHours: {
        // "HH" comes as one hours element per letter: one field, two digits.
        unsigned digits = 1;
        while (i + 1 < n && f.elements[i + 1].type == FormatElement::Type::kCode &&
               f.elements[i + 1].code == kCodeHours) {
          ++i;
          digits = 2;
        }
        AppendInteger(out, shownHour, digits);
        break;
      }
      case kCodeDayTwoDigits: AppendInteger(out, dayOfMonth, 2); break;
      case kCodeDay: AppendInteger(out, dayOfMonth, 1); break;
      case kCodeMonthTwoDigits: AppendInteger(out, month, 2); break;
      case kCodeMonth: AppendInteger(out, month, 1); break;
      case kCodeMonthName: out += kMonthNames[month - 1]; break;
      case kCodeMonthAbbreviated: out.append(kMonthNames[month - 1], 3); break;
      case kCodeYearFourDigits: AppendInteger(out, static_cast<uint64_t>(year), 4); break;
      case kCodeYearTwoDigits: AppendInteger(out, static_cast<uint64_t>(year % 100), 2); break;
      case kCodeHoursTwoDigits: AppendInteger(out, shownHour, 2); break;
      case kCodeMinutesTwoDigits: AppendInteger(out, minute, 2); break;
      case kCodeMinutes: AppendInteger(out, minute, 1); break;
      case kCodeSecondsTwoDigits: AppendInteger(out, second, 2); break;
      case kCodeSeconds: AppendInteger(out, second, 1); break;
      case kCodeAmPm: out += hour < 12 ? "AM" : "PM"; break;
      case kCodeDateSeparator: out += '/'; break;
      case kCodeTimeSeparator: out += ':'; break;
      case kCodeWeekdayName: out += kWeekdayNames[weekday]; break;
      default: break;
    }
  }
}

void RenderDuration(std::string& out, const RenderFormat& f, double value) {
  const double seconds = DurationSeconds(value);
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12) {
    // General shows the seconds here, not the value as it was passed.
    AppendGeneral(out, seconds);
    return;
  }
  const auto total = static_cast<uint64_t>(std::llround(std::fabs(seconds)));
  static constexpr uint64_t kUnitSeconds[] = {3600, 60, 1};
  static constexpr uint64_t kUnitWrap[] = {24, 60, 60};
  // No sign when the smallest unit shown counts zero: -30 seconds under "h:mm" is 0:00.
  if (seconds < 0 && total / kUnitSeconds[f.smallestUnit] > 0) out += '-';
  for (const FormatElement& e : f.elements) {
    if (IsLiteral(e)) {
      AppendLiteral(out, e);
      continue;
    }
    if (e.type != FormatElement::Type::kCode) continue;
    const int unit = DurationUnitOf(e.code);
    if (unit >= 0) {
      uint64_t count = total / kUnitSeconds[unit];
      // The largest unit keeps its full count and smaller ones wrap: 5400 seconds is 90 in minutes
      // alone, but 1 and 30 with hours. What is below the smallest unit is cut off, not rounded.
      if (unit != f.largestUnit) count %= kUnitWrap[unit];
      const bool twoDigits =
          e.code == kCodeHoursTwoDigits || e.code == kCodeMinutesTwoDigits || e.code == kCodeSecondsTwoDigits;
      AppendInteger(out, count, twoDigits ? 2 : 1);
    } else if (e.code == kCodeTimeSeparator) {
      out += ':';
    } else if (e.code == kCodeDateSeparator) {
      out += '/';
    }
  }
}

// NaN fails each comparison with a value and matches the default alone.
bool ComparisonHolds(const FormatElement& e, double value) {
  const double x = e.value;
  switch (e.comparison) {
    case kCompareBelow: return value < x;
    case kCompareAtMost: return value <= x;
    case kCompareEqual: return value == x;
    case kCompareAbove: return value > x;
    case kCompareAtLeast: return value >= x;
    case kCompareDefault: return true;
  }
  return false;
}

void Render(std::string& out, const FormatTable& table, uint32_t ref, CellKind kind, double value, uint32_t dateBase,
            bool magnitude, int depth);

void RenderConditional(std::string& out, const FormatTable& table, uint32_t ref, const RenderFormat& f,
                       CellKind kind, double value, uint32_t dateBase, bool magnitude, int depth) {
  // The first condition that holds decides, so their order in the definition matters.
  for (const FormatElement& e : f.elements) {
    if (e.type != FormatElement::Type::kCondition || !ComparisonHolds(e, value)) continue;
    // A "below zero" condition that leads to this format's own negative section: that block shows
    // the sign itself, with parentheses for instance, so the value goes on as a magnitude. The
    // setting also holds for formats further down.
    const bool negativeSection =
        e.comparison == kCompareBelow && e.value == 0 && e.target == (ref | kFlagNegativeSection);
    Render(out, table, e.target, kind, value, dateBase, magnitude || negativeSection, depth + 1);
    return;
  }
  AppendGeneral(out, value);
}

void Render(std::string& out, const FormatTable& table, uint32_t ref, CellKind kind, double value, uint32_t dateBase,
            bool magnitude, int depth) {
  const RenderFormat* f = FindFormat(table, ref);
  // A fraction reference whose block shows no fraction: the number format
  // it was made from.
  if ((f == nullptr || f->kind == RenderKind::kGeneral) && (ref & kFlagFractionVariant) != 0) {
    // If the plain format is not filed either, the reference keeps what it had: General, or
    // nothing.
    if (const RenderFormat* plain = FindFormat(table, ref & ~kFlagFractionVariant)) f = plain;
  }
  if (f == nullptr) {
    // The default date and duration texts are for a cell whose own reference is unknown. At a
    // greater depth a condition named a missing format, and the value shows in General. The lookup
    // cannot give null, as the defaults hold kNoDateFormat.
    if (kind == CellKind::kDate && depth == 0) {
      RenderDate(out, *FindFormat(table, kNoDateFormat), value, dateBase);
    } else if (kind == CellKind::kDuration && depth == 0) {
      AppendDuration(out, value);
    } else {
      AppendGeneral(out, value);
    }
    return;
  }
  switch (f->kind) {
    case RenderKind::kNumber: RenderNumber(out, *f, value, magnitude); return;
    case RenderKind::kFraction: RenderFraction(out, *f, value, magnitude); return;
    case RenderKind::kDate: RenderDate(out, *f, value, dateBase); return;
    case RenderKind::kDuration: RenderDuration(out, *f, value); return;
    case RenderKind::kConditional:
      if (depth < kMaxConditionDepth) {
        RenderConditional(out, table, ref, *f, kind, value, dateBase, magnitude, depth);
        return;
      }
      break;
    case RenderKind::kGeneral: break;
  }
  AppendGeneral(out, value);
}

FormatDefinition DefaultDefinition(uint32_t ref, std::initializer_list<uint32_t> codes) {
  FormatDefinition d;
  d.ref = ref;
  for (uint32_t code : codes) {
    FormatElement e;
    if (code == ' ') {
      e.type = FormatElement::Type::kChar;
      e.code = code;
      e.text = " ";
    } else {
      e.code = code;
    }
    d.elements.push_back(e);
  }
  d.kind = ClassifyFormat(d.elements);
  return d;
}

// The four fixed formats every document's cells may name.
const FormatTable& DefaultFormats() {
  // Built once, on first use. AddFormat and what it calls must not use FindFormat, which would
  // enter this initialization again.
  static const FormatTable table = [] {
    FormatTable t;
    FormatDefinition number;
    number.ref = kNoNumberFormat;
    // From 1e11 up the scientific format applies, below it the grouped one: 1234 shows 1,234 and
    // 123456789012 shows 1.23457E11.
    for (auto [comparison, target] : {std::pair{kCompareAtLeast, kDefaultScientificFormat},
                                      std::pair{kCompareBelow, kDefaultGroupedFormat}}) {
      FormatElement e;
      e.type = FormatElement::Type::kCondition;
      e.comparison = static_cast<int32_t>(comparison);
      e.target = target;
      e.hasValue = true;
      e.valueKind = 4;
      e.value = 1e11;
      number.elements.push_back(e);
    }
    number.kind = ClassifyFormat(number.elements);
    AddFormat(t, number);
    // In pattern notation this is 0.00000E00, and the two below are #,##0 and M/d/yy h:mm a.
    AddFormat(t, DefaultDefinition(kDefaultScientificFormat, {256, 259, 256, 256, 256, 256, 256, 267, 256, 256}));
    AddFormat(t, DefaultDefinition(kDefaultGroupedFormat, {257, 266, 257, 257, 256}));
    AddFormat(t, DefaultDefinition(kNoDateFormat, {292, 304, 290, 304, 296, ' ', 298, 305, 299, ' ', 303}));
    return t;
  }();
  return table;
}

}  // namespace

// The numbers index the unit tables in RenderDuration and are compared by size in PrepareDuration,
// so hours, minutes, seconds must keep this order. -1 is no unit.
int DurationUnitOf(uint32_t code) {
  switch (code) {
    case kCodeHoursTwoDigits:
    case kCodeHours: return 0;
    case kCodeMinutesTwoDigits:
    case kCodeMinutes: return 1;
    case kCodeSecondsTwoDigits:
    case kCodeSeconds: return 2;
  }
  return -1;
}

RenderFormat PrepareFormat(const FormatDefinition& format) {
  RenderFormat f;
  f.elements = format.elements;
  // The kind is worked out from the elements again; the one stored in the definition is not
  // consulted.
  switch (ClassifyFormat(format.elements)) {
    case FormatKind::kNumber: PrepareNumber(f); break;
    case FormatKind::kDate: PrepareDate(f); break;
    case FormatKind::kDuration: PrepareDuration(f); break;
    case FormatKind::kConditional: f.kind = RenderKind::kConditional; break;
  }
  return f;
}

void AddFormat(FormatTable& table, const FormatDefinition& format) {
  // A later definition with the same reference replaces the earlier one.
  table.byRef[format.ref] = PrepareFormat(format);
}

const RenderFormat* FindFormat(const FormatTable& table, uint32_t ref) {
  auto it = table.byRef.find(ref);
  // The document's own definition goes before a built-in one with the same reference. The pointer
  // leads into the table and is good only while that entry lives.
  if (it != table.byRef.end()) return &it->second;
  const FormatTable& defaults = DefaultFormats();
  if (&table == &defaults) return nullptr;
  auto d = defaults.byRef.find(ref);
  return d != defaults.byRef.end() ? &d->second : nullptr;
}

void AppendDisplay(std::string& out, const FormatTable& table, uint32_t ref, CellKind kind, double value,
                   uint32_t dateBase) {
  Render(out, table, ref, kind, value, dateBase, false, 0);
}

void AppendGeneral(std::string& out, double value) {
  if (!std::isfinite(value)) {
    AppendNumber(out, value);
    return;
  }
  Decimal d = ToDecimal(std::fabs(value));
  KeepDigits(d, kGeneralDigits);
  // Tested after rounding and before the sign, so negative zero shows a plain 0.
  if (d.count == 0) {
    out += '0';
    return;
  }
  if (value < 0) out += '-';
  // 1e-5 <= |value| <= 1e10 in plain digits.
  const bool plain = d.point >= -4 && (d.point <= 10 || (d.point == 11 && d.count == 1));
  // 0.00001 is digit 1 with point -4 and still plain; 0.000001 becomes 1E-06. At the top,
  // 12345678901 is cut to ten digits and shows 1.23456789E+10.
  if (plain) {
    const int64_t integers = IntegerDigitCount(d);
    if (integers == 0) out += '0';
    for (int64_t k = integers - 1; k >= 0; --k) out += IntegerDigit(d, k);
    const int64_t decimals = DecimalDigitCount(d);
    if (decimals > 0) out += '.';
    for (int64_t j = 0; j < decimals; ++j) out += DecimalDigit(d, j);
    return;
  }
  out += d.digits[0];
  if (d.count > 1) {
    out += '.';
    out.append(d.digits + 1, static_cast<size_t>(d.count - 1));
  }
  const int exponent = d.point - 1;
  // General writes a plus too and at least two exponent digits, unlike AppendExponent, which
  // follows the format.
  out += exponent < 0 ? "E-" : "E+";
  AppendInteger(out, static_cast<uint64_t>(exponent < 0 ? -exponent : exponent), 2);
}

}  // namespace numconv
