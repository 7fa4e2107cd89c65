#include "iwa/formats/format_record.h"

#include "iwa/status.h"
#include "iwa/wire/wire_reader.h"

int16_t ReadFormatRecord(const uint8_t* data, size_t length, FormatRecord* format) {
  *format = FormatRecord{};
  return ForEachField(data, length, [&](const WireField& f) -> int16_t {
    const auto text = [&] { return std::string_view(reinterpret_cast<const char*>(f.data), f.length); };
    switch (f.number) {
      case 1:
        if (IsVarint(f)) format->type = static_cast<uint32_t>(f.value);
        break;
      case 2:
        if (IsVarint(f)) format->decimals = static_cast<int32_t>(f.value & 0xFFFF);
        break;
      case 3:
        if (IsBytes(f)) format->currency = text();
        break;
      case 5:
        if (IsVarint(f)) format->thousands = f.value != 0;
        break;
      case 7:
        if (IsVarint(f)) format->durationStyle = static_cast<uint32_t>(f.value);
        break;
      case 15:
        if (IsVarint(f)) format->largestUnit = static_cast<uint32_t>(f.value);
        break;
      case 16:
        if (IsVarint(f)) format->smallestUnit = static_cast<uint32_t>(f.value);
        break;
      case 14:
        if (IsBytes(f)) format->dateTime = text();
        break;
      case 39:
        if (IsVarint(f)) {
          format->popupList = f.value;
          format->hasPopupList = true;
        }
        break;
      default:
        break;
    }
    return kIwaOk;
  });
}
