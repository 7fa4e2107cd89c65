#include <cstddef>
#include <cstdint>

#include "filter/formats/cell_style.h"
#include "filter/formats/format_codes.h"
#include "filter/formats/format_emit.h"
#include "filter/host/output_routines.h"

namespace {

// Host fraction kind for a document's fraction accuracy; 0 when there is
// none. The kinds run one, two, three digits, halves, quarters, eighths,
// sixteenths, tenths, hundredths.
uint16_t FractionCode(int32_t accuracy) {
  switch (accuracy) {
    case -1:
      return kCodeFractionOneDigit;
    case -2:
      return kCodeFractionTwoDigits;
    case -3:
      return kCodeFractionThreeDigits;
    case 2:
      return kCodeFractionHalves;
    case 4:
      return kCodeFractionQuarters;
    case 8:
      return kCodeFractionEighths;
    case 16:
      return kCodeFractionSixteenths;
    case 10:
      return kCodeFractionTenths;
    case 100:
      return kCodeFractionHundredths;
    default:
      return 0;
  }
}

// The document's condition operator (equal, below, above, at most, at
// least) as the host's comparison code.
int32_t ComparisonFor(uint32_t op) {
  static const int32_t kCodes[] = {kCompareEqual, kCompareBelow, kCompareAbove, kCompareAtMost, kCompareAtLeast};
  return op < 5 ? kCodes[op] : kCompareNone;
}

bool SplitsNegative(const NumberFormat& f) { return f.negativeStyle == 2 || f.negativeStyle == 3; }

// One walk of a format string into the open block(s).
class FormatWalk {
 public:
  FormatWalk(FilterProc* proc, const NumberFormat& f, int32_t formatType)
      : proc_(proc),
        f_(f),
        floatType_(formatType == kFormatTypeFloat),
        // Records from the reader are bounded already; a record built
        // elsewhere gets the same bounds, so no count can run away.
        decimals_(f.decimalPlaces > kMaxFormatCount ? -1 : f.decimalPlaces),
        minWidth_(f.minIntegerWidth > kMaxFormatCount ? kMaxFormatCount : f.minIntegerWidth) {}

  void Run();

 private:
  void Emit(uint16_t code) { SOEmitCode(proc_, code); }
  void PadIntegerDigits() {
    for (; integerDigits_ < minWidth_; ++integerDigits_) Emit(kCodeDigit);
  }
  void PadDecimals() {
    for (; decimalCount_ < decimals_; ++decimalCount_) Emit(kCodeDigit);
  }
  bool InDecimals() const { return decimalCount_ != -1; }
  void Digit(uint16_t integerCode);
  void Percent();
  void Section();
  void InsertTexts(size_t remaining);
  // Largest inserted-text position in 1..limit, 0 when there is none.
  size_t NextInsertPosition(size_t limit) const;

