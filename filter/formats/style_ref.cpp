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

// Kind bits of the prefix ORed with the decimal number after it, as
// WString::toLong reads it (an ID with no digits there gives the bare kind
// bits); kStyleRefNone for an ID with none of the prefixes. IDs of cells
// are short, so the string stays inside the WString and costs no
// allocation.
StyleRef ParseStyleRef(const uint16_t* id, size_t length) {
  const tern::WString text(id, length);
  for (const RefPrefix& p : kPrefixes)
    if (text.startsWith(p.text)) return p.kind | static_cast<StyleRef>(text.toLong(p.length, 10));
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
