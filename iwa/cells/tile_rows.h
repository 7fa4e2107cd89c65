#ifndef NUMFILTER_IWA_CELLS_TILE_ROWS_H
#define NUMFILTER_IWA_CELLS_TILE_ROWS_H

// The stored rows of a table: each tile's row infos placed at the tile's
// start row, and the cells of a row found through its offset table.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "iwa/archive/object_index.h"
#include "iwa/tables/table_model.h"

struct StoredRow {
  uint32_t row;
  const uint8_t* buffer;
  size_t bufferSize;
  const uint8_t* offsets;  // little-endian 16-bit, one per column
  size_t offsetCount;
  bool wideOffsets;        // offsets count 4-byte units
};

// Every stored row of the table's grid, by row; a row stored twice is
// damage.
int16_t CollectRows(const ObjectIndex& index, const TableModel& model, std::vector<StoredRow>& rows);

// The present cells of `row` below column `columns`: column, bytes, size.
struct StoredCell {
  uint32_t column;
  const uint8_t* data;
  size_t size;
};
int16_t RowCells(const StoredRow& row, uint32_t columns, std::vector<StoredCell>& cells);

#endif
