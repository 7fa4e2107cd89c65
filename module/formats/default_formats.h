#ifndef NUMFILTER_MODULE_FORMATS_DEFAULT_FORMATS_H
#define NUMFILTER_MODULE_FORMATS_DEFAULT_FORMATS_H

// The four fixed blocks every document starts with, for any module's
// FilterProc: the default number format (a conditional one that picks
// scientific notation from 1e11 on, grouped digits below), its two
// sub-formats, and the default date-time format.

#include <cstddef>
#include <cstdint>

#include "module/formats/format_elements.h"

namespace default_formats {

// Codes below 256 are literal characters, not format elements.
template <typename Proc, size_t N>
void CodeBlock(Proc* proc, StyleRef ref, const uint16_t (&codes)[N]) {
  format_blocks::Open(proc, ref);
  for (uint16_t code : codes) {
    if (code < kCodeDigit)
      SOEmitChar(proc, code);
    else
      SOEmitCode(proc, code);
  }
  format_blocks::Close(proc);
}

}  // namespace default_formats

template <typename Proc>
void EmitDefaultFormatBlocks(Proc* proc) {
  const double kScientificFrom = 100000000000.0;
  format_blocks::Open(proc, kNoNumberFormat);
  format_blocks::ConditionEntry(proc, kCompareAtLeast, kDefaultScientificFormat, kValueKindNumber, kScientificFrom);
  format_blocks::ConditionEntry(proc, kCompareBelow, kDefaultGroupedFormat, kValueKindNumber, kScientificFrom);
  format_blocks::Close(proc);

  const uint16_t kSpace = 0x20;
  static const uint16_t kScientific[] = {kCodeDigit, kCodeDecimalPoint, kCodeDigit,    kCodeDigit, kCodeDigit,
                                         kCodeDigit, kCodeDigit,        kCodeExponent, kCodeDigit, kCodeDigit};
  default_formats::CodeBlock(proc, kDefaultScientificFormat, kScientific);
  static const uint16_t kGrouped[] = {kCodeOptionalDigit, kCodeThousands, kCodeOptionalDigit, kCodeOptionalDigit,
                                      kCodeDigit};
  default_formats::CodeBlock(proc, kDefaultGroupedFormat, kGrouped);
  static const uint16_t kDateTime[] = {
      kCodeMonth,         kCodeDateSeparator,    kCodeDay, kCodeDateSeparator, kCodeYearTwoDigits, kSpace, kCodeHours,
      kCodeTimeSeparator, kCodeMinutesTwoDigits, kSpace,   kCodeAmPm};
  default_formats::CodeBlock(proc, kNoDateFormat, kDateTime);
}

#endif
