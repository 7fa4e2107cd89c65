/*
 * Turns the doubles of value cells back into text, and UTF-16 into UTF-8. Dates and durations are
 * first rounded to whole milliseconds and then split with integer arithmetic, so a rounding error
 * in the double cannot show up as a second of 59 or 60. What cannot be shown as a date or duration
 * is written as a plain number.
 */
#include "numconv/host/values.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "numconv/host/utf8.h"

namespace numconv {

namespace {

constexpr int64_t kMillisPerDay = 86400000;

void AppendFraction(std::string& out, int64_t millis) {
  // Expects 0 to 999; the zeros in front matter, as 5 is written ".005".
  if (millis == 0) return;
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, ".%03d", static_cast<int>(millis));
  out += buffer;
}

}  // namespace

void CivilFromDays(int64_t z, int64_t* year, unsigned* month, unsigned* day) {
  // Counts days from 1 March of year 0, so that a leap day ends its year, in eras of 400 years or
  // 146097 days. Day 0 becomes 719468: era 4, day 135080 of it, year 369, day 306 from March,
  // hence 1 January 1970.
  z += 719468;
  // Division truncates toward zero; the shift makes it round down for days before the first era.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int64_t>(yoe) + era * 400 + (*month <= 2 ? 1 : 0);
}

void AppendNumber(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-Infinity" : "Infinity";
    return;
  }
  // Negative zero compares equal to 0 and is replaced by the positive one.
  if (value == 0) value = 0;  // no "-0"
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

bool SplitDate(double days, uint32_t dateBase, DateParts* parts) {
  // About 27,000 years either side: enough for every year 0 to 9999 from
  // any base, small enough that the millisecond count stays exact.
  if (!std::isfinite(days) || std::fabs(days) > 1e7) return false;
  const int64_t millis = std::llround(days * static_cast<double>(kMillisPerDay));
  int64_t dayCount = millis / kMillisPerDay;
  int64_t ofDay = millis % kMillisPerDay;
  // The remainder takes the sign of the dividend: -0.25 days gives -21600000 ms, which becomes
  // 18:00 on the day before.
  if (ofDay < 0) {
    ofDay += kMillisPerDay;
    --dayCount;
  }
  CivilFromDays(dayCount + static_cast<int64_t>(dateBase) - kJulianDay1970, &parts->year, &parts->month, &parts->day);
  parts->millisOfDay = ofDay;
  return true;
}

void AppendDate(std::string& out, double days, uint32_t dateBase) {
  DateParts d;
  if (!SplitDate(days, dateBase, &d) || d.year < 0 || d.year > 9999) {
    AppendNumber(out, days);
    return;
  }
  const int64_t ofDay = d.millisOfDay;
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(d.year), d.month, d.day);
  out += buffer;
  if (ofDay == 0) return;
  const int64_t seconds = ofDay / 1000;
  std::snprintf(buffer, sizeof buffer, "T%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  out += buffer;
  AppendFraction(out, ofDay % 1000);
}

double DurationSeconds(double value) {
  const double seconds = (value + kDurationOffsetDays) * 86400.0;
  // The same bound as in AppendDuration, which writes such values as numbers.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12) return seconds;
  return std::round(seconds * 1000.0) / 1000.0;
}

void AppendDuration(std::string& out, double value) {
  const double seconds = DurationSeconds(value);
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12) {
    AppendNumber(out, seconds);
    return;
  }
  int64_t millis = std::llround(seconds * 1000.0);
  // The sign comes off before the split, so that no part is negative: -90 seconds gives
  // "-0:01:30". A value that rounds to zero gets no sign.
  if (millis < 0) {
    out += '-';
    millis = -millis;
  }
  const int64_t whole = millis / 1000;
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%lld:%02d:%02d", static_cast<long long>(whole / 3600),
                static_cast<int>(whole / 60 % 60), static_cast<int>(whole % 60));
  out += buffer;
  AppendFraction(out, millis % 1000);
}

void AppendUtf8(std::string& out, const uint16_t* units, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDFFF) {
      // The bound on i + 1 keeps a high surrogate at the end of the text from reading past it.
      if (c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
        ++i;
      } else {
        c = 0xFFFD;
      }
    }
    AppendCodePoint(out, c);
  }
}

}  // namespace numconv
