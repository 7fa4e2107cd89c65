// Date-time and duration patterns (sf:fmt) as host format blocks.

#include <cstddef>
#include <cstdint>

#include "filter/formats/format_codes.h"
#include "filter/formats/format_emit.h"
#include "filter/host/output_routines.h"

namespace {

const uint16_t kApostrophe = 0x27;
const uint16_t kSpace = 0x20;

// Length of the run of `text[i]` that starts at i.
size_t RunLength(const uint16_t* text, size_t length, size_t i) {
  size_t j = i + 1;
  while (j < length && text[j] == text[i]) ++j;
  return j - i;
}

// The code for a letter that takes one or, when it repeats, two positions.
size_t EmitPairable(FilterProc* proc, const uint16_t* text, size_t length, size_t i, uint16_t code) {
  SOEmitCode(proc, code);
  return i + 1 < length && text[i + 1] == text[i] ? 2 : 1;
}

}  // namespace

// One block `ref`; every character of the pattern is an element, a literal
// or part of a quoted text run. The block ends with the 24-hour marker
// unless the pattern has an AM/PM marker.
void EmitDateTimeFormat(FilterProc* proc, StyleRef ref, const tern::WString& pattern) {
  const uint16_t* text = pattern.data();
  const size_t length = pattern.length();
  bool amPmSeen = false;
  OpenFormatBlock(proc, ref);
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
      case '/':
        SOEmitCode(proc, kCodeDateSeparator);
        break;
      case ':':
        SOEmitCode(proc, kCodeTimeSeparator);
        break;
      case 'E':
        if (RunLength(text, length, i) >= 4) {
          SOEmitCode(proc, kCodeWeekdayName);
          used = 4;
        } else {
          SOEmitChar(proc, c);
        }
        break;
      case 'H':
      case 'h':
        SOEmitCode(proc, kCodeHours);
        break;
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
      case 'm':
        used = EmitPairable(proc, text, length, i, kCodeMinutesTwoDigits);
        break;
      case 's':
        used = EmitPairable(proc, text, length, i, kCodeSecondsTwoDigits);
        break;
      case 'y':
        used = RunLength(text, length, i);
        SOEmitCode(proc, used == 2 ? kCodeYearTwoDigits : kCodeYearFourDigits);
        break;
      default:
        SOEmitChar(proc, c);
        break;
    }
    i += used;
  }
  if (!amPmSeen) SOEmitCode(proc, kCodeTwentyFourHours);
  CloseFormatBlock(proc);
}

namespace {

// One run of h, m or s in a duration pattern: two letters give the
// two-digit element; three give `threeCode` and the letter itself; any
// other length gives `otherCode`.
void EmitDurationRun(FilterProc* proc, uint16_t letter, size_t run, uint16_t twoCode, uint16_t threeCode,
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

}  // namespace

// One block `ref`: the duration marker, the pattern's runs of h, m and s
// with spaces and colons between them (anything else is dropped), and the
// 24-hour marker.
void EmitDurationFormat(FilterProc* proc, StyleRef ref, const tern::WString& pattern) {
  const uint16_t* text = pattern.data();
  const size_t length = pattern.length();
  OpenFormatBlock(proc, ref);
  SOEmitCode(proc, kCodeDuration);
  size_t i = 0;
  while (i < length) {
    const uint16_t c = text[i];
    size_t used = 1;
    switch (c) {
      case kSpace:
        SOEmitChar(proc, kSpace);
        break;
      case ':':
        SOEmitCode(proc, kCodeTimeSeparator);
        break;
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
      default:
        break;
    }
    i += used;
  }
  SOEmitCode(proc, kCodeTwentyFourHours);
  CloseFormatBlock(proc);
}
