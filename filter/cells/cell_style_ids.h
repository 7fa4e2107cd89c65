#ifndef NUMFILTER_CELLS_CELL_STYLE_IDS_H
#define NUMFILTER_CELLS_CELL_STYLE_IDS_H

// The style a cell's sf:s names, found from the ID as the cell gives it.
// Cells of one datasource name a few dozen styles over and over: an ID met
// before is compared whole, which costs less than reading its prefix and
// number and looking the style up again.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filter/formats/style_ref.h"
#include "filter/formats/style_table.h"

constexpr uint32_t kStyleIdSlots = 16;  // a power of two
// IDs outside these lengths are looked up each time; the shortest is one
// word of the comparison.
constexpr uint32_t kStyleIdUnits = 32;
constexpr uint32_t kStyleIdShortest = 4;

// One ID with the answer it had. The answer holds while the table has the
// size it had then: within one read of cells the table only grows, so the
// same size is the same entries, wherever the block now is. All zero is
// empty.
struct StyleIdSlot {
  uint32_t count;  // the ID's units, 0 while free
  uint32_t place;  // the entry's index plus one, 0 for none
  size_t tableBytes;
  uint16_t units[kStyleIdUnits];
};

// For one read of cells; all zero is empty.
struct StyleIds {
  StyleIdSlot slots[kStyleIdSlots];
  StyleMemo memo;  // FindStyle's, for the IDs read
};

// CellStyleOf for an ID not met before: looks it up and keeps the answer.
const StyleTableEntry* FindStyleById(const StyleTable& table, StyleIds* ids, const uint16_t* id, uint32_t count);

inline size_t StyleTableBytes(const StyleTable& table) {
  return static_cast<size_t>(reinterpret_cast<const char*>(table.next) - reinterpret_cast<const char*>(table.first));
}

// IDs of one document mostly differ in their last units.
inline uint32_t StyleIdSlotOf(const uint16_t* id, uint32_t count) {
  return (id[count - 1] + id[count - 2] * 7u + count * 3u) & (kStyleIdSlots - 1);
}

// Whether the `count` units (4 or more) at `a` and `b` are the same:
// whole 8-byte words, the last one overlapping the one before.
inline bool SameStyleId(const uint16_t* a, const uint16_t* b, uint32_t count) {
  uint64_t x, y;
  for (uint32_t i = 0; i + 4 < count; i += 4) {
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  std::memcpy(&x, a + count - 4, 8);
  std::memcpy(&y, b + count - 4, 8);
  return x == y;
}

// The entry FindStyle gives for ParseStyleRef of the `count` units at `id`;
// null when the table has none.
inline const StyleTableEntry* CellStyleOf(const StyleTable& table, StyleIds* ids, const uint16_t* id,
                                          uint32_t count) {
  if (count >= kStyleIdShortest && count <= kStyleIdUnits) {
    const StyleIdSlot& slot = ids->slots[StyleIdSlotOf(id, count)];
    if (slot.count == count && slot.tableBytes == StyleTableBytes(table) &&
        SameStyleId(slot.units, id, count)) {
      return slot.place == 0 ? nullptr : &table.first[slot.place - 1];
    }
  }
  return FindStyleById(table, ids, id, count);
}

#endif
