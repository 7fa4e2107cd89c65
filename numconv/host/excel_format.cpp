#include "numconv/host/excel_format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <initializer_list>

#include "numconv/host/values.h"

namespace numconv {

namespace {

enum : uint32_t {
  kCodeDigit = 256,
  kCodeOptionalDigit = 257,
  kCodeDecimalPoint = 259,
  kCodePercent = 260,
  kCodeCurrency = 265,
  kCodeThousands = 266,
  kCodeExponent = 267,
  kCodeFractionFirst = 273,
  kCodeFractionLast = 281,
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
  kCodeWholeDay = 306,
  kCodeWeekday = 307,
  kCodeDuration = 316,

  kComparisonLess = 1,
  kComparisonAtMost = 2,
  kComparisonEqual = 3,
  kComparisonGreater = 4,
  kComparisonAtLeast = 5,
  kComparisonDefault = 8,

  kFlagFraction = 0x08000000,
  kFlagNegativeSection = 0x01000000,
  kFlagPositiveSection = 0x02000000,
  kRefDefaultNumber = 0xA0000000,
  kRefDefaultScientific = 0xA0000001,
  kRefDefaultInteger = 0xA0000002,
  kRefDefaultDate = 0x90000000,
};

// Julian day of serial day 0 (1899-12-30), and of the first and last day
// of the years 0 to 9999.
constexpr double kJulianDaySerialZero = 2415019;
constexpr double kJulianDayYear0 = 1721060;
constexpr double kJulianDayYear9999End = 5373484;

// Conditions naming conditions: a cycle ends here in General.
constexpr int kMaxConditionDepth = 8;

bool IsLiteral(const FormatElement& e) {
  return e.type == FormatElement::Type::kChar || e.type == FormatElement::Type::kText;
}
bool IsCode(const FormatElement& e, uint32_t code) { return e.type == FormatElement::Type::kCode && e.code == code; }

// Literal text goes in double quotes; a double quote itself is escaped,
// since Excel reads "" inside quotes as two strings, not as a quote.
class CodeBuilder {
 public:
  void Literal(const std::string& text) {
    for (char c : text) {
      if (c == '"') {
        Close();
        code_ += "\\\"";
      } else {
        if (!open_) code_ += '"';
        open_ = true;
        code_ += c;
      }
    }
  }
  void Raw(const std::string& text) {
    Close();
    code_ += text;
  }
  std::string Take() {
    Close();
    return std::move(code_);
  }

