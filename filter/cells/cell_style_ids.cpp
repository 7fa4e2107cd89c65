/*
 * Looks a style up by its parsed ID, then overwrites the ID's slot with the answer, a miss
 * included.
 */
#include "filter/cells/cell_style_ids.h"

const StyleTableEntry* FindStyleById(const StyleTable& table, StyleIds* ids, const uint16_t* id, uint32_t count) {
  const StyleTableEntry* e = FindStyle(table, &ids->memo, ParseStyleRef(id, count));
  // More than 32 units would overrun slot.units in the copy below.
  if (count < kStyleIdShortest || count > kStyleIdUnits) return e;
  StyleIdSlot& slot = ids->slots[StyleIdSlotOf(id, count)];
  slot.count = count;
  slot.place = e == nullptr ? 0 : static_cast<uint32_t>(e - table.first) + 1;
  slot.tableBytes = StyleTableBytes(table);
  std::memcpy(slot.units, id, count * sizeof(uint16_t));
  return e;
}
