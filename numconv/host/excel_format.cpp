#include "numconv/host/excel_format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>

#include "numconv/host/values.h"
#include "numfilter/numfilter.h"

namespace numconv {

namespace {

// Comparison codes whose meaning the renderer fixes beyond the header's.
enum : int32_t { kCompareAtMost = 2, kCompareEqual = 3, kCompareAbove = 4 };

// Julian day of serial day 0 (1899-12-30), and of the first and last day
// of the years 0 to 9999.
constexpr double kJulianDaySerialZero = 2415019;
constexpr double kJulianDayYear0 = 1721060;
constexpr double kJulianDayYear9999End = 5373484;

// The longest number-format code Excel reads.
constexpr size_t kMaxCodeLength = 255;

// Conditions naming conditions: a cycle ends here in General.
constexpr int kMaxConditionDepth = 8;

bool IsLiteral(const FormatElement& e) {
  return e.type == FormatElement::Type::kChar || e.type == FormatElement::Type::kText;
}
bool IsCode(const FormatElement& e, uint32_t code) { return e.type == FormatElement::Type::kCode && e.code == code; }

// Literal text goes in double quotes, except the characters every reader
// shows as themselves (and, in date-times, the comma); a double quote
// itself is escaped, since Excel reads "" inside quotes as two strings.
class CodeBuilder {
 public:
  explicit CodeBuilder(bool dateTime = false) : dateTime_(dateTime) {}

