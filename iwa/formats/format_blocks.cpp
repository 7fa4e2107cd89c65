#include "iwa/formats/format_blocks.h"

#include <string_view>

#include "iwa/frame/filter_proc.h"
#include "module/host/output_calls.h"

namespace {

// The 23 bits of a reference's number: the table (from 1) above the list
// bit and a 12-bit key.
constexpr uint32_t kKeyBits = 12;
constexpr uint32_t kMaxKey = (1u << kKeyBits) - 1;
constexpr uint32_t kMaxTable = (1u << (23 - kKeyBits - 1)) - 2;
// More decimals than any format shows.
constexpr int32_t kMaxDecimals = 30;

bool IsNumberKind(uint32_t type) {
  return type == kFormatNumber || type == kFormatCurrency || type == kFormatPercent || type == kFormatScientific;
}

bool AutomaticDecimals(const FormatRecord& f) { return f.decimals == kAutomaticDecimals; }

int32_t Decimals(const FormatRecord& f) { return f.decimals < 0 || AutomaticDecimals(f) ? 0 : f.decimals; }

// The decimals: a point and as many digits as the format shows; a point
// alone when the format shows as many as the value has.
void DecimalPart(FilterProc* proc, const FormatRecord& f) {
  if (Decimals(f) > 0 || AutomaticDecimals(f)) SOEmitCode(proc, kCodeDecimalPoint);
  for (int32_t i = 0; i < Decimals(f); ++i) SOEmitCode(proc, kCodeDigit);
}

void Code(FilterProc* proc, uint16_t code) { SOEmitCode(proc, code); }

// The currency sign before the digits: the host's own sign for dollars,
// the character for the euro, pound and yen, the code's letters and a
// space for any other.
void CurrencySign(FilterProc* proc, std::string_view currency) {
  if (currency == "USD") return Code(proc, kCodeCurrency);
  if (currency == "EUR") return SOEmitChar(proc, 0x20AC);
  if (currency == "GBP") return SOEmitChar(proc, 0x00A3);
  if (currency == "JPY") return SOEmitChar(proc, 0x00A5);
  for (char c : currency) SOEmitChar(proc, static_cast<uint8_t>(c));
  if (!currency.empty()) SOEmitChar(proc, ' ');
}

// "#,##0" and the decimals: the separator shows only when the format
// groups thousands.
void Digits(FilterProc* proc, const FormatRecord& f) {
  Code(proc, kCodeOptionalDigit);
  if (f.thousands) Code(proc, kCodeThousands);
  Code(proc, kCodeOptionalDigit);
  Code(proc, kCodeOptionalDigit);
  Code(proc, kCodeDigit);
  DecimalPart(proc, f);
}

size_t RunLength(std::string_view text, size_t i) {
  size_t j = i + 1;
  while (j < text.size() && text[j] == text[i]) ++j;
  return j - i;
}

// A date-time pattern; the block ends with the 24-hour marker unless the
// pattern has an AM/PM marker. Quoted runs are texts; other characters
// are literals (the patterns are ASCII).
void DatePattern(FilterProc* proc, std::string_view text) {
  bool amPm = false;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    size_t used = 1;
    switch (c) {
      case '\'': {
        size_t close = i + 1;
        while (close < text.size() && text[close] != '\'') ++close;
        for (size_t k = i + 1; k < close; ++k) {
          const uint16_t unit = static_cast<uint8_t>(text[k]);
          SOEmitText(proc, &unit, 1, kCharSetUtf16);
        }
        used = (close < text.size() ? close + 1 : text.size()) - i;
        break;
      }
      case '/': Code(proc, kCodeDateSeparator); break;
      case ':': Code(proc, kCodeTimeSeparator); break;
      case 'E':
        if (RunLength(text, i) >= 4) {
          Code(proc, kCodeWeekdayName);
          used = 4;
        } else {
          SOEmitChar(proc, 'E');
        }
        break;
      case 'H':
      case 'h': Code(proc, kCodeHours); break;
      case 'M':
        used = RunLength(text, i);
        Code(proc, used == 2 ? kCodeMonthTwoDigits : used == 3 ? kCodeMonthAbbreviated
                                                 : used == 4 ? kCodeMonthName
                                                             : kCodeMonth);
        break;
      case 'a':
        Code(proc, kCodeAmPm);
        amPm = true;
        break;
      case 'd':
        used = RunLength(text, i) >= 2 ? 2 : 1;
        Code(proc, used == 2 ? kCodeDayTwoDigits : kCodeDay);
        break;
      case 'm':
      case 's':
        Code(proc, c == 'm' ? kCodeMinutesTwoDigits : kCodeSecondsTwoDigits);
        used = RunLength(text, i) >= 2 ? 2 : 1;
        break;
      case 'y':
        used = RunLength(text, i);
        Code(proc, used == 2 ? kCodeYearTwoDigits : kCodeYearFourDigits);
        break;
      default: SOEmitChar(proc, static_cast<uint8_t>(c)); break;
    }
    i += used;
  }
  if (!amPm) Code(proc, kCodeTwentyFourHours);
}

