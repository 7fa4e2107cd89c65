#ifndef NUMFILTER_FORMATS_STYLE_TABLE_H
#define NUMFILTER_FORMATS_STYLE_TABLE_H

#include <cstdint>

#include "numfilter/numfilter.h"

struct StyleTableEntry {
  uint32_t styleRef;
  uint32_t numberFormatRef;
  uint32_t dateFormatRef;
  uint32_t durationFormatRef;
  uint32_t fractionAccuracy;
};
static_assert(sizeof(StyleTableEntry) == 20);

// Growable array on the process heap; all null while empty.
struct StyleTable {
  StyleTableEntry* block;
  StyleTableEntry* first;
  StyleTableEntry* next;
  StyleTableEntry* end;
};

#endif
