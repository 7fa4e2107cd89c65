#include "filter/formats/style_ref.h"

#include "platform/loam/wstring.h"

namespace {

struct RefPrefix {
  const char* text;
  size_t length;
  StyleRef kind;
};

// Tested in this order; the number starts right after the prefix.
const RefPrefix kPrefixes[] = {
    {"SFTCellStyle-", 13, kKindCellStyle},
    {"SFUNumberFormat-", 16, kKindNumberFormat},
    {"SFUDateFormat-", 14, kKindDateFormat},
    {"SFUDurationFormat-", 18, kKindDurationFormat},
    {"SFTComputedFormatSpec-", 22, kKindComputedFormat},
};

// The first entry whose styleRef is `style`; null when none is.
const StyleTableEntry* FindEntry(const StyleTable& table, StyleRef style) {
  if (table.first == nullptr) return nullptr;
  for (const StyleTableEntry* e = table.first; e < table.next; ++e)
    if (e->styleRef == style) return e;
  return nullptr;
}

}  // namespace

// Whether the `length` units of id begin with the ASCII prefix.
bool HasPrefix(const uint16_t* id, size_t length, const RefPrefix& prefix) {
  if (length < prefix.length) return false;
  for (size_t i = 0; i < prefix.length; ++i) {
    if (id[i] != static_cast<unsigned char>(prefix.text[i])) return false;
  }
  return true;
}

// Kind bits of the prefix ORed with the decimal number after it, as
// WString::toLong reads it (an ID with no digits there gives the bare kind
// bits); kStyleRefNone for an ID with none of the prefixes. The plain
// digits IDs carry are read here; a number with blanks, a sign or more
// than nine digits (which can overflow) is read by toLong itself.
StyleRef ParseStyleRef(const uint16_t* id, size_t length) {
  for (const RefPrefix& p : kPrefixes) {
    if (!HasPrefix(id, length, p)) continue;
    auto isDigit = [&](size_t i) { return i < length && id[i] >= '0' && id[i] <= '9'; };
    size_t i = p.length;
    uint32_t number = 0;
    while (i - p.length < 9 && isDigit(i)) number = number * 10 + (id[i++] - '0');
    const bool plain = i == length || (i > p.length && !isDigit(i));
    if (plain) return p.kind | number;
    const tern::WString text(id, length);
    return p.kind | static_cast<StyleRef>(text.toLong(p.length, 10));
  }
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