// Hours, minutes and seconds of a compact duration ("h:mm:ss"): the
// largest unit shown as it comes, the others with two digits. Weeks, days
// and milliseconds have no element in a duration block.
constexpr uint32_t kUnitHour = 4, kUnitSecond = 16;

bool IsCompactClock(const FormatRecord& f) {
  return f.durationStyle == 0 && f.largestUnit >= kUnitHour && f.smallestUnit <= kUnitSecond &&
         f.largestUnit <= f.smallestUnit && (f.largestUnit & (f.largestUnit - 1)) == 0 &&
         (f.smallestUnit & (f.smallestUnit - 1)) == 0;
}

void DurationClock(FilterProc* proc, const FormatRecord& f) {
  Code(proc, kCodeDuration);
  static const uint16_t kOne[] = {kCodeHours, kCodeMinutes, kCodeSeconds};
  static const uint16_t kTwo[] = {kCodeHoursTwoDigits, kCodeMinutesTwoDigits, kCodeSecondsTwoDigits};
  int i = 0;
  for (uint32_t unit = kUnitHour; unit <= kUnitSecond; unit <<= 1, ++i) {
    if (unit < f.largestUnit || unit > f.smallestUnit) continue;
    if (unit != f.largestUnit) Code(proc, kCodeTimeSeparator);
    Code(proc, unit == f.largestUnit ? kOne[i] : kTwo[i]);
  }
  Code(proc, kCodeTwentyFourHours);
}

}  // namespace

StyleRef FormatBlockRef(const FormatPlace& place, const FormatRecord& format) {
  if (place.key > kMaxKey || place.table >= kMaxTable) return 0;
  const uint32_t number = ((place.table + 1) << (kKeyBits + 1)) | (place.newList ? 1u << kKeyBits : 0) | place.key;
  if (IsNumberKind(format.type) && (format.decimals <= kMaxDecimals || format.decimals == kAutomaticDecimals))
    return kKindNumberFormat | number;
  if (format.type == kFormatDate && !format.dateTime.empty()) return kKindDateFormat | number;
  if (format.type == kFormatDuration && IsCompactClock(format)) return kKindDurationFormat | number;
  return 0;
}

void EmitFormatBlock(FilterProc* proc, StyleRef ref, const FormatRecord& f) {
  SOOpenBlock(proc, kBlockFormat, ref, nullptr);
  switch (f.type) {
    case kFormatCurrency:
      CurrencySign(proc, f.currency);
      Digits(proc, f);
      break;
    case kFormatPercent:
      Digits(proc, f);
      Code(proc, kCodePercent);
      break;
    case kFormatScientific:
      Code(proc, kCodeDigit);
      DecimalPart(proc, f);
      Code(proc, kCodeExponent);
      Code(proc, kCodeDigit);
      Code(proc, kCodeDigit);
      break;
    case kFormatDate: DatePattern(proc, f.dateTime); break;
    case kFormatDuration: DurationClock(proc, f); break;
    default: Digits(proc, f); break;
  }
  SOCloseBlock(proc, kBlockFormat);
}
