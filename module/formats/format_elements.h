#ifndef NUMFILTER_MODULE_FORMATS_FORMAT_ELEMENTS_H
#define NUMFILTER_MODULE_FORMATS_FORMAT_ELEMENTS_H

// Pieces of format blocks every module sends the same way, for any
// module's FilterProc: the block frame, condition entries, the currency
// symbol and the fraction kind of an accuracy.

#include <cstdint>

#include "module/host/output_calls.h"
#include "numfilter/numfilter.h"

enum CurrencyCode : int32_t {
  kCurrencyNone = -1,
  kCurrencyUsd = 0,
  kCurrencyEur = 1,
  kCurrencyGbp = 2,
  kCurrencyJpy = 3,
};

namespace format_blocks {

template <typename Proc>
void Open(Proc* proc, StyleRef ref) {
  SOOpenBlock(proc, kBlockFormat, ref, nullptr);
}

template <typename Proc>
void Close(Proc* proc) {
  SOCloseBlock(proc, kBlockFormat);
}

// SOSetAttr(128, comparison, 0, format) and SOCellValue(kind, 0, &value);
// the host reads the value during the call, so a local copy is enough.
template <typename Proc>
void ConditionEntry(Proc* proc, int32_t comparison, StyleRef format, int32_t valueKind, double value) {
  SOSetAttr(proc, kAttrCondition, static_cast<uint32_t>(comparison), 0, format);
  SOCellValue(proc, valueKind, &value);
}

// The host's sign for dollars, the character for the euro, pound and yen;
// nothing for any other currency.
template <typename Proc>
void CurrencySymbol(Proc* proc, int32_t currency) {
  switch (currency) {
    case kCurrencyUsd: SOEmitCode(proc, kCodeCurrency); break;
    case kCurrencyEur: SOEmitChar(proc, 0x20AC); break;
    case kCurrencyGbp: SOEmitChar(proc, 0x00A3); break;
    case kCurrencyJpy: SOEmitChar(proc, 0x00A5); break;
    default: break;
  }
}

}  // namespace format_blocks

// The host's fraction kind for a fraction accuracy (-1, -2, -3 digits;
// 2, 4, 8, 16, 10, 100 as the denominator); 0 when there is none. The
// kinds run one, two, three digits, halves, quarters, eighths,
// sixteenths, tenths, hundredths.
inline uint16_t FractionCode(int32_t accuracy) {
  switch (accuracy) {
    case -1: return kCodeFractionOneDigit;
    case -2: return kCodeFractionTwoDigits;
    case -3: return kCodeFractionThreeDigits;
    case 2: return kCodeFractionHalves;
    case 4: return kCodeFractionQuarters;
    case 8: return kCodeFractionEighths;
    case 16: return kCodeFractionSixteenths;
    case 10: return kCodeFractionTenths;
    case 100: return kCodeFractionHundredths;
    default: return 0;
  }
}

#endif
