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
StyleRef LookupNumberFormat(const StyleTable& table, StyleRef style) {
  const StyleTableEntry* e = FindEntry(table, style);
  if (e == nullptr) return kNoNumberFormat;
  return e->fractionAccuracy != 0 ? (e->numberFormatRef | kFlagFractionVariant) : e->numberFormatRef;
}

StyleRef LookupDateFormat(const StyleTable& table, StyleRef style) {
  const StyleTableEntry* e = FindEntry(table, style);
  return e != nullptr ? e->dateFormatRef : kNoDateFormat;
}

StyleRef LookupDurationFormat(const StyleTable& table, StyleRef style) {
  const StyleTableEntry* e = FindEntry(table, style);
  return e != nullptr ? e->durationFormatRef : kNoDurationFormat;
}
