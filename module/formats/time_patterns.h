#ifndef NUMFILTER_MODULE_FORMATS_TIME_PATTERNS_H
#define NUMFILTER_MODULE_FORMATS_TIME_PATTERNS_H

// Date-time patterns (the letters M, d, y, h, m, s, a, E) and duration
// patterns (runs of h, m and s) in UTF-16 units, as host format blocks, for
// any module's FilterProc.

#include <cstddef>
#include <cstdint>

#include "module/formats/format_elements.h"

namespace time_patterns {

constexpr uint16_t kApostrophe = 0x27;
constexpr uint16_t kSpace = 0x20;

// Length of the run of `text[i]` that starts at i.
inline size_t RunLength(const uint16_t* text, size_t length, size_t i) {
  size_t j = i + 1;
  while (j < length && text[j] == text[i]) ++j;
  return j - i;
}

// The code for a letter that takes one or, when it repeats, two positions.
template <typename Proc>
size_t EmitPairable(Proc* proc, const uint16_t* text, size_t length, size_t i, uint16_t code) {
  SOEmitCode(proc, code);
  return i + 1 < length && text[i + 1] == text[i] ? 2 : 1;
}

// One run of h, m or s in a duration pattern: two letters give the
// two-digit element; three give `threeCode` and the letter itself; any
// other length gives `otherCode`.
template <typename Proc>
void EmitDurationRun(Proc* proc, uint16_t letter, size_t run, uint16_t twoCode, uint16_t threeCode,
                     uint16_t otherCode) {
  if (run == 2) {
    SOEmitCode(proc, twoCode);
  } else if (run == 3) {
    SOEmitCode(proc, threeCode);
    SOEmitChar(proc, letter);
  } else {
    SOEmitCode(proc, otherCode);
  }
}

}  // namespace time_patterns

// One block `ref`; every character of the pattern is an element, a literal
// or part of a quoted text run. The block ends with the 24-hour marker
// unless the pattern has an AM/PM marker.
template <typename Proc>
void EmitDateTimePattern(Proc* proc, StyleRef ref, const uint16_t* text, size_t length) {
  using namespace time_patterns;
  bool amPmSeen = false;
  format_blocks::Open(proc, ref);
  size_t i = 0;
  while (i < length) {
    const uint16_t c = text[i];
    size_t used = 1;
    switch (c) {
      case kApostrophe: {
        if (i + 1 == length) break;
        // Quoted text runs to the next apostrophe or to the end; two in a
        // row give an empty run, never an apostrophe.
        size_t close = i + 1;
        while (close < length && text[close] != kApostrophe) ++close;
        SOEmitText(proc, text + i + 1, static_cast<uint32_t>(close - i - 1), kCharSetUtf16);
        used = (close < length ? close + 1 : length) - i;
        break;
      }
      case '/': SOEmitCode(proc, kCodeDateSeparator); break;
      case ':': SOEmitCode(proc, kCodeTimeSeparator); break;
      case 'E':
        if (RunLength(text, length, i) >= 4) {
          SOEmitCode(proc, kCodeWeekdayName);
          used = 4;
        } else {
          SOEmitChar(proc, c);
        }
        break;
      case 'H':
      case 'h': SOEmitCode(proc, kCodeHours); break;
      case 'M': {
        used = RunLength(text, length, i);
        const uint16_t code = used == 2   ? kCodeMonthTwoDigits
                              : used == 3 ? kCodeMonthAbbreviated
                              : used == 4 ? kCodeMonthName
                                          : kCodeMonth;
        SOEmitCode(proc, code);
        break;
      }
      case 'a':
        SOEmitCode(proc, kCodeAmPm);
        amPmSeen = true;
        break;
      case 'd':
        if (i + 1 < length && text[i + 1] == 'd') {
          SOEmitCode(proc, kCodeDayTwoDigits);
          used = 2;
        } else {
          SOEmitCode(proc, kCodeDay);
        }
        break;
      case 'm': used = EmitPairable(proc, text, length, i, kCodeMinutesTwoDigits); break;
      case 's': used = EmitPairable(proc, text, length, i, kCodeSecondsTwoDigits); break;
      case 'y':
        used = RunLength(text, length, i);
        SOEmitCode(proc, used == 2 ? kCodeYearTwoDigits : kCodeYearFourDigits);
        break;
      default: SOEmitChar(proc, c); break;
    }
    i += used;
  }
  if (!amPmSeen) SOEmitCode(proc, kCodeTwentyFourHours);
  format_blocks::Close(proc);
}

// One block `ref`: the duration marker, the pattern's runs of h, m and s
// with spaces and colons between them (anything else is dropped), and the
// 24-hour marker.
template <typename Proc>
void EmitDurationPattern(Proc* proc, StyleRef ref, const uint16_t* text, size_t length) {
  using namespace time_patterns;
  format_blocks::Open(proc, ref);
  SOEmitCode(proc, kCodeDuration);
  size_t i = 0;
  while (i < length) {
    const uint16_t c = text[i];
    size_t used = 1;
    switch (c) {
      case kSpace: SOEmitChar(proc, kSpace); break;
      case ':': SOEmitCode(proc, kCodeTimeSeparator); break;
      case 'h':
        used = RunLength(text, length, i);
        EmitDurationRun(proc, c, used, kCodeHoursTwoDigits, kCodeHours, kCodeHours);
        break;
      case 'm':
        used = RunLength(text, length, i);
        EmitDurationRun(proc, c, used, kCodeMinutesTwoDigits, kCodeMinutesTwoDigits, kCodeMinutes);
        break;
      case 's':
        used = RunLength(text, length, i);
        EmitDurationRun(proc, c, used, kCodeSecondsTwoDigits, kCodeSecondsTwoDigits, kCodeSeconds);
        break;
      default: break;
    }
    i += used;
  }
  SOEmitCode(proc, kCodeTwentyFourHours);
  format_blocks::Close(proc);
}

#endif
