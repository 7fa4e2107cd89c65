#ifndef NUMFILTER_MODULE_FORMATS_NUMBER_PATTERN_H
#define NUMFILTER_MODULE_FORMATS_NUMBER_PATTERN_H

// A number format given as a format string and its attributes, as host
// format blocks: one walk of the string, in which the attributes decide how
// many digits show, whether the point shows, whether values below zero get
// a section of their own and where currency symbols and inserted texts go.
//
// `Format` is a module's record with the fields of NumberPattern below
// (`formatString` with data() and length() in UTF-16 units, and
// `interstitialHead`, a list of nodes with `text`, `position` and `next`).

#include <cstddef>
#include <cstdint>

#include "module/formats/format_elements.h"

// Counts taken from a document that drive loops of output calls stop here:
// decimal places above it count as none given, minimum widths above it
// count as this much.
enum : int32_t { kMaxFormatCount = 255 };

// UTF-16 text a NumberPattern borrows.
struct Utf16View {
  const uint16_t* units = nullptr;
  size_t count = 0;
  const uint16_t* data() const { return units; }
  size_t length() const { return count; }
};

// A text inserted into the format where `position` characters of the
// format string remain.
struct InsertedText {
  Utf16View text;
  uint32_t position = 0;
  const InsertedText* next = nullptr;
};

// A number format for modules whose own records are not shaped this way.
struct NumberPattern {
  StyleRef ref = 0;
  Utf16View formatString;
  int32_t minIntegerWidth = 0;
  int32_t decimalPlaces = -1;  // -1: none given
  int32_t negativeStyle = 0;   // 2 and 3 give values below zero a section of their own
  int32_t fractionAccuracy = 0;
  uint8_t showThousandsSeparator = 0;
  uint8_t accountingStyle = 0;
  int32_t currency = kCurrencyNone;
  const InsertedText* interstitialHead = nullptr;
};

namespace number_pattern {

template <typename Format>
bool SplitsNegative(const Format& f) {
  return f.negativeStyle == 2 || f.negativeStyle == 3;
}

// One walk of a format string into the open block(s).
template <typename Proc, typename Format>
class Walk {
 public:
  Walk(Proc* proc, const Format& f, bool floatType)
      : proc_(proc),
        f_(f),
        floatType_(floatType),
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

  Proc* proc_;
  const Format& f_;
  const bool floatType_;
  const int32_t decimals_;
  const int32_t minWidth_;
  // Wider than any count a string can reach.
  int64_t integerDigits_ = 0;
  int64_t decimalCount_ = -1;
  bool stop_ = false;
  size_t nextInsert_ = 0;
};

template <typename Proc, typename Format>
size_t Walk<Proc, Format>::NextInsertPosition(size_t limit) const {
  size_t best = 0;
  for (auto* s = f_.interstitialHead; s != nullptr; s = s->next)
    if (s->position <= limit && s->position > best) best = s->position;
  return best;
}

// Texts whose position is the number of characters left, in list order.
// The list is walked once per distinct position, not once per character.
template <typename Proc, typename Format>
void Walk<Proc, Format>::InsertTexts(size_t remaining) {
  // A position passed over (the sign after "E") loses its texts.
  if (nextInsert_ > remaining) nextInsert_ = NextInsertPosition(remaining);
  if (nextInsert_ != remaining) return;
  for (auto* s = f_.interstitialHead; s != nullptr; s = s->next)
    if (s->position == remaining)
      SOEmitText(proc_, s->text.data(), static_cast<uint32_t>(s->text.length()), kCharSetUtf16);
  nextInsert_ = NextInsertPosition(remaining - 1);
}

template <typename Proc, typename Format>
void Walk<Proc, Format>::Digit(uint16_t integerCode) {
  if (!InDecimals()) {
    Emit(integerCode);
    ++integerDigits_;
    return;
  }
  // The attribute, not the string, decides how many decimals show.
  ++decimalCount_;
  if (decimalCount_ <= decimals_) Emit(kCodeDigit);
}

template <typename Proc, typename Format>
void Walk<Proc, Format>::Percent() {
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

template <typename Proc, typename Format>
void Walk<Proc, Format>::Section() {
  if (!SplitsNegative(f_)) {
    stop_ = true;
    return;
  }
  format_blocks::Close(proc_);
  format_blocks::Open(proc_, f_.ref | kFlagNegativeSection);
  decimalCount_ = -1;
  if (f_.accountingStyle) format_blocks::CurrencySymbol(proc_, f_.currency);
}

template <typename Proc, typename Format>
void Walk<Proc, Format>::Run() {
  const uint16_t* text = f_.formatString.data();
  const size_t length = f_.formatString.length();
  nextInsert_ = NextInsertPosition(length);
  for (size_t j = 0; j < length && !stop_ && !proc_->aborted; ++j) {
    if (nextInsert_ != 0) InsertTexts(length - j);
    const uint16_t c = text[j];
    switch (c) {
      case u'#': Digit(kCodeOptionalDigit); break;
      case u'0': Digit(kCodeDigit); break;
      case u'.':
        PadIntegerDigits();
        decimalCount_ = 0;
        if (decimals_ != 0 || floatType_) Emit(kCodeDecimalPoint);
        break;
      case u'%': Percent(); break;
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
      case u'\'': break;
      case 0x00A4:
        if (!f_.accountingStyle) format_blocks::CurrencySymbol(proc_, f_.currency);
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

}  // namespace number_pattern

// One block under `format.ref` (split into a selector block and two
// section blocks for negative styles 2 and 3), preceded by the fraction
// variant (ref | kFlagFractionVariant, only the fraction element) when the
// format has a fraction accuracy. `floatType`: the format shows a value's
// own decimals, so the point shows even with no decimal places.
template <typename Proc, typename Format>
void EmitNumberPattern(Proc* proc, const Format& format, bool floatType) {
  if (proc->aborted) return;
  if (format.fractionAccuracy != 0) {
    format_blocks::Open(proc, format.ref | kFlagFractionVariant);
    if (uint16_t code = FractionCode(format.fractionAccuracy)) SOEmitCode(proc, code);
    format_blocks::Close(proc);
  }
  format_blocks::Open(proc, format.ref);
  if (number_pattern::SplitsNegative(format)) {
    format_blocks::ConditionEntry(proc, kCompareAtLeast, format.ref | kFlagPositiveSection, kValueKindZero, 0.0);
    format_blocks::ConditionEntry(proc, kCompareBelow, format.ref | kFlagNegativeSection, kValueKindZero, 0.0);
    format_blocks::Close(proc);
    format_blocks::Open(proc, format.ref | kFlagPositiveSection);
  }
  if (format.accountingStyle) format_blocks::CurrencySymbol(proc, format.currency);
  number_pattern::Walk<Proc, Format>(proc, format, floatType).Run();
  format_blocks::Close(proc);
}

#endif