 private:
  void Close() {
    if (open_) code_ += '"';
    open_ = false;
  }
  std::string code_;
  bool open_ = false;
};

// What a definition is, once looked at.
enum class LeafKind : uint8_t { kGeneral, kNumber, kFraction, kDate, kDuration, kConditional };

struct Leaf {
  LeafKind kind = LeafKind::kGeneral;
  std::string code;
  // kNumber: half of the last place shown, the largest magnitude that
  // rounds to zero; 0 when that depends on the value (decimals shown as
  // the value has them, an exponent).
  double roundsToZeroBelow = 0;
};

// ---- number blocks ----

struct NumberShape {
  uint32_t integerPlaceholders = 0;
  uint32_t integerMinimum = 0;  // from the leftmost 256 on
  uint32_t decimalPlaces = 0;
  uint32_t decimalMinimum = 0;  // up to the last 256
  uint32_t exponentMinimum = 0;
  uint32_t percent = 0;
  bool grouping = false;
  bool decimalPoint = false;
  bool exponent = false;
  bool anyDigit = false;
  int fractionCode = 0;  // the fraction code met, which makes the block a fraction
  bool unusable = false;
};

NumberShape ShapeOf(const FormatDefinition& format) {
  enum { kInteger, kDecimal, kExponent } region = kInteger;
  NumberShape s;
  uint32_t fromFirstDigit = 0;
  for (const FormatElement& e : format.elements) {
    if (e.type == FormatElement::Type::kCondition) {
      s.unusable = true;
      return s;
    }
    if (e.type != FormatElement::Type::kCode) continue;
    switch (e.code) {
      case kCodeDigit:
      case kCodeOptionalDigit:
        s.anyDigit = true;
        if (region == kInteger) {
          ++s.integerPlaceholders;
          if (e.code == kCodeDigit || fromFirstDigit > 0) ++fromFirstDigit;
        } else if (region == kDecimal) {
          ++s.decimalPlaces;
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
        region = kExponent;
        s.exponent = true;
        break;
      case kCodeThousands:
        if (region == kInteger) s.grouping = true;
        break;
      case kCodePercent: ++s.percent; break;
      case kCodeCurrency:
      case kCodeWholeDay: break;
      default:
        if (e.code >= kCodeFractionFirst && e.code <= kCodeFractionLast) {
          s.fractionCode = static_cast<int>(e.code);
          return s;
        }
        s.unusable = true;
        return s;
    }
  }
  s.integerMinimum = fromFirstDigit;
  return s;
}

Leaf FractionLeaf(int fractionCode) {
  static constexpr const char* kCodes[] = {"# #/#",  "# ##/##", "# ###/###", "# #/2",  "# #/4",
                                           "# #/8", "# #/16",  "# #/10",    "# #/100"};
  Leaf leaf;
  leaf.kind = LeafKind::kFraction;
  leaf.code = kCodes[fractionCode - kCodeFractionFirst];
  return leaf;
}

// A decimal point with no places after it shows the decimals the value
// has, to 15 significant digits: optional places do that.
constexpr const char* kValueDecimals = "###############";

Leaf NumberLeaf(const FormatDefinition& format) {
  const NumberShape s = ShapeOf(format);
  if (s.fractionCode != 0) return FractionLeaf(s.fractionCode);
  if (s.unusable || !s.anyDigit) return Leaf{};
  const bool valueDecimals = s.decimalPoint && s.decimalPlaces == 0;
  // Excel groups the integer digits of a mantissa into threes when it has
  // more placeholders than digits always shown; numconv does not.
  const uint32_t mantissaDigits = s.integerMinimum > 1 ? s.integerMinimum : 1;
  const uint32_t integerEmitted = s.exponent ? std::min(mantissaDigits, s.integerPlaceholders) : s.integerPlaceholders;
  CodeBuilder b;
  enum { kInteger, kDecimal, kExponent } region = kInteger;
  uint32_t integerIndex = 0;
  uint32_t decimalIndex = 0;
  for (const FormatElement& e : format.elements) {
    if (IsLiteral(e)) {
      b.Literal(e.text);
      continue;
    }
    if (e.type != FormatElement::Type::kCode) continue;
    switch (e.code) {
      case kCodeDigit:
      case kCodeOptionalDigit:
        if (region == kInteger) {
          const uint32_t i = integerIndex++;
          if (i < s.integerPlaceholders - integerEmitted) break;
          const uint32_t firstShown = s.integerPlaceholders - s.integerMinimum;
          const bool grouped = s.grouping && !s.exponent;
          // A comma after the last placeholder would divide by 1000: the
          // separator goes between placeholders, or before a lone one.
          if (grouped && s.integerPlaceholders == 1) b.Raw("#,");
          b.Raw(i >= firstShown || s.exponent ? "0" : "#");
          if (grouped && i == 0 && s.integerPlaceholders > 1) b.Raw(",");
        } else if (region == kDecimal) {
          b.Raw(decimalIndex++ < s.decimalMinimum ? "0" : "#");
        }
        break;
      case kCodeDecimalPoint:
        if (region != kInteger) break;
        region = kDecimal;
        if (s.integerPlaceholders == 0) b.Raw(s.exponent ? "0" : "#");
        b.Raw(".");
        if (valueDecimals && !s.exponent) b.Raw(kValueDecimals);
        break;
      case kCodeExponent:
        if (region == kExponent) break;
        region = kExponent;
        // "E-" shows a minus sign only when the exponent has one.
        b.Raw("E-" + std::string(std::max<uint32_t>(s.exponentMinimum, 1), '0'));
        break;
      case kCodePercent: b.Raw("%"); break;
      case kCodeCurrency: b.Literal("$"); break;
      default: break;
    }
  }
  Leaf leaf;
  leaf.kind = LeafKind::kNumber;
  leaf.code = b.Take();
  if (!valueDecimals && !s.exponent) {
    leaf.roundsToZeroBelow = 0.5 / std::pow(10.0, s.decimalPlaces);
    for (uint32_t i = 0; i < s.percent; ++i) leaf.roundsToZeroBelow /= 100;
  }
  return leaf;
}

// ---- date-time and duration blocks ----

Leaf DateLeaf(const FormatDefinition& format) {
  bool amPm = false, wholeDay = false;
  for (const FormatElement& e : format.elements) {
    if (IsCode(e, kCodeAmPm)) amPm = true;
    if (IsCode(e, kCodeWholeDay)) wholeDay = true;
  }
  // Excel counts hours to 12 exactly when the marker is there.
  if (amPm && wholeDay) return Leaf{};
  CodeBuilder b;
  const size_t n = format.elements.size();
  for (size_t i = 0; i < n; ++i) {
    const FormatElement& e = format.elements[i];
    if (IsLiteral(e)) {
      b.Literal(e.text);
      continue;
    }
    if (e.type != FormatElement::Type::kCode) return Leaf{};
    switch (e.code) {
      case kCodeHours:
        // "HH" comes as one hours element per letter: one field of two digits.
        if (i + 1 < n && IsCode(format.elements[i + 1], kCodeHours)) {
          while (i + 1 < n && IsCode(format.elements[i + 1], kCodeHours)) ++i;
          b.Raw("hh");
        } else {
          b.Raw("h");
        }
        break;
      case kCodeDayTwoDigits: b.Raw("dd"); break;
      case kCodeDay: b.Raw("d"); break;
      case kCodeMonthTwoDigits: b.Raw("mm"); break;
      case kCodeMonth: b.Raw("m"); break;
      case kCodeMonthName: b.Raw("mmmm"); break;
      case kCodeMonthAbbreviated: b.Raw("mmm"); break;
      case kCodeYearFourDigits: b.Raw("yyyy"); break;
      case kCodeYearTwoDigits: b.Raw("yy"); break;
      case kCodeHoursTwoDigits: b.Raw("hh"); break;
      case kCodeMinutesTwoDigits: b.Raw("mm"); break;
      case kCodeMinutes: b.Raw("m"); break;
      case kCodeSecondsTwoDigits: b.Raw("ss"); break;
      case kCodeSeconds: b.Raw("s"); break;
      case kCodeAmPm: b.Raw("AM/PM"); break;
      case kCodeDateSeparator: b.Raw("/"); break;
      case kCodeTimeSeparator: b.Raw(":"); break;
      case kCodeWeekday: b.Raw("dddd"); break;
      case kCodeWholeDay: break;
      default: return Leaf{};
    }
  }
  Leaf leaf;
  leaf.kind = LeafKind::kDate;
  leaf.code = b.Take();
  return leaf;
}

int UnitOf(uint32_t code) {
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

Leaf DurationLeaf(const FormatDefinition& format) {
  int largest = 3;
  for (const FormatElement& e : format.elements) {
    if (e.type == FormatElement::Type::kCondition) return Leaf{};
    if (e.type != FormatElement::Type::kCode) continue;
    const int unit = UnitOf(e.code);
    if (unit >= 0) {
      largest = std::min(largest, unit);
    } else if (e.code != kCodeDuration && e.code != kCodeWholeDay && e.code != kCodeTimeSeparator &&
               e.code != kCodeDateSeparator) {
      return Leaf{};
    }
  }
  if (largest == 3) return Leaf{};
  static constexpr const char* kLetters[] = {"h", "m", "s"};
  CodeBuilder b;
  for (const FormatElement& e : format.elements) {
    if (IsLiteral(e)) {
      b.Literal(e.text);
      continue;
    }
    if (e.type != FormatElement::Type::kCode) continue;
    const int unit = UnitOf(e.code);
    if (unit >= 0) {
      const bool twoDigits =
          e.code == kCodeHoursTwoDigits || e.code == kCodeMinutesTwoDigits || e.code == kCodeSecondsTwoDigits;
      std::string field = twoDigits ? std::string(2, kLetters[unit][0]) : kLetters[unit];
      // The largest unit is not wrapped at a day or an hour.
      b.Raw(unit == largest ? "[" + field + "]" : field);
    } else if (e.code == kCodeTimeSeparator) {
      b.Raw(":");
    } else if (e.code == kCodeDateSeparator) {
      b.Literal("/");
    }
  }
  Leaf leaf;
  leaf.kind = LeafKind::kDuration;
  leaf.code = b.Take();
  return leaf;
}

// ---- looking definitions up ----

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

const ExcelFormatTable& DefaultDefinitions() {
  static const ExcelFormatTable table = [] {
    ExcelFormatTable t;
    FormatDefinition number;
    number.ref = kRefDefaultNumber;
    for (auto [comparison, target] : {std::pair{kComparisonAtLeast, kRefDefaultScientific},
                                      std::pair{kComparisonLess, kRefDefaultInteger}}) {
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
    FileDefinition(t, number);
    FileDefinition(t, DefaultDefinition(kRefDefaultScientific, {256, 259, 256, 256, 256, 256, 256, 267, 256, 256}));
    FileDefinition(t, DefaultDefinition(kRefDefaultInteger, {257, 266, 257, 257, 256}));
    FileDefinition(t, DefaultDefinition(kRefDefaultDate, {292, 304, 290, 304, 296, ' ', 298, 305, 299, ' ', 303}));
    return t;
  }();
  return table;
}

const FormatDefinition* Find(const ExcelFormatTable& table, uint32_t ref) {
  auto it = table.byRef.find(ref);
  if (it != table.byRef.end()) return &it->second;
  const ExcelFormatTable& defaults = DefaultDefinitions();
  auto d = defaults.byRef.find(ref);
  return d != defaults.byRef.end() ? &d->second : nullptr;
}

Leaf LeafOf(const FormatDefinition& format) {
  switch (ClassifyFormat(format.elements)) {
    case FormatKind::kNumber: return NumberLeaf(format);
    case FormatKind::kDate: return DateLeaf(format);
    case FormatKind::kDuration: return DurationLeaf(format);
    case FormatKind::kConditional: {
      Leaf leaf;
      leaf.kind = LeafKind::kConditional;
      return leaf;
    }
  }
  return Leaf{};
}

// The definition a reference stands for: a fraction reference whose block
// shows no fraction stands for the number format it was made from.
Leaf Lookup(const ExcelFormatTable& table, uint32_t ref, bool* found) {
  const FormatDefinition* f = Find(table, ref);
  Leaf leaf = f != nullptr ? LeafOf(*f) : Leaf{};
  if (leaf.kind == LeafKind::kGeneral && (ref & kFlagFraction) != 0) {
    if (const FormatDefinition* plain = Find(table, ref & ~kFlagFraction)) {
      f = plain;
      leaf = LeafOf(*plain);
    }
  }
  *found = f != nullptr;
  return leaf;
}

bool Holds(const FormatElement& e, double value) {
  switch (e.comparison) {
    case kComparisonLess: return value < e.value;
    case kComparisonAtMost: return value <= e.value;
    case kComparisonEqual: return value == e.value;
    case kComparisonGreater: return value > e.value;
    case kComparisonAtLeast: return value >= e.value;
    case kComparisonDefault: return true;
  }
  return false;
}

ExcelValueKind ValueKindOf(LeafKind kind) {
  switch (kind) {
    case LeafKind::kDate: return ExcelValueKind::kDate;
    case LeafKind::kDuration: return ExcelValueKind::kDuration;
    default: return ExcelValueKind::kNumber;
  }
}

std::string ConditionNumber(double x) {
  std::string text;
  AppendNumber(text, x);
  for (char& c : text)
    if (c == 'e') c = 'E';
  return text;
}

const std::vector<FormatElement>& ConditionsOf(const ExcelFormatTable& table, uint32_t ref) {
  static const std::vector<FormatElement> kNone;
  const FormatDefinition* f = Find(table, ref);
  return f != nullptr ? f->elements : kNone;
}

// A code that holds for every value, for the two shapes of conditional
// block Excel can say; empty otherwise.
std::string ConditionalCode(const ExcelFormatTable& table, uint32_t ref) {
  const std::vector<FormatElement>& entries = ConditionsOf(table, ref);
  if (entries.size() < 2) return "";
  const FormatElement& first = entries[0];
  const FormatElement& second = entries[1];
  bool found = false;
  const Leaf a = Lookup(table, first.target, &found);
  const Leaf b = Lookup(table, second.target, &found);
  auto plain = [](const Leaf& l) { return l.kind == LeafKind::kNumber || l.kind == LeafKind::kFraction; };
  if (!plain(a) || !plain(b)) return "";
  if (first.comparison == kComparisonAtLeast && first.value == 0 && second.comparison == kComparisonLess &&
      second.value == 0 && second.target == (ref | kFlagNegativeSection)) {
    return a.code + ";" + b.code;
  }
  const bool atLeast = first.comparison == kComparisonAtLeast;
  if ((atLeast || first.comparison == kComparisonGreater) && first.value > 0 && std::isfinite(first.value) &&
      b.kind == LeafKind::kNumber && b.roundsToZeroBelow > 0) {
    const int complement = atLeast ? kComparisonLess : kComparisonAtMost;
    const bool rest = second.comparison == kComparisonDefault ||
                      (second.comparison == complement && second.value == first.value);
    if (!rest) return "";
    return std::string(atLeast ? "[>=" : "[>") + ConditionNumber(first.value) + "]" + a.code + ";[>" +
           ConditionNumber(-b.roundsToZeroBelow) + "]" + b.code + ";-" + b.code;
  }
  return "";
}

// General as numconv shows it (ten significant digits, plain from 1e-5 to
// 1e10) for this one value: General itself where a spreadsheet's General
// shows the same, else fixed places.
std::string GeneralCode(double value) {
  if (!std::isfinite(value) || value == 0) return "General";
  char text[32];
  std::snprintf(text, sizeof text, "%.9e", std::fabs(value));  // d.ddddddddde±XX
  int exponent = std::atoi(text + 12);
  int significant = 10;
  while (significant > 1 && text[significant] == '0') --significant;  // text[1] is the point
  const int point = exponent + 1;
  const bool plain = point >= -4 && (point <= 10 || (point == 11 && significant == 1));
  std::string shortest;
  AppendNumber(shortest, value);
  if (plain && std::fabs(value) >= 1e-3 && std::fabs(value) < 1e10 && shortest.find('e') == std::string::npos) {
    int digits = 0;
    for (char c : shortest) digits += c >= '0' && c <= '9' ? 1 : 0;
    if (digits <= 10) return "General";
  }
  const int decimals = plain ? std::max(0, significant - point) : significant - 1;
  std::string code = "0";
  if (decimals > 0) {
    code += '.';
    code.append(static_cast<size_t>(decimals), '0');
  }
  if (!plain) code += "E+00";
  return code;
}

ExcelCell General(double value) {
  ExcelCell cell;
  cell.code = GeneralCode(value);
  return cell;
}

// The leaf numconv picks for `value`, walking conditional blocks.
ExcelCell Resolve(const ExcelFormatTable& table, uint32_t ref, CellKind kind, double value, uint32_t dateBase,
                  int depth) {
  bool found = false;
  const Leaf leaf = Lookup(table, ref, &found);
  ExcelCell cell;
  if (!found) {
    if (depth == 0 && kind == CellKind::kDate) {
      cell = Resolve(table, kRefDefaultDate, kind, value, dateBase, 1);
      cell.everyValue = true;
      return cell;
    }
    if (depth == 0 && kind == CellKind::kDuration) {
      cell.valueKind = ExcelValueKind::kDuration;
      cell.code = "[h]:mm:ss";
      const double ms = std::fmod(std::round(std::fabs(DurationSeconds(value)) * 1000), 1000);
      if (ms != 0) cell.code += ".000";
      return cell;
    }
    return General(value);
  }
  switch (leaf.kind) {
    case LeafKind::kGeneral: return General(value);
    case LeafKind::kConditional: {
      if (depth >= kMaxConditionDepth) return General(value);
      std::string code = ConditionalCode(table, ref);
      if (!code.empty()) {
        cell.code = std::move(code);
        cell.everyValue = depth == 0;
        return cell;
      }
      for (const FormatElement& e : ConditionsOf(table, ref)) {
        if (e.type != FormatElement::Type::kCondition || !Holds(e, value)) continue;
        ExcelCell picked = Resolve(table, e.target, kind, value, dateBase, depth + 1);
        picked.everyValue = false;
        const bool negativeSection = e.comparison == kComparisonLess && e.value == 0 &&
                                     e.target == (ref | kFlagNegativeSection);
        // Excel's negative section shows the magnitude.
        if (negativeSection && picked.code != "General") picked.code += ";" + picked.code;
        return picked;
      }
      return General(value);
    }
    default:
      cell.code = leaf.code;
      cell.valueKind = ValueKindOf(leaf.kind);
      cell.everyValue = depth == 0;
      return cell;
  }
}

}  // namespace

void FileDefinition(ExcelFormatTable& table, const FormatDefinition& format) { table.byRef[format.ref] = format; }

bool ExcelValue(ExcelValueKind kind, double value, uint32_t dateBase, double* out) {
  switch (kind) {
    case ExcelValueKind::kNumber: *out = value; return true;
    case ExcelValueKind::kDuration: *out = value + kDurationOffsetDays; return true;
    case ExcelValueKind::kDate: break;
  }
  if (!std::isfinite(value) || std::fabs(value) > 1e7) return false;
  const double julianDay = std::floor(std::round(value * 86400.0) / 86400.0) + dateBase;
  if (julianDay < kJulianDayYear0 || julianDay > kJulianDayYear9999End) return false;
  *out = value + (static_cast<double>(dateBase) - kJulianDaySerialZero);
  return true;
}

ExcelCell ExcelCellFor(const ExcelFormatTable& table, uint32_t ref, CellKind kind, double value, uint32_t dateBase) {
  ExcelCell cell = Resolve(table, ref, kind, value, dateBase, 0);
  double unused;
  if (cell.valueKind == ExcelValueKind::kDate && !ExcelValue(cell.valueKind, value, dateBase, &unused)) {
    cell = General(value);
  }
  return cell;
}

}  // namespace numconv
