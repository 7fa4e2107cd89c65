#include "filter/formats/format_codes.h"

#include <cstddef>

#include "filter/formats/number_format.h"
#include "filter/host/output_routines.h"

void OpenFormatBlock(FilterProc* proc, StyleRef ref) { SOOpenBlock(proc, kBlockFormat, ref, nullptr); }

void CloseFormatBlock(FilterProc* proc) { SOCloseBlock(proc, kBlockFormat); }

// The host reads the value during the call, so a local copy is enough.
void EmitConditionEntry(FilterProc* proc, int32_t comparison, StyleRef format, int32_t valueKind, double value) {
  SOSetAttr(proc, kAttrCondition, static_cast<uint32_t>(comparison), 0, format);
  SOCellValue(proc, valueKind, &value);
}

namespace {

const uint16_t kSpace = 0x20;

void EmitCodeBlock(FilterProc* proc, StyleRef ref, const uint16_t* codes, size_t count) {
  OpenFormatBlock(proc, ref);
  for (size_t i = 0; i < count; ++i) {
    // Codes below 256 are literal characters, not format elements.
    if (codes[i] < kCodeDigit)
      SOEmitChar(proc, codes[i]);
    else
      SOEmitCode(proc, codes[i]);
  }
  CloseFormatBlock(proc);
}

template <size_t N>
void EmitCodeBlock(FilterProc* proc, StyleRef ref, const uint16_t (&codes)[N]) {
  EmitCodeBlock(proc, ref, codes, N);
}

}  // namespace

// Four fixed blocks: the default number format (a conditional one that
// picks scientific notation from 1e11 on, grouped digits below), its two
// sub-formats, and the default date-time format.
void EmitDefaultFormats(FilterProc* proc) {
  const double kScientificFrom = 100000000000.0;
  OpenFormatBlock(proc, kNoNumberFormat);
  EmitConditionEntry(proc, kCompareAtLeast, kDefaultScientificFormat, kValueKindNumber, kScientificFrom);
  EmitConditionEntry(proc, kCompareBelow, kDefaultGroupedFormat, kValueKindNumber, kScientificFrom);
  CloseFormatBlock(proc);

  static const uint16_t kScientific[] = {kCodeDigit, kCodeDecimalPoint, kCodeDigit,    kCodeDigit, kCodeDigit,
                                         kCodeDigit, kCodeDigit,        kCodeExponent, kCodeDigit, kCodeDigit};
  EmitCodeBlock(proc, kDefaultScientificFormat, kScientific);

  static const uint16_t kGrouped[] = {kCodeOptionalDigit, kCodeThousands, kCodeOptionalDigit, kCodeOptionalDigit,
                                      kCodeDigit};
  EmitCodeBlock(proc, kDefaultGroupedFormat, kGrouped);

  static const uint16_t kDateTime[] = {
      kCodeMonth,         kCodeDateSeparator,    kCodeDay, kCodeDateSeparator, kCodeYearTwoDigits, kSpace, kCodeHours,
      kCodeTimeSeparator, kCodeMinutesTwoDigits, kSpace,   kCodeAmPm};
  EmitCodeBlock(proc, kNoDateFormat, kDateTime);
}

void EmitCurrencySymbol(FilterProc* proc, int32_t currency) {
  switch (currency) {
    case kCurrencyUsd:
      SOEmitCode(proc, kCodeCurrency);
      break;
    case kCurrencyEur:
      SOEmitChar(proc, 0x20AC);
      break;
    case kCurrencyGbp:
      SOEmitChar(proc, 0x00A3);
      break;
    case kCurrencyJpy:
      SOEmitChar(proc, 0x00A5);
      break;
    default:
      break;
  }
}
