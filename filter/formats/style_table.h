#ifndef NUMFILTER_FORMATS_STYLE_TABLE_H
#define NUMFILTER_FORMATS_STYLE_TABLE_H

#include <cstdint>

typedef uint32_t StyleRef;

// Reserved and kind values of a StyleRef.
enum : StyleRef {
  kStyleRefNone = 0x80000000,
  kNoNumberFormat = 0xA0000000,
  kDefaultScientificFormat = 0xA0000001,
  kDefaultGroupedFormat = 0xA0000002,
  kNoDateFormat = 0x90000000,
  kNoDurationFormat = 0x84000000,
  kStyleRefNoId = 0xFFFFFFFF,

  kKindCellStyle = 0x40000000,
  kKindNumberFormat = 0x20000000,
  kKindDateFormat = 0x10000000,
  kKindDurationFormat = 0x04000000,
  kKindComputedFormat = 0x00800000,

  kFlagFractionVariant = 0x08000000,
  kFlagPositiveSection = 0x02000000,
  kFlagNegativeSection = 0x01000000,
};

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
