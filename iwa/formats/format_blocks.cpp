#include "iwa/formats/format_blocks.h"

#include <string>
#include <string_view>
#include <vector>

#include "iwa/frame/filter_proc.h"
#include "iwa/host/utf16.h"
#include "module/formats/number_pattern.h"
#include "module/formats/time_patterns.h"

namespace {

// The 23 bits of a reference's number: the table (from 1) above the list
// bit and a 12-bit key.
constexpr uint32_t kKeyBits = 12;
constexpr uint32_t kMaxKey = (1u << kKeyBits) - 1;
constexpr uint32_t kMaxTable = (1u << (23 - kKeyBits - 1)) - 2;
// More decimals than any format shows.
constexpr int32_t kMaxDecimals = 30;
// Longer than any custom format the application makes.
constexpr size_t kMaxCustomLength = 255;

// Duration units by bit: week 1, day 2, hour 4, minute 8, second 16, millisecond 32.
constexpr uint32_t kUnitWeek = 1, kUnitHour = 4, kUnitSecond = 16, kUnitMillisecond = 32;

enum class Spelling { kNone, kNumber, kDate, kDuration };

bool AutomaticDecimals(const FormatRecord& f) { return f.decimals == kAutomaticDecimals; }

int32_t CurrencyCodeOf(std::string_view currency) {
  if (currency == "USD") return kCurrencyUsd;
  if (currency == "EUR") return kCurrencyEur;
  if (currency == "GBP") return kCurrencyGbp;
  if (currency == "JPY") return kCurrencyJpy;
  return kCurrencyNone;
}

// A currency the host has no sign for is spelled by its letters.
bool SpelledByLetters(std::string_view currency) {
  for (char c : currency)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

// Characters the number-format walk reads as more than themselves.
bool IsPatternSpecial(char c) {
  switch (c) {
    case '#': case '0': case '.': case '%': case ',': case 'E': case ';': return true;
    default: return false;
  }
}

// A custom number format the walk reads as the application shows it: a
// digit placeholder before any ';', quoted texts that hold no character
// the walk would take for an element (the walk drops the quotes and reads
// what they held), and "E" only as an exponent.
bool CustomNumberSpellable(std::string_view s) {
  if (s.empty() || s.size() > kMaxCustomLength) return false;
  bool quoted = false;
  bool digit = false;
  bool firstSection = true;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\'') {
      quoted = !quoted;
      continue;
    }
    if (quoted) {
      // The currency sign is U+00A4, C2 A4 in UTF-8.
      if (IsPatternSpecial(c) || (c == '\xC2' && i + 1 < s.size() && s[i + 1] == '\xA4')) return false;
      continue;
    }
    if (c == ';') firstSection = false;
    if ((c == '0' || c == '#') && firstSection) digit = true;
    if (c == 'E') {
      const char next = i + 1 < s.size() ? s[i + 1] : '\0';
      if (next != '+' && next != '-' && next != '0' && next != '#') return false;
    }
  }
  return digit;
}

// The units a duration shows, as the host's hours, minutes and seconds:
// weeks and days are counted in hours, milliseconds dropped; automatic
// units show all three.
bool DurationUnits(const FormatRecord& f, uint32_t* largest, uint32_t* smallest) {
  if (f.automaticUnits) {
    *largest = kUnitHour;
    *smallest = kUnitSecond;
    return true;
  }
  const auto single = [](uint32_t u) { return u >= kUnitWeek && u <= kUnitMillisecond && (u & (u - 1)) == 0; };
  if (!single(f.largestUnit) || !single(f.smallestUnit) || f.largestUnit > f.smallestUnit) return false;
  const auto clamp = [](uint32_t u) { return u < kUnitHour ? kUnitHour : u > kUnitSecond ? kUnitSecond : u; };
  *largest = clamp(f.largestUnit);
  *smallest = clamp(f.smallestUnit);
  return true;
}

