/*
 * Walks from the root document object through its sheets to their drawables and lists a model
 * identifier and sheet name for those that are tables. ListTables gathers the sheet references,
 * then ReadSheet does the same for one sheet's drawables and resolves them through TableModelOf.
 * Results are appended to the caller's vector, which is not cleared first and after a failure
 * keeps the tables found before it.
 */
#include "iwa/tables/document_tables.h"

#include "iwa/status.h"
#include "iwa/tables/object_types.h"
#include "iwa/wire/wire_reader.h"

namespace {

// A table info's model; 0 when it names none.
int16_t TableModelOf(const IwaObject& info, uint64_t* model) {
  *model = 0;
  return ForEachField(info.data, info.length, [&](const WireField& f) -> int16_t {
    return f.number == 2 ? ReadReference(f, model) : kIwaOk;
  });
}

int16_t ReadSheet(const ObjectIndex& index, const IwaObject& sheet, std::vector<TableEntry>& tables) {
  std::string name;
  std::vector<uint64_t> drawables;
  // Drawables are only collected in this pass, so the sheet's name is known before a TableEntry
  // copies it, wherever field 1 stands in the message.
  int16_t status = ForEachField(sheet.data, sheet.length, [&](const WireField& f) -> int16_t {
    if (f.number == 1 && IsBytes(f)) name.assign(reinterpret_cast<const char*>(f.data), f.length);
    if (f.number != 2) return kIwaOk;
    uint64_t id = 0;
    const int16_t s = ReadReference(f, &id);
    drawables.push_back(id);
    return s;
  });
  if (status != kIwaOk) return status;
  for (uint64_t id : drawables) {
    // Charts, shapes and comments are drawables too; only tables count.
    const IwaObject* info = FindObject(index, id, kTypeTableInfo);
    if (info == nullptr) continue;
    uint64_t model = 0;
    status = TableModelOf(*info, &model);
    if (status != kIwaOk) return status;
    // Looked up here although only the identifier is kept, so a listed table has a model object of
    // the right type in this index.
    if (FindObject(index, model, kTypeTableModel) == nullptr) return kIwaMissingObject;
    tables.push_back(TableEntry{name, model});
  }
  return kIwaOk;
}

}  // namespace

int16_t ListTables(const ObjectIndex& index, std::vector<TableEntry>& tables) {
  const IwaObject* document = FindObject(index, kDocumentIdentifier, kTypeDocument);
  if (document == nullptr) return kIwaMissingObject;
  std::vector<uint64_t> sheets;
  int16_t status = ForEachField(document->data, document->length, [&](const WireField& f) -> int16_t {
    if (f.number != 1) return kIwaOk;
    uint64_t id = 0;
    const int16_t s = ReadReference(f, &id);
    sheets.push_back(id);
    return s;
  });
  if (status != kIwaOk) return status;
  for (uint64_t id : sheets) {
    const IwaObject* sheet = FindObject(index, id, kTypeSheet);
    if (sheet == nullptr) return kIwaMissingObject;
    status = ReadSheet(index, *sheet, tables);
    if (status != kIwaOk) return status;
  }
  return kIwaOk;
}
