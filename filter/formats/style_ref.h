#ifndef NUMFILTER_FORMATS_STYLE_REF_H
#define NUMFILTER_FORMATS_STYLE_REF_H

#include <cstddef>
#include <cstdint>

#include "filter/formats/style_table.h"

// An ID or IDREF (UTF-16, `length` units) to its StyleRef.
StyleRef ParseStyleRef(const uint16_t* id, size_t length);

StyleRef LookupNumberFormat(const StyleTable& table, StyleRef style);
StyleRef LookupDateFormat(const StyleTable& table, StyleRef style);
StyleRef LookupDurationFormat(const StyleTable& table, StyleRef style);

// The formats of a table entry; the "none" value of each for null.
StyleRef NumberFormatOf(const StyleTableEntry* entry);
StyleRef DateFormatOf(const StyleTableEntry* entry);
StyleRef DurationFormatOf(const StyleTableEntry* entry);

// Where lookups found styles, for one pass over cells. A table only grows
// while cells are read, so the first entry of a style stays the first; a
// remembered place is still checked against the table before it is used.
// All zero is empty.
constexpr uint32_t kStyleMemoSlots = 64;  // a power of two
struct StyleMemo {
  StyleRef style[kStyleMemoSlots];
  uint32_t place[kStyleMemoSlots];  // entry index plus one, 0 while free
};

// The first entry whose styleRef is `style`, as a scan of the table finds
// it; null when none is.
const StyleTableEntry* FindStyle(const StyleTable& table, StyleMemo* memo, StyleRef style);

#endif
