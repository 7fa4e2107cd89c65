/*
 * Sends the formats that cells fall back on, as fixed sequences of host codes. The block under
 * kNoNumberFormat holds no digits itself: it picks one of two other blocks by the cell's value,
 * and those follow it under the references its conditions name.
 */
#include "iwa/formats/default_formats.h"

#include <cstddef>

#include "iwa/frame/filter_proc.h"
#include "module/host/output_calls.h"

namespace {

// An array may mix elements with plain characters: the two ' ' entries of kDateTime go out through
// SOEmitChar, the rest through SOEmitCode.
void EmitCodeBlock(FilterProc* proc, StyleRef ref, const uint16_t* codes, size_t count) {
  SOOpenBlock(proc, kBlockFormat, ref, nullptr);
  for (size_t i = 0; i < count; ++i) {
    // Codes below 256 are literal characters, not format elements.
    if (codes[i] < kCodeDigit)
      SOEmitChar(proc, codes[i]);
    else
      SOEmitCode(proc, codes[i]);
  }
  SOCloseBlock(proc, kBlockFormat);
}

// The attribute carries the comparison and the format to use; the number compared against follows
// it as a cell value, so the two calls stay together in this order.
void EmitCondition(FilterProc* proc, int32_t comparison, StyleRef format, double value) {
  SOSetAttr(proc, kAttrCondition, static_cast<uint32_t>(comparison), 0, format);
  SOCellValue(proc, kValueKindNumber, &value);
}

}  // namespace

void EmitDefaultFormats(FilterProc* proc) {
  // Both conditions share this bound, so no value falls between them: 99999999999 is grouped,
  // 100000000000 is scientific.
  const double kScientificFrom = 100000000000.0;
  SOOpenBlock(proc, kBlockFormat, kNoNumberFormat, nullptr);
  EmitCondition(proc, kCompareAtLeast, kDefaultScientificFormat, kScientificFrom);
  EmitCondition(proc, kCompareBelow, kDefaultGroupedFormat, kScientificFrom);
  SOCloseBlock(proc, kBlockFormat);

  static const uint16_t kScientific[] = {kCodeDigit, kCodeDecimalPoint, kCodeDigit,    kCodeDigit, kCodeDigit,
                                         kCodeDigit, kCodeDigit,        kCodeExponent, kCodeDigit, kCodeDigit};
  EmitCodeBlock(proc, kDefaultScientificFormat, kScientific, sizeof kScientific / sizeof kScientific[0]);
  // Equivalent to "#,##0": only the last digit is required, so zero still shows a digit.
  static const uint16_t kGrouped[] = {kCodeOptionalDigit, kCodeThousands, kCodeOptionalDigit, kCodeOptionalDigit,
                                      kCodeDigit};
  EmitCodeBlock(proc, kDefaultGroupedFormat, kGrouped, sizeof kGrouped / sizeof kGrouped[0]);
  static const uint16_t kDateTime[] = {
      kCodeMonth,         kCodeDateSeparator,    kCodeDay, kCodeDateSeparator, kCodeYearTwoDigits, ' ', kCodeHours,
      kCodeTimeSeparator, kCodeMinutesTwoDigits, ' ',      kCodeAmPm};
  EmitCodeBlock(proc, kNoDateFormat, kDateTime, sizeof kDateTime / sizeof kDateTime[0]);
}
