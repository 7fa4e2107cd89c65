#ifndef NUMFILTER_FORMATS_NUMBER_FORMAT_H
#define NUMFILTER_FORMATS_NUMBER_FORMAT_H

// Parse-time records of a number-format (or default-format) element and of
// a conditional-number-format element, and their readers.

#include <cstdint>

#include "filter/formats/style_table.h"
#include "module/formats/number_pattern.h"
#include "platform/loam/wstring.h"
#include "platform/quarto/quarto.h"

// A text inserted into the format where `position` characters of the
// format string remain.
struct InterstitialString {
  tern::WString text;
  uint32_t position = 0;
  InterstitialString* next = nullptr;
};

struct NumberFormat {
  StyleRef ref = kNoNumberFormat;
  tern::WString formatString;
  int32_t minIntegerWidth = 0;
  int32_t decimalPlaces = -1;
  int32_t negativeStyle = 0;
  int32_t fractionAccuracy = 0;
  uint8_t showThousandsSeparator = 0;
  uint8_t accountingStyle = 0;
  int32_t currency = kCurrencyNone;
  // Owned list, in document order; `indexCursor` is the node the next
  // interstitial index belongs to.
  InterstitialString* interstitialHead = nullptr;
  InterstitialString* interstitialTail = nullptr;
  InterstitialString* indexCursor = nullptr;

  NumberFormat() = default;
  NumberFormat(const NumberFormat&) = delete;
  NumberFormat& operator=(const NumberFormat&) = delete;
  ~NumberFormat();
};

enum : int32_t { kMaxConditions = 3 };

struct ConditionalFormat {
  int32_t conditionCount = 0;
  uint32_t conditionOperator[kMaxConditions] = {};
  double conditionValue[kMaxConditions] = {};
  NumberFormat conditionFormat[kMaxConditions];
  NumberFormat defaultFormat;
};

// Reader positioned just past the start tag of a number-format or
// default-format element. 0, a reader status, or 9 for an interstitial
// index with no string to belong to (or no memory for a string).
int16_t ParseNumberFormat(XmlReader* reader, NumberFormat* format);
// Reader positioned just past the start tag of a conditional-number-format.
// Conditions and formats beyond the three slots are read and dropped.
int16_t ParseConditionalFormat(XmlReader* reader, ConditionalFormat* format);

#endif