  void Literal(const std::string& text) {
    for (char c : text) {
      if (c == '"') {
        Close();
        code_ += "\\\"";
      } else if (c == ' ' || c == '(' || c == ')' || c == '-' || c == '+' || c == ':' || (dateTime_ && c == ',')) {
        Close();
        code_ += c;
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
  bool dateTime_;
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

Leaf FractionLeaf(const RenderFormat& f) {
  Leaf leaf;
  leaf.kind = LeafKind::kFraction;
  if (f.denominator != 0) {
    leaf.code = "# #/" + std::to_string(f.denominator);
  } else {
    const size_t digits = f.maxDenominator >= 999 ? 3 : f.maxDenominator >= 99 ? 2 : 1;
    const std::string places(digits, '#');
    leaf.code = "# " + places + "/" + places;
  }
  return leaf;
}

// A decimal point with no places after it shows the decimals the value
// has, to 15 significant digits: optional places do that.
constexpr const char* kValueDecimals = "###############";

Leaf NumberLeaf(const RenderFormat& format) {
  const NumberShape& s = format.number;
  const bool valueDecimals = s.autoDecimals;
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
        // A mantissa needs a digit of its own.
        if (region == kInteger && s.integerPlaceholders == 0) b.Raw("0");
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

Leaf DateLeaf(const RenderFormat& format) {
  bool amPm = false;
  for (const FormatElement& e : format.elements) amPm = amPm || IsCode(e, kCodeAmPm);
  // Excel counts hours to 12 exactly when the marker is there.
  if (amPm != format.twelveHour) return Leaf{};
  CodeBuilder b(true);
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
      case kCodeWeekdayName: b.Raw("dddd"); break;
      case kCodeTwentyFourHours: break;
      default: return Leaf{};
    }
  }
  Leaf leaf;
  leaf.kind = LeafKind::kDate;
  leaf.code = b.Take();
  return leaf;
}

Leaf DurationLeaf(const RenderFormat& format) {
  const int largest = format.largestUnit;
  static constexpr const char* kLetters[] = {"h", "m", "s"};
  CodeBuilder b(true);
  for (const FormatElement& e : format.elements) {
    if (IsLiteral(e)) {
      b.Literal(e.text);
      continue;
    }
    if (e.type != FormatElement::Type::kCode) continue;
    const int unit = DurationUnitOf(e.code);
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

Leaf LeafOf(const RenderFormat& format) {
  Leaf leaf;
  switch (format.kind) {
    case RenderKind::kGeneral: return leaf;
    case RenderKind::kNumber: return NumberLeaf(format);
    case RenderKind::kFraction: return FractionLeaf(format);
    case RenderKind::kDate: return DateLeaf(format);
    case RenderKind::kDuration: return DurationLeaf(format);
    case RenderKind::kConditional: leaf.kind = LeafKind::kConditional; return leaf;
  }
  return leaf;
}

// The definition a reference stands for, as the renderer takes it: a
// fraction reference whose block shows no fraction stands for the number
// format it was made from.
const RenderFormat* Find(const FormatTable& table, uint32_t ref) {
  const RenderFormat* f = FindFormat(table, ref);
  if ((f == nullptr || f->kind == RenderKind::kGeneral) && (ref & kFlagFractionVariant) != 0) {
    if (const RenderFormat* plain = FindFormat(table, ref & ~kFlagFractionVariant)) f = plain;
  }
  return f;
}

Leaf Lookup(const FormatTable& table, uint32_t ref, bool* found) {
  const RenderFormat* f = Find(table, ref);
  *found = f != nullptr;
  return f != nullptr ? LeafOf(*f) : Leaf{};
}

bool Holds(const FormatElement& e, double value) {
  switch (e.comparison) {
    case kCompareBelow: return value < e.value;
    case kCompareAtMost: return value <= e.value;
    case kCompareEqual: return value == e.value;
    case kCompareAbove: return value > e.value;
    case kCompareAtLeast: return value >= e.value;
    case kCompareDefault: return true;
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

const std::vector<FormatElement>& ConditionsOf(const FormatTable& table, uint32_t ref) {
  static const std::vector<FormatElement> kNone;
  const RenderFormat* f = Find(table, ref);
  return f != nullptr ? f->elements : kNone;
}

// A code that holds for every value, for the two shapes of conditional
// block Excel can say; empty otherwise.
std::string ConditionalCode(const FormatTable& table, uint32_t ref) {
  const std::vector<FormatElement>& entries = ConditionsOf(table, ref);
  if (entries.size() < 2) return "";
  const FormatElement& first = entries[0];
  const FormatElement& second = entries[1];
  bool found = false;
  const Leaf a = Lookup(table, first.target, &found);
  const Leaf b = Lookup(table, second.target, &found);
  auto plain = [](const Leaf& l) { return l.kind == LeafKind::kNumber || l.kind == LeafKind::kFraction; };
  if (!plain(a) || !plain(b)) return "";
  if (first.comparison == kCompareAtLeast && first.value == 0 && second.comparison == kCompareBelow &&
      second.value == 0 && second.target == (ref | kFlagNegativeSection)) {
    return a.code + ";" + b.code;
  }
  const bool atLeast = first.comparison == kCompareAtLeast;
  if ((atLeast || first.comparison == kCompareAbove) && first.value > 0 && std::isfinite(first.value) &&
      b.kind == LeafKind::kNumber && b.roundsToZeroBelow > 0) {
    const int complement = atLeast ? static_cast<int>(kCompareBelow) : static_cast<int>(kCompareAtMost);
    const bool rest = second.comparison == kCompareDefault ||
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
ExcelCell Resolve(const FormatTable& table, uint32_t ref, CellKind kind, double value, uint32_t dateBase,
                  int depth) {
  bool found = false;
  const Leaf leaf = Lookup(table, ref, &found);
  ExcelCell cell;
  if (!found) {
    if (depth == 0 && kind == CellKind::kDate) {
      cell = Resolve(table, kNoDateFormat, kind, value, dateBase, 1);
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
        const bool negativeSection = e.comparison == kCompareBelow && e.value == 0 &&
                                     e.target == (ref | kFlagNegativeSection);
        // Excel's negative section shows the magnitude.
        if (negativeSection && picked.code != "General") picked.code += ";" + picked.code;
        return picked;
      }
      return General(value);
    }
    case LeafKind::kFraction:
      // Beyond 1e15 a double holds no fraction: numconv shows General.
      if (!(std::fabs(value) < 1e15)) return General(value);
      cell.code = leaf.code;
      return cell;
    default:
      cell.code = leaf.code;
      cell.valueKind = ValueKindOf(leaf.kind);
      cell.everyValue = depth == 0;
      return cell;
  }
}

}  // namespace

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

ExcelCell ExcelCellFor(const FormatTable& table, uint32_t ref, CellKind kind, double value, uint32_t dateBase) {
  ExcelCell cell = Resolve(table, ref, kind, value, dateBase, 0);
  // Excel refuses longer codes; long literal texts can make one.
  if (cell.code.size() > kMaxCodeLength) {
    cell = General(value);
    cell.everyValue = false;
  }
  double unused;
  if (cell.valueKind == ExcelValueKind::kDate && !ExcelValue(cell.valueKind, value, dateBase, &unused)) {
    cell = General(value);
  }
  return cell;
}

}  // namespace numconv