Spelling SpellingOf(const FormatRecord& f) {
  uint32_t largest = 0, smallest = 0;
  switch (f.type) {
    case kFormatNumber:
    case kFormatCurrency:
    case kFormatPercent:
    case kFormatScientific:
      return f.decimals <= kMaxDecimals || AutomaticDecimals(f) ? Spelling::kNumber : Spelling::kNone;
    case kFormatFraction: return FractionCode(f.fractionAccuracy) != 0 ? Spelling::kNumber : Spelling::kNone;
    case kFormatCustomNumber:
    case kFormatCustomCurrency: return CustomNumberSpellable(f.custom) ? Spelling::kNumber : Spelling::kNone;
    case kFormatDate: return f.dateTime.empty() ? Spelling::kNone : Spelling::kDate;
    case kFormatCustomDate:
      return f.custom.empty() || f.custom.size() > kMaxCustomLength ? Spelling::kNone : Spelling::kDate;
    case kFormatDuration: return DurationUnits(f, &largest, &smallest) ? Spelling::kDuration : Spelling::kNone;
    default: return Spelling::kNone;
  }
}

void Append(std::vector<uint16_t>& out, std::string_view ascii) {
  for (char c : ascii) out.push_back(static_cast<uint8_t>(c));
}

// "#,##0" and the decimals, as the XML format writes a number: the
// thousands flag, not the comma, decides whether the separator shows.
void AppendDigits(std::vector<uint16_t>& out, const char* integer, int32_t places, bool automatic) {
  Append(out, integer);
  if (places > 0 || automatic) out.push_back('.');
  for (int32_t i = 0; i < places; ++i) out.push_back('0');
}

void AppendFraction(std::vector<uint16_t>& out, int32_t accuracy) {
  Append(out, "# ");
  if (accuracy < 0) {
    const std::string_view marks = std::string_view("???").substr(0, static_cast<size_t>(-accuracy));
    Append(out, marks);
    out.push_back('/');
    Append(out, marks);
    return;
  }
  const std::string denominator = std::to_string(accuracy);
  Append(out, std::string(denominator.size(), '?'));
  out.push_back('/');
  Append(out, denominator);
}

// The '09 spelling of a number, currency, percent, scientific or fraction
// record: its format string (a section for values below zero in
// parentheses for negative styles 2 and 3; the red of styles 1 and 3 has
// no element) and attributes.
void SpellNumber(const FormatRecord& f, std::vector<uint16_t>& text, NumberPattern* p) {
  const bool automatic = AutomaticDecimals(f);
  const int32_t places = automatic || f.decimals < 0 ? 0 : f.decimals;
  p->decimalPlaces = automatic ? -1 : places;
  p->showThousandsSeparator = f.thousands;
  std::vector<uint16_t> section;
  switch (f.type) {
    case kFormatCurrency:
      p->currency = CurrencyCodeOf(f.currency);
      if (p->currency != kCurrencyNone) {
        section.push_back(0x00A4);
        p->accountingStyle = f.accounting;
      } else if (SpelledByLetters(f.currency) && !f.currency.empty()) {
        Append(section, f.currency);
        section.push_back(' ');
      }
      AppendDigits(section, "#,##0", places, automatic);
      break;
    case kFormatPercent:
      AppendDigits(section, "#,##0", places, automatic);
      section.push_back('%');
      break;
    case kFormatScientific:
      AppendDigits(section, "0", places, automatic);
      Append(section, "E+00");
      break;
    case kFormatFraction:
      p->fractionAccuracy = f.fractionAccuracy;
      p->decimalPlaces = -1;
      AppendFraction(section, f.fractionAccuracy);
      break;
    default: AppendDigits(section, "#,##0", places, automatic); break;
  }
  text = section;
  if ((f.negativeStyle == 2 || f.negativeStyle == 3) && f.type != kFormatFraction) {
    p->negativeStyle = f.negativeStyle;
    text.push_back(';');
    text.push_back('(');
    text.insert(text.end(), section.begin(), section.end());
    text.push_back(')');
  }
}

