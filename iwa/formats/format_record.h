#ifndef NUMFILTER_IWA_FORMATS_FORMAT_RECORD_H
#define NUMFILTER_IWA_FORMATS_FORMAT_RECORD_H

// A format record of a table's format list: what kind of format it is and
// the parts a cell's output depends on.

#include <cstddef>
#include <cstdint>
#include <string_view>

enum : uint32_t {
  kFormatNumber = 256,
  kFormatCurrency = 257,
  kFormatPercent = 258,
  kFormatScientific = 259,
  kFormatText = 260,
  kFormatDate = 261,
  kFormatFraction = 262,
  kFormatCheckbox = 263,
  kFormatPopup = 266,
  kFormatDuration = 268,
};

constexpr int32_t kAutomaticDecimals = 253;

struct FormatRecord {
  uint32_t type = 0;
  int32_t decimals = -1;  // -1 when not stored
  std::string_view currency;
  std::string_view dateTime;
  bool thousands = false;
  uint32_t durationStyle = 0;   // 0 compact (h:mm:ss), 1 short, 2 long
  uint32_t largestUnit = 0;     // week 1, day 2, hour 4, minute 8, second 16, millisecond 32
  uint32_t smallestUnit = 0;
  uint64_t popupList = 0;  // key of the popup list entry
  bool hasPopupList = false;
};

int16_t ReadFormatRecord(const uint8_t* data, size_t length, FormatRecord* format);

#endif
