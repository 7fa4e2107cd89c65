#ifndef NUMFILTER_IWA_TABLES_TABLE_MODEL_H
#define NUMFILTER_IWA_TABLES_TABLE_MODEL_H

// What a table model says about its grid: name, size, column widths, the
// tiles with the row each starts at, and the lists its cells name by key.

#include <cstdint>
#include <string>
#include <vector>

#include "iwa/archive/object_index.h"

// The largest grid the application makes: a larger count is damage.
constexpr uint32_t kMaxTableRows = 1000000;
constexpr uint32_t kMaxTableColumns = 1000;

struct TileEntry {
  uint32_t startRow;
  uint64_t tile;  // identifier of the tile object
};

struct TableModel {
  std::string name;  // UTF-8
  uint32_t rows = 0;
  uint32_t columns = 0;
  std::vector<float> columnWidths;  // points by column; 0 where none is stored
  std::vector<TileEntry> tiles;     // by start row
  uint64_t stringList = 0;
  uint64_t richTextList = 0;
  uint64_t formatList = 0;       // formats of storage versions up to 4
  uint64_t newFormatList = 0;    // formats of storage version 5
  uint64_t customFormatList = 0; // custom formats of files before version 5
  uint64_t popupList = 0;
};

int16_t ReadTableModel(const ObjectIndex& index, uint64_t identifier, TableModel* model);

#endif