// A custom number format's own string; its decimals are the placeholders
// after the first section's point, its separator a comma before that
// point, and a second section stands for values below zero.
void SpellCustomNumber(const FormatRecord& f, std::vector<uint16_t>& text, NumberPattern* p) {
  AppendUtf16(text, f.custom);
  const std::string_view s = f.custom;
  const std::string_view first = s.substr(0, s.find(';'));
  const size_t point = first.find('.');
  int32_t places = 0;
  for (size_t i = point == std::string_view::npos ? first.size() : point + 1;
       i < first.size() && (first[i] == '0' || first[i] == '#'); ++i)
    ++places;
  p->decimalPlaces = places;
  p->showThousandsSeparator = first.substr(0, point).find(',') != std::string_view::npos;
  p->negativeStyle = first.size() < s.size() ? 2 : 0;
  if (f.type == kFormatCustomCurrency) p->currency = CurrencyCodeOf(f.currency);
}

void SpellDuration(const FormatRecord& f, std::vector<uint16_t>& text) {
  uint32_t largest = 0, smallest = 0;
  DurationUnits(f, &largest, &smallest);
  static const char kLetters[] = {'h', 'm', 's'};
  int i = 0;
  for (uint32_t unit = kUnitHour; unit <= kUnitSecond; unit <<= 1, ++i) {
    if (unit < largest || unit > smallest) continue;
    const char letter = kLetters[i];
    if (f.durationStyle == 0) {
      // "h:mm:ss": the largest unit as it comes, the others with two digits.
      if (unit != largest) text.push_back(':');
      text.push_back(static_cast<uint8_t>(letter));
      if (unit != largest) text.push_back(static_cast<uint8_t>(letter));
    } else {
      // "hhh mmm sss": each unit followed by its letter. The long style's
      // unit names have no element; it is spelled as the short one.
      if (unit != largest) text.push_back(' ');
      Append(text, std::string(3, letter));
    }
  }
}

}  // namespace

StyleRef FormatBlockRef(const FormatPlace& place, const FormatRecord& format) {
  if (place.key > kMaxKey || place.table >= kMaxTable) return 0;
  const uint32_t number = ((place.table + 1) << (kKeyBits + 1)) | (place.newList ? 1u << kKeyBits : 0) | place.key;
  switch (SpellingOf(format)) {
    case Spelling::kNumber: return kKindNumberFormat | number;
    case Spelling::kDate: return kKindDateFormat | number;
    case Spelling::kDuration: return kKindDurationFormat | number;
    case Spelling::kNone: break;
  }
  return 0;
}

StyleRef FormatRefForCell(StyleRef block, const FormatRecord& format) {
  return block != 0 && format.type == kFormatFraction ? block | kFlagFractionVariant : block;
}

void EmitFormatBlock(FilterProc* proc, StyleRef ref, const FormatRecord& f) {
  std::vector<uint16_t> text;
  switch (SpellingOf(f)) {
    case Spelling::kNumber: {
      NumberPattern pattern;
      pattern.ref = ref;
      if (f.type == kFormatCustomNumber || f.type == kFormatCustomCurrency)
        SpellCustomNumber(f, text, &pattern);
      else
        SpellNumber(f, text, &pattern);
      pattern.formatString = Utf16View{text.data(), text.size()};
      // A point with no decimals after it shows the value's own decimals.
      const bool ownDecimals = AutomaticDecimals(f) && f.type >= kFormatNumber && f.type <= kFormatScientific;
      EmitNumberPattern(proc, pattern, ownDecimals);
      return;
    }
    case Spelling::kDate:
      AppendUtf16(text, f.type == kFormatCustomDate ? f.custom : f.dateTime);
      EmitDateTimePattern(proc, ref, text.data(), text.size());
      return;
    case Spelling::kDuration:
      SpellDuration(f, text);
      EmitDurationPattern(proc, ref, text.data(), text.size());
      return;
    case Spelling::kNone: return;
  }
}
