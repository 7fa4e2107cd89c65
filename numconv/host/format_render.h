#ifndef NUMCONV_HOST_FORMAT_RENDER_H
#define NUMCONV_HOST_FORMAT_RENDER_H

// Display text: a value cell as the document showed it, from the format
// definition the cell names. Definitions are filed in a FormatTable as the
// filter emits them; each is examined once, when it is filed, so that
// rendering a cell costs a lookup and the text appended, no allocation.
//
// What the elements mean here:
// - numbers: the value is first taken to 15 significant digits, then
//   rounded half away from zero at the places shown; a value that rounds
//   to zero shows no minus sign. The sign goes in front of everything,
//   literal characters included ("-€872.40"). Integer placeholders take
//   the digits from the right, the leftmost one every digit left over; 256
//   always shows a digit, 257 only a significant one. A decimal point with
//   no decimal placeholder after it shows the decimals the value has.
//   Percent multiplies by 100. After the exponent marker the exponent
//   follows with its minus sign when it has one, padded to the number of
//   256 after the marker ("1.00000E11", "1.00000E-07").
// - fractions (a block holding a fraction code): the whole part, a space
//   and numerator/denominator ("1 1/4", "8/16", "1/3"); denominators of up
//   to one, two or three digits take the closest fraction, the smallest
//   denominator on a tie.
// - conditional blocks: the first entry, in order, whose comparison holds
//   picks the format it names (1 <, 2 <=, 3 =, 4 >, 5 >=, 8 always). The
//   negative section of a split format (picked by 1 against 0 and named
//   ref | 0x01000000) shows the magnitude: its own characters mark it.
// - date-times: the value to the nearest second, then the elements, with
//   English month and weekday names; hours run 1 to 12 when the block has
//   the AM/PM marker and not 306, else 0 to 23.
// - durations: the value to the nearest second; the largest unit shown
//   takes everything above it ("219h 00m 00s"), a unit below the smallest
//   shown is dropped.
// - General, for a number cell whose reference has no block and for every
//   definition that cannot be applied (an unknown code, a condition that
//   names no block, a value out of a date's range): up to 10 significant
//   digits, without exponent from 1e-5 to 1e10, else as 1.5E+11.
// The four default formats behave as their blocks say even in a document
// that never emitted them. A date cell whose reference has no block shows
// in the default date-time format, a duration cell as h:mm:ss.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "numconv/host/document_model.h"

namespace numconv {

// How a block is applied, decided when it is filed.
enum class RenderKind : uint8_t { kGeneral, kNumber, kFraction, kDate, kDuration, kConditional };

// What the elements of a number block say about its digits.
struct NumberShape {
  uint32_t integerPlaceholders = 0;  // before the decimal point and the exponent
  uint32_t integerMinimum = 0;       // digits always shown: from the leftmost 256 on
  uint32_t decimalPlaces = 0;        // decimal placeholders
  uint32_t decimalMinimum = 0;       // up to the last 256 among them
  uint32_t exponentMinimum = 0;      // 256 after the exponent marker
  uint32_t percent = 0;              // percent signs, each a factor of 100
  bool grouping = false;             // thousands separator before the decimal point
  bool decimalPoint = false;
  bool autoDecimals = false;         // a decimal point without placeholders after it
  bool exponent = false;
};

struct RenderFormat {
  RenderKind kind = RenderKind::kGeneral;
  NumberShape number;
  uint32_t denominator = 0;     // kFraction: a fixed denominator, or 0
  uint32_t maxDenominator = 0;  // kFraction: 9, 99 or 999 when not fixed
  bool twelveHour = false;      // kDate
  // kDuration: 0 hours, 1 minutes, 2 seconds; 3 when no unit is shown.
  uint8_t largestUnit = 3;
  uint8_t smallestUnit = 3;
  std::vector<FormatElement> elements;
};

// How a definition of the filter is to be applied.
RenderFormat PrepareFormat(const FormatDefinition& format);

// The definitions of one document by reference; a later definition of a
// reference replaces the earlier one.
struct FormatTable {
  std::unordered_map<uint32_t, RenderFormat> byRef;
};

void AddFormat(FormatTable& table, const FormatDefinition& format);

// The definition filed under `ref`, or the built-in one of the four
// default formats, or null.
const RenderFormat* FindFormat(const FormatTable& table, uint32_t ref);

// Appends the display text of a value cell: `kind` and `value` as the
// collector gives them (date values count days from `dateBase`), `ref` the
// format the cell names.
void AppendDisplay(std::string& out, const FormatTable& table, uint32_t ref, CellKind kind, double value,
                   uint32_t dateBase);

// `value` in General: up to 10 significant digits.
void AppendGeneral(std::string& out, double value);

// The unit a time code of a duration block counts: 0 hours, 1 minutes,
// 2 seconds; -1 for any other code.
int DurationUnitOf(uint32_t code);

}  // namespace numconv

#endif
