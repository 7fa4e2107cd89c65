/*
 * Describes format definitions for people, from one table that gives each known code a word and a
 * pattern token. FormatCodeName takes the word, while FormatPattern walks a definition's elements
 * in order and joins tokens, literals and conditions into one line. A code outside the table still
 * shows up by its number, so nothing is silently dropped.
 */
#include "numconv/host/format_names.h"

#include <cstdio>
#include <cstring>

#include "numconv/host/values.h"

namespace numconv {

namespace {

struct CodeInfo {
  uint16_t code;
  const char* name;
  const char* token;
};

// Every FormatCode a format block can hold, in code order.
constexpr CodeInfo kCodes[] = {
    {256, "digit", "0"},
    {257, "optional-digit", "#"},
    {259, "decimal-point", "."},
    {260, "percent", "%"},
    {265, "currency", "$"},
    {266, "thousands-separator", ","},
    {267, "exponent", "E"},
    {273, "fraction-one-digit", "?/?"},
    {274, "fraction-two-digits", "\?\?/\?\?"},
    {275, "fraction-three-digits", "\?\?\?/\?\?\?"},
    {276, "fraction-halves", "?/2"},
    {277, "fraction-quarters", "?/4"},
    {278, "fraction-eighths", "?/8"},
    {279, "fraction-sixteenths", "?/16"},
    {280, "fraction-tenths", "?/10"},
    {281, "fraction-hundredths", "?/100"},
    {289, "day-two-digits", "dd"},
    {290, "day", "d"},
    {291, "month-two-digits", "MM"},
    {292, "month", "M"},
    {293, "month-name", "MMMM"},
    {294, "month-abbreviated", "MMM"},
    {295, "year-four-digits", "yyyy"},
    {296, "year-two-digits", "yy"},
    {297, "hours-two-digits", "hh"},
    {298, "hours", "h"},
    {299, "minutes-two-digits", "mm"},
    {300, "minutes", "m"},
    {301, "seconds-two-digits", "ss"},
    {302, "seconds", "s"},
    {303, "am-pm", "a"},
    {304, "date-separator", "/"},
    {305, "time-separator", ":"},
    {306, "twenty-four-hours", ""},
    {307, "weekday-name", "EEEE"},
    {316, "duration", ""},
};

// Null for a code outside the table; both callers then fall back to the number.
const CodeInfo* FindCode(uint32_t code) {
  for (const CodeInfo& info : kCodes)
    if (info.code == code) return &info;
  return nullptr;
}

const char* ComparisonText(int32_t comparison) {
  switch (comparison) {
    case 1: return "<";
    case 2: return "<=";
    case 3: return "=";
    case 4: return ">";
    case 5: return ">=";
    case 8: return "else";
  }
  return "?";
}

// Characters that would read as a placeholder when left bare.
bool NeedsQuotes(const std::string& text) {
  // Besides digits and signs, the set holds the letters that the date and time tokens are made of:
  // a bare "d" would read as the day, so it is written 'd'.
  for (char c : text)
    if (std::strchr("0123456789#?.,%E$/:dMyhmsa'", c) != nullptr || c == 0) return true;
  return false;
}

}  // namespace

std::string FormatCodeName(uint32_t code) {
  if (const CodeInfo* info = FindCode(code)) return info->name;
  return "code-" + std::to_string(code);
}

std::string FormatRefText(uint32_t ref) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", ref);
  return buffer;
}

// Codes 292, 304, 290, 304, 296 give "M/d/yy". A code with an empty token adds nothing.
std::string FormatPattern(const FormatDefinition& format) {
  std::string out;
  bool conditionWritten = false;
  for (const FormatElement& e : format.elements) {
    switch (e.type) {
      case FormatElement::Type::kCode: {
        const CodeInfo* info = FindCode(e.code);
        if (info != nullptr) {
          out += info->token;
        } else {
          // Brackets keep the number apart from digit placeholders: an unlisted 999 becomes [999].
          out += '[';
          out += std::to_string(e.code);
          out += ']';
        }
        break;
      }
      case FormatElement::Type::kChar:
      case FormatElement::Type::kText:
        if (NeedsQuotes(e.text)) {
          out += '\'';
          out += e.text;
          out += '\'';
        } else {
          out += e.text;
        }
        break;
      case FormatElement::Type::kCondition:
        // The separator goes before each condition but the first, so none trails at the end.
        if (conditionWritten) out += ';';
        conditionWritten = true;
        out += '[';
        out += ComparisonText(e.comparison);
        // A condition without a value shows its comparison alone, as in "[else]".
        if (e.hasValue) AppendNumber(out, e.value);
        out += ']';
        out += FormatRefText(e.target);
        break;
    }
  }
  return out;
}

}  // namespace numconv
