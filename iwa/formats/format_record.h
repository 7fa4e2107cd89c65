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
  kFormatCustomNumber = 270,
  kFormatCustomText = 271,
  kFormatCustomDate = 272,
  kFormatCustomCurrency = 274,
};

constexpr int32_t kAutomaticDecimals = 253;

// The 128-bit identifier that names a custom format.
struct FormatUuid {
  uint64_t high = 0;
  uint64_t low = 0;
};

struct FormatRecord {
  uint32_t type = 0;
  int32_t decimals = -1;  // -1 when not stored
  std::string_view currency;
  std::string_view dateTime;
  std::string_view custom;  // a custom format's format string
  bool thousands = false;
  bool accounting = false;
  int32_t negativeStyle = 0;    // 0 minus, 1 red, 2 parentheses, 3 red parentheses
  int32_t fractionAccuracy = 0; // -1, -2, -3 digits; or the denominator
  uint32_t durationStyle = 0;   // 0 compact (h:mm:ss), 1 short, 2 long
  uint32_t largestUnit = 0;     // week 1, day 2, hour 4, minute 8, second 16, millisecond 32
  uint32_t smallestUnit = 0;
  bool automaticUnits = false;
  uint64_t popupList = 0;  // key of the popup list entry
  bool hasPopupList = false;
  FormatUuid customUuid;
  bool hasCustomUuid = false;
};

int16_t ReadFormatRecord(const uint8_t* data, size_t length, FormatRecord* format);
// A uuid message: its two halves, f1 and f2.
int16_t ReadFormatUuid(const uint8_t* data, size_t length, FormatUuid* uuid);

#endif
