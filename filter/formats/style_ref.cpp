#include "filter/formats/style_ref.h"

#include <cstring>

#include "platform/loam/wstring.h"

namespace {

// The first entry whose styleRef is `style`; null when none is.
const StyleTableEntry* FindEntry(const StyleTable& table, StyleRef style) {
  if (table.first == nullptr) return nullptr;
  for (const StyleTableEntry* e = table.first; e < table.next; ++e)
    if (e->styleRef == style) return e;
  return nullptr;
}

// Whether the `length` units of id begin with the prefix: one comparison of
// a length known here, which the compiler makes a few word compares.
template <size_t N>
bool HasPrefix(const uint16_t* id, size_t length, const char16_t (&prefix)[N]) {
  static_assert(sizeof(char16_t) == sizeof(uint16_t));
  return length >= N - 1 && std::memcmp(id, prefix, (N - 1) * sizeof(uint16_t)) == 0;
}

// `kind` ORed with the decimal number from `start` on, as WString::toLong
// reads it (no digits there give the bare kind bits). The plain digits IDs
// carry are read here; a number with blanks, a sign or more than nine
// digits (which can overflow) is read by toLong itself.
StyleRef Numbered(const uint16_t* id, size_t length, size_t start, StyleRef kind) {
  auto isDigit = [&](size_t i) { return i < length && id[i] >= '0' && id[i] <= '9'; };
  size_t i = start;
  uint32_t number = 0;
  while (i - start < 9 && isDigit(i)) number = number * 10 + (id[i++] - '0');
  const bool plain = i == length || (i > start && !isDigit(i));
  if (plain) return kind | number;
  const tern::WString text(id, length);
  return kind | static_cast<StyleRef>(text.toLong(start, 10));
}

}  // namespace

// The kind bits of the first prefix the ID has, in this order, with the
// number right after it; kStyleRefNone for an ID with none of them.
StyleRef ParseStyleRef(const uint16_t* id, size_t length) {
  if (HasPrefix(id, length, u"SFTCellStyle-")) return Numbered(id, length, 13, kKindCellStyle);
  if (HasPrefix(id, length, u"SFUNumberFormat-")) return Numbered(id, length, 16, kKindNumberFormat);
  if (HasPrefix(id, length, u"SFUDateFormat-")) return Numbered(id, length, 14, kKindDateFormat);
  if (HasPrefix(id, length, u"SFUDurationFormat-")) return Numbered(id, length, 18, kKindDurationFormat);
  if (HasPrefix(id, length, u"SFTComputedFormatSpec-")) return Numbered(id, length, 22, kKindComputedFormat);
  return kStyleRefNone;
}

// The number format with the fraction flag when the style defined a
// fraction format itself.
StyleRef NumberFormatOf(const StyleTableEntry* e) {
  if (e == nullptr) return kNoNumberFormat;
  return e->fractionAccuracy != 0 ? (e->numberFormatRef | kFlagFractionVariant) : e->numberFormatRef;
}

StyleRef DateFormatOf(const StyleTableEntry* e) { return e != nullptr ? e->dateFormatRef : kNoDateFormat; }

StyleRef DurationFormatOf(const StyleTableEntry* e) {
  return e != nullptr ? e->durationFormatRef : kNoDurationFormat;
}

StyleRef LookupNumberFormat(const StyleTable& table, StyleRef style) {
  return NumberFormatOf(FindEntry(table, style));
}

StyleRef LookupDateFormat(const StyleTable& table, StyleRef style) { return DateFormatOf(FindEntry(table, style)); }

StyleRef LookupDurationFormat(const StyleTable& table, StyleRef style) {
  return DurationFormatOf(FindEntry(table, style));
}

const StyleTableEntry* FindStyle(const StyleTable& table, StyleMemo* memo, StyleRef style) {
  const uint32_t slot = (style ^ (style >> 16)) & (kStyleMemoSlots - 1);
  const uint32_t place = memo->place[slot];
  if (place != 0 && memo->style[slot] == style && table.first != nullptr &&
      place <= static_cast<size_t>(table.next - table.first) && table.first[place - 1].styleRef == style) {
    return &table.first[place - 1];
  }
  const StyleTableEntry* e = FindEntry(table, style);
  if (e != nullptr) {
    memo->style[slot] = style;
    memo->place[slot] = static_cast<uint32_t>(e - table.first) + 1;
  }
  return e;
}