  FilterProc* proc_;
  const NumberFormat& f_;
  const bool floatType_;
  const int32_t decimals_;
  const int32_t minWidth_;
  // Wider than any count a string can reach.
  int64_t integerDigits_ = 0;
  int64_t decimalCount_ = -1;
  bool stop_ = false;
  size_t nextInsert_ = 0;
};

size_t FormatWalk::NextInsertPosition(size_t limit) const {
  size_t best = 0;
  for (const InterstitialString* s = f_.interstitialHead; s != nullptr; s = s->next)
    if (s->position <= limit && s->position > best) best = s->position;
  return best;
}

// Texts whose position is the number of characters left, in list order.
// The list is walked once per distinct position, not once per character.
void FormatWalk::InsertTexts(size_t remaining) {
  // A position passed over (the sign after "E") loses its texts.
  if (nextInsert_ > remaining) nextInsert_ = NextInsertPosition(remaining);
  if (nextInsert_ != remaining) return;
  for (const InterstitialString* s = f_.interstitialHead; s != nullptr; s = s->next)
    if (s->position == remaining)
      SOEmitText(proc_, s->text.data(), static_cast<uint32_t>(s->text.length()), kCharSetUtf16);
  nextInsert_ = NextInsertPosition(remaining - 1);
}

void FormatWalk::Digit(uint16_t integerCode) {
  if (!InDecimals()) {
    Emit(integerCode);
    ++integerDigits_;
    return;
  }
  // The attribute, not the string, decides how many decimals show.
  ++decimalCount_;
  if (decimalCount_ <= decimals_) Emit(kCodeDigit);
}

void FormatWalk::Percent() {
  if (!InDecimals()) {
    if (decimals_ == 0 && !floatType_) {
      Emit(kCodePercent);
      return;
    }
    PadIntegerDigits();
    Emit(kCodeDecimalPoint);
    decimalCount_ = 0;
  }
  PadDecimals();
  Emit(kCodePercent);
}

void FormatWalk::Section() {
  if (!SplitsNegative(f_)) {
    stop_ = true;
    return;
  }
  CloseFormatBlock(proc_);
  OpenFormatBlock(proc_, f_.ref | kFlagNegativeSection);
  decimalCount_ = -1;
  if (f_.accountingStyle) EmitCurrencySymbol(proc_, f_.currency);
}

void FormatWalk::Run() {
  const uint16_t* text = f_.formatString.data();
  const size_t length = f_.formatString.length();
  nextInsert_ = NextInsertPosition(length);
  for (size_t j = 0; j < length && !stop_ && !proc_->aborted; ++j) {
    if (nextInsert_ != 0) InsertTexts(length - j);
    const uint16_t c = text[j];
    switch (c) {
      case u'#':
        Digit(kCodeOptionalDigit);
        break;
      case u'0':
        Digit(kCodeDigit);
        break;
      case u'.':
        PadIntegerDigits();
        decimalCount_ = 0;
        if (decimals_ != 0 || floatType_) Emit(kCodeDecimalPoint);
        break;
      case u'%':
        Percent();
        break;
      case u',':
        if (f_.showThousandsSeparator) Emit(kCodeThousands);
        break;
      case u'E':
        Emit(kCodeExponent);
        decimalCount_ = -1;
        if (j + 1 < length && (text[j + 1] == u'+' || text[j + 1] == u'-')) ++j;
        break;
      case u';':
        if (InDecimals()) PadDecimals();
        Section();
        break;
      case u'\'':
        break;
      case 0x00A4:
        if (!f_.accountingStyle) EmitCurrencySymbol(proc_, f_.currency);
        break;
      default:
        // Decimals the string lacks go before a literal that ends it.
        if (InDecimals() && j + 1 == length) PadDecimals();
        SOEmitChar(proc_, c);
        break;
    }
  }
  PadIntegerDigits();
  if (InDecimals()) PadDecimals();
}

}  // namespace

// One block under `ref` (split into a selector block and two section
// blocks for negative styles 2 and 3), preceded by the fraction variant
// when the format has a fraction accuracy. A format without ID has none.
void EmitNumberFormat(FilterProc* proc, const NumberFormat& format, int32_t formatType) {
  if (format.ref == kNoNumberFormat || proc->aborted) return;
  if (format.fractionAccuracy != 0) {
    OpenFormatBlock(proc, format.ref | kFlagFractionVariant);
    if (uint16_t code = FractionCode(format.fractionAccuracy)) SOEmitCode(proc, code);
    CloseFormatBlock(proc);
  }
  OpenFormatBlock(proc, format.ref);
  if (SplitsNegative(format)) {
    EmitConditionEntry(proc, kCompareAtLeast, format.ref | kFlagPositiveSection, kValueKindZero, 0.0);
    EmitConditionEntry(proc, kCompareBelow, format.ref | kFlagNegativeSection, kValueKindZero, 0.0);
    CloseFormatBlock(proc);
    OpenFormatBlock(proc, format.ref | kFlagPositiveSection);
  }
  if (format.accountingStyle) EmitCurrencySymbol(proc, format.currency);
  FormatWalk(proc, format, formatType).Run();
  CloseFormatBlock(proc);
}

// The selector block under `ref` (one entry per condition, then the
// default entry), then the blocks of the formats it selects.
void EmitConditionalFormat(FilterProc* proc, const ConditionalFormat& format, StyleRef ref) {
  if (proc->aborted) return;
  int32_t count = format.conditionCount;
  if (count < 0) count = 0;
  if (count > kMaxConditions) count = kMaxConditions;
  const bool hasDefault = format.defaultFormat.ref != kNoNumberFormat;

  OpenFormatBlock(proc, ref);
  for (int32_t k = 0; k < count; ++k)
    EmitConditionEntry(proc, ComparisonFor(format.conditionOperator[k]), format.conditionFormat[k].ref,
                       kValueKindNumber, format.conditionValue[k]);
  if (hasDefault) SOSetAttr(proc, kAttrCondition, kCompareDefault, 0, format.defaultFormat.ref);
  CloseFormatBlock(proc);

  for (int32_t k = 0; k < count; ++k) EmitNumberFormat(proc, format.conditionFormat[k], -1);
  if (hasDefault) EmitNumberFormat(proc, format.defaultFormat, -1);
}
