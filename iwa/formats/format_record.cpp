/*
 * Decodes one serialized format message, field by field, into a flat record. ForEachField walks
 * the bytes and hands each field to a lambda that picks the member by field number; a number
 * without a case, or a field of the wrong wire type, leaves the default in place. The nested
 * identifier of a custom format goes through ReadFormatUuid in the same way.
 */
#include "iwa/formats/format_record.h"

#include "iwa/status.h"
#include "iwa/wire/wire_reader.h"

int16_t ReadFormatRecord(const uint8_t* data, size_t length, FormatRecord* format) {
  *format = FormatRecord{};
  return ForEachField(data, length, [&](const WireField& f) -> int16_t {
    // The view points into the input bytes, so they must outlive the record.
    const auto text = [&] { return std::string_view(reinterpret_cast<const char*>(f.data), f.length); };
    // Signed fields come as their low 32 bits, whether written in 5 or 10 bytes.
    const auto signed32 = [&] { return static_cast<int32_t>(static_cast<uint32_t>(f.value)); };
    switch (f.number) {
      case 1:
        if (IsVarint(f)) format->type = static_cast<uint32_t>(f.value);
        break;
      case 2:
        // Only the low 16 bits are kept, so a stored count is 0 to 65535 and can't be mistaken for
        // the -1 of an absent field.
        if (IsVarint(f)) format->decimals = static_cast<int32_t>(f.value & 0xFFFF);
        break;
      case 3:
        if (IsBytes(f)) format->currency = text();
        break;
      case 4:
        // A stored 0xFFFFFFFFFFFFFFFD comes out as -3.
        if (IsVarint(f)) format->negativeStyle = signed32();
        break;
      case 5:
        if (IsVarint(f)) format->thousands = f.value != 0;
        break;
      case 6:
        if (IsVarint(f)) format->accounting = f.value != 0;
        break;
      case 7:
        if (IsVarint(f)) format->durationStyle = static_cast<uint32_t>(f.value);
        break;
      case 11:
        if (IsVarint(f)) format->fractionAccuracy = signed32();
        break;
      case 14:
        if (IsBytes(f)) format->dateTime = text();
        break;
      case 15:
        if (IsVarint(f)) format->largestUnit = static_cast<uint32_t>(f.value);
        break;
      case 16:
        if (IsVarint(f)) format->smallestUnit = static_cast<uint32_t>(f.value);
        break;
      case 18:
        if (IsBytes(f)) format->custom = text();
        break;
      case 39:
        if (IsVarint(f)) {
          format->popupList = f.value;
          // Key 0 is also the default, so the flag alone tells that a key was stored.
          format->hasPopupList = true;
        }
        break;
      case 40:
        if (IsVarint(f)) format->automaticUnits = f.value != 0;
        break;
      case 41:
        if (!IsBytes(f)) break;
        format->hasCustomUuid = true;
        // An error inside the nested message becomes the result of this field.
        return ReadFormatUuid(f.data, f.length, &format->customUuid);
      default:
        break;
    }
    return kIwaOk;
  });
}

int16_t ReadFormatUuid(const uint8_t* data, size_t length, FormatUuid* uuid) {
  return ForEachField(data, length, [&](const WireField& u) -> int16_t {
    if (u.number == 1 && IsVarint(u)) uuid->high = u.value;
    if (u.number == 2 && IsVarint(u)) uuid->low = u.value;
    return kIwaOk;
  });
}
