/*
 * Builds a TableModel from a table model object and the column header object it refers to.
 * ReadTableModel takes name, size and the embedded data store message, and sizes columnWidths
 * before ReadDataStore runs, because widths and start rows are checked against the grid.
 * ReadDataStore then notes the list identifiers and joins tile list and row tree into sorted
 * tiles. After a failure the model may be partly filled.
 */
#include "iwa/tables/table_model.h"

#include <algorithm>
#include <unordered_map>

#include "iwa/status.h"
#include "iwa/tables/object_types.h"
#include "iwa/wire/wire_reader.h"

namespace {

// Column header sizes: entries of index and size (points).
int16_t ReadColumnWidths(const ObjectIndex& index, uint64_t bucket, TableModel* model) {
  const IwaObject* object = FindObject(index, bucket, kTypeHeaderBucket);
  if (object == nullptr) return kIwaMissingObject;
  return ForEachField(object->data, object->length, [&](const WireField& f) -> int16_t {
    if (f.number != 2 || !IsBytes(f)) return kIwaOk;
    // An entry without an index keeps this value and fails the bounds test below, instead of
    // setting column 0.
    uint64_t column = UINT64_MAX;
    float size = 0;
    const int16_t status = ForEachField(f.data, f.length, [&](const WireField& e) -> int16_t {
      if (e.number == 1 && IsVarint(e)) column = e.value;
      if (e.number == 2) size = FieldFloat(e);
      return kIwaOk;
    });
    // Sizes for columns outside the grid are dropped, such as index 7 in a table of 5 columns. If
    // an index repeats, the last size stands.
    if (status == kIwaOk && column < model->columnWidths.size()) model->columnWidths[column] = size;
    return status;
  });
}

// The tile list: tile ids and their objects.
int16_t ReadTiles(const WireField& tiles, std::unordered_map<uint64_t, uint64_t>& byTileId) {
  return ForEachField(tiles.data, tiles.length, [&](const WireField& f) -> int16_t {
    if (f.number != 1 || !IsBytes(f)) return kIwaOk;
    uint64_t tileId = 0, object = 0;
    const int16_t status = ForEachField(f.data, f.length, [&](const WireField& e) -> int16_t {
      if (e.number == 1 && IsVarint(e)) tileId = e.value;
      if (e.number == 2) return ReadReference(e, &object);
      return kIwaOk;
    });
    // The row tree names tiles by this id, so two objects under one id would make its nodes
    // ambiguous.
    if (status == kIwaOk && !byTileId.emplace(tileId, object).second) return kIwaDuplicate;
    return status;
  });
}

// The row tile tree: nodes of start row (key) and tile id (value).
int16_t ReadRowTileTree(const WireField& tree, std::vector<std::pair<uint64_t, uint64_t>>& nodes) {
  // Nodes stay in stream order here and are sorted once joined with their tiles. A node without a
  // key counts as row 0, one without a value as tile 0.
  return ForEachField(tree.data, tree.length, [&](const WireField& f) -> int16_t {
    if (f.number != 1 || !IsBytes(f)) return kIwaOk;
    uint64_t key = 0, value = 0;
    const int16_t status = ForEachField(f.data, f.length, [&](const WireField& e) -> int16_t {
      if (e.number == 1 && IsVarint(e)) key = e.value;
      if (e.number == 2 && IsVarint(e)) value = e.value;
      return kIwaOk;
    });
    nodes.emplace_back(key, value);
    return status;
  });
}

int16_t ReadDataStore(const ObjectIndex& index, const WireField& store, TableModel* model) {
  std::unordered_map<uint64_t, uint64_t> tileObjects;
  std::vector<std::pair<uint64_t, uint64_t>> nodes;
  uint64_t columnBucket = 0;
  // Tile list and row tree are only gathered in this pass, so either may come first; the join
  // needs both.
  int16_t status = ForEachField(store.data, store.length, [&](const WireField& f) -> int16_t {
    switch (f.number) {
      case 2: return ReadReference(f, &columnBucket);
      case 3: return IsBytes(f) ? ReadTiles(f, tileObjects) : kIwaBadWire;
      case 4: return ReadReference(f, &model->stringList);
      case 9: return IsBytes(f) ? ReadRowTileTree(f, nodes) : kIwaBadWire;
      case 11: return ReadReference(f, &model->formatList);
      case 15: return ReadReference(f, &model->customFormatList);
      case 16: return ReadReference(f, &model->popupList);
      case 17: return ReadReference(f, &model->richTextList);
      case 22: return ReadReference(f, &model->newFormatList);
      default: return kIwaOk;
    }
  });
  if (status != kIwaOk) return status;
  if (columnBucket != 0) {
    status = ReadColumnWidths(index, columnBucket, model);
    if (status != kIwaOk) return status;
  }
  // With tile id 3 listed as object 812, node (256, 3) becomes start row 256, tile 812. In a table
  // of 200 rows the same node is skipped, but an id absent from the tile list fails at any row.
  for (const auto& [startRow, tileId] : nodes) {
    auto it = tileObjects.find(tileId);
    if (it == tileObjects.end()) return kIwaMissingObject;
    if (startRow >= model->rows) continue;
    model->tiles.push_back(TileEntry{static_cast<uint32_t>(startRow), it->second});
  }
  std::sort(model->tiles.begin(), model->tiles.end(),
            [](const TileEntry& a, const TileEntry& b) { return a.startRow < b.startRow; });
  return kIwaOk;
}

}  // namespace

int16_t ReadTableModel(const ObjectIndex& index, uint64_t identifier, TableModel* model) {
  const IwaObject* object = FindObject(index, identifier, kTypeTableModel);
  if (object == nullptr) return kIwaMissingObject;
  *model = TableModel{};
  uint64_t rows = 0, columns = 0;
  WireField store{};
  int16_t status = ForEachField(object->data, object->length, [&](const WireField& f) -> int16_t {
    // Keeps a view of the nested message, not a copy; reading it waits until rows and columns are
    // known.
    if (f.number == 4 && IsBytes(f)) store = f;
    if (f.number == 6 && IsVarint(f)) rows = f.value;
    if (f.number == 7 && IsVarint(f)) columns = f.value;
    if (f.number == 8 && IsBytes(f)) model->name.assign(reinterpret_cast<const char*>(f.data), f.length);
    return kIwaOk;
  });
  if (status != kIwaOk) return status;
  // Compared in 64 bits before narrowing, or 4294967301 rows would pass as 5. The limit also
  // bounds the allocation of columnWidths.
  if (rows > kMaxTableRows || columns > kMaxTableColumns) return kIwaTooLarge;
  model->rows = static_cast<uint32_t>(rows);
  model->columns = static_cast<uint32_t>(columns);
  model->columnWidths.assign(model->columns, 0.0f);
  // Without field 4 the table has a size and name but no tiles or lists, which is accepted. A
  // present but empty field has non-null data and goes on.
  if (store.data == nullptr) return kIwaOk;
  return ReadDataStore(index, store, model);
}
