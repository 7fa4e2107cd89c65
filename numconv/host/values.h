#ifndef NUMCONV_HOST_VALUES_H
#define NUMCONV_HOST_VALUES_H

// Value cells as text. The filter passes every value as a double: numbers
// as they are, date-times as days from the section's date base, durations
// as seconds / 86400 - 36891. These turn them back into what a reader
// expects to see.

#include <cstdint>
#include <string>

namespace numconv {

enum : uint32_t {
  kDateBase2001 = 2451911,  // Julian day of 1 January 2001
};

// Days added to a duration value before it is turned back into seconds.
inline constexpr double kDurationOffsetDays = 36891.0;

// Shortest text that reads back to the same double ("3.5", "1e+11",
// "-872.4"); -0 is written as 0, and values that are not finite as
// "Infinity", "-Infinity" and "NaN".
void AppendNumber(std::string& out, double value);

// ISO 8601 local date-time: "2010-05-30" at midnight, "2010-05-30T14:05:00"
// otherwise, with ".250" when milliseconds remain. A value outside the
// years 0 to 9999 falls back to AppendNumber of the days.
void AppendDate(std::string& out, double days, uint32_t dateBase);

// Seconds of a duration value: (value + 36891) * 86400, to the millisecond
// (the day-based value carries a rounding error of about a microsecond).
double DurationSeconds(double value);

// "[-]h:mm:ss", with ".250" when milliseconds remain; hours are not
// limited to a day. Values beyond a trillion seconds fall back to
// AppendNumber of the seconds.
void AppendDuration(std::string& out, double value);

// A date-time value as a calendar day and the milliseconds into it.
struct DateParts {
  int64_t year;
  unsigned month;
  unsigned day;
  int64_t millisOfDay;
};

// False for a value that is not finite or lies about 27,000 years or more
// from the base (then no calendar day is worked out).
bool SplitDate(double days, uint32_t dateBase, DateParts* parts);

// Proleptic Gregorian date of a count of days from 1970-01-01.
void CivilFromDays(int64_t z, int64_t* year, unsigned* month, unsigned* day);

// Julian day number of 1 January 1970.
inline constexpr int64_t kJulianDay1970 = 2440588;

// Appends UTF-16 units as UTF-8; a lone surrogate becomes U+FFFD.
void AppendUtf8(std::string& out, const uint16_t* units, size_t count);

}  // namespace numconv

#endif
