#ifndef NUMFILTER_IWA_CELLS_CELL_RECORD_H
#define NUMFILTER_IWA_CELLS_CELL_RECORD_H

// One stored cell of a tile row, decoded from its bytes: the kind, the
// value and the keys by which it names its text and its format.

#include <cstddef>
#include <cstdint>

enum : uint8_t {
  kCellEmpty = 0,
  kCellNumber = 2,
  kCellText = 3,
  kCellDate = 5,
  kCellBoolean = 6,
  kCellDuration = 7,
  kCellError = 8,
  kCellRichText = 9,
  kCellCurrency = 10,
};

struct CellRecord {
  uint8_t version;
  uint8_t type;
  bool hasValue;  // number, boolean or duration value, or a date's seconds
  double value;
  bool hasString;
  uint32_t stringKey;
  bool hasRichText;
  uint32_t richTextKey;
  bool hasFormat;
  uint32_t formatKey;  // the format that goes with the cell's kind
  bool hasFormula;
};

// Decodes the `size` bytes of one cell. Storage versions 2 to 5; any
// other, or fields running past `size`, give kIwaBadCell.
int16_t DecodeCell(const uint8_t* data, size_t size, CellRecord* cell);

#endif
