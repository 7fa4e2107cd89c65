#include "iwa/cells/tile_rows.h"

#include <algorithm>
#include <cstring>

#include "iwa/status.h"
#include "iwa/tables/object_types.h"
#include "iwa/wire/wire_reader.h"

namespace {

constexpr uint16_t kAbsent = 0xFFFF;

// Eight offsets of 0xFFFF.
bool AllAbsent(const uint8_t* offsets) {
  uint64_t words[2];
  std::memcpy(words, offsets, sizeof words);
  return (words[0] & words[1]) == UINT64_MAX;
}

int16_t ReadRowInfo(const WireField& info, uint32_t startRow, const TableModel& model,
                    std::vector<StoredRow>& rows) {
  uint64_t tileRow = 0;
  WireField oldBuffer{}, oldOffsets{}, newBuffer{}, newOffsets{};
  bool wide = false;
  const int16_t status = ForEachField(info.data, info.length, [&](const WireField& f) -> int16_t {
    if (f.number == 1 && IsVarint(f)) tileRow = f.value;
    if (f.number == 3 && IsBytes(f)) oldBuffer = f;
    if (f.number == 4 && IsBytes(f)) oldOffsets = f;
    if (f.number == 6 && IsBytes(f)) newBuffer = f;
    if (f.number == 7 && IsBytes(f)) newOffsets = f;
    if (f.number == 8 && IsVarint(f)) wide = f.value != 0;
    return kIwaOk;
  });
  if (status != kIwaOk) return status;
  // Rows beyond the grid are not shown; the test on tileRow alone keeps
  // the sum from wrapping.
  if (tileRow >= model.rows) return kIwaOk;
  const uint64_t row = startRow + tileRow;
  if (row >= model.rows) return kIwaOk;
  // The newer buffers, when a row has them, are the ones that hold its
  // cells; the older copy beside them may be blank.
  const bool useNew = newBuffer.data != nullptr && newOffsets.data != nullptr;
  const WireField& buffer = useNew ? newBuffer : oldBuffer;
  const WireField& offsets = useNew ? newOffsets : oldOffsets;
  if (buffer.data == nullptr || offsets.data == nullptr) return kIwaOk;
  rows.push_back(StoredRow{static_cast<uint32_t>(row), buffer.data, buffer.length, offsets.data,
                           offsets.length / 2, useNew && wide});
  return kIwaOk;
}

}  // namespace

int16_t CollectRows(const ObjectIndex& index, const TableModel& model, std::vector<StoredRow>& rows) {
  rows.clear();
  for (const TileEntry& entry : model.tiles) {
    const IwaObject* tile = FindObject(index, entry.tile, kTypeTile);
    if (tile == nullptr) return kIwaMissingObject;
    const int16_t status = ForEachField(tile->data, tile->length, [&](const WireField& f) -> int16_t {
      return f.number == 5 && IsBytes(f) ? ReadRowInfo(f, entry.startRow, model, rows) : kIwaOk;
    });
    if (status != kIwaOk) return status;
  }
  // Tiles and their rows are nearly always stored in order already.
  const auto byRow = [](const StoredRow& a, const StoredRow& b) { return a.row < b.row; };
  if (!std::is_sorted(rows.begin(), rows.end(), byRow)) std::stable_sort(rows.begin(), rows.end(), byRow);
  for (size_t i = 1; i < rows.size(); ++i)
    if (rows[i].row == rows[i - 1].row) return kIwaDuplicate;
  return kIwaOk;
}

int16_t RowCells(const StoredRow& row, uint32_t columns, std::vector<StoredCell>& cells) {
  cells.clear();
  const size_t count = row.offsetCount < columns ? row.offsetCount : columns;
  size_t previousEnd = 0;
  for (size_t column = 0; column < row.offsetCount; ++column) {
    // A row keeps an offset for every column the widest table may have,
    // and most are absent: they are passed over eight at a time.
    while (row.offsetCount - column >= 8 && AllAbsent(row.offsets + 2 * column)) column += 8;
    if (column == row.offsetCount) break;
    const uint16_t raw = static_cast<uint16_t>(row.offsets[2 * column] | (row.offsets[2 * column + 1] << 8));
    if (raw == kAbsent) continue;
    const size_t start = row.wideOffsets ? size_t{raw} * 4 : raw;
    // Cells are stored in column order; each ends where the next begins.
    if (start >= row.bufferSize || start < previousEnd) return kIwaBadCell;
    if (!cells.empty()) cells.back().size = start - (cells.back().data - row.buffer);
    previousEnd = start + 1;
    if (column < count) {
      cells.push_back(StoredCell{static_cast<uint32_t>(column), row.buffer + start, row.bufferSize - start});
    } else {
      // A cell beyond the grid only ends the one before it.
      cells.push_back(StoredCell{UINT32_MAX, row.buffer + start, 0});
    }
  }
  while (!cells.empty() && cells.back().column == UINT32_MAX) cells.pop_back();
  return kIwaOk;
}
