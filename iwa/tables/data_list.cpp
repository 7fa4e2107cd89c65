/*
 * Reads a table's keyed lists into maps and fetches the texts that some entries keep in other
 * objects. ReadDataList hands field 3 of a list object to ReadEntry, which adds one entry to the
 * map FindEntry searches. An entry's richText leads on to RichTextPlain, its reference to
 * PopupItemText. Entries borrow texts and formats from the list object's bytes, so those bytes
 * must outlive the DataList; the two text functions copy.
 */
#include "iwa/tables/data_list.h"

#include "iwa/status.h"
#include "iwa/tables/object_types.h"
#include "iwa/wire/wire_reader.h"

namespace {

constexpr uint64_t kPopupItemString = 5;

// Fields may arrive in any order, so key and entry are gathered first and inserted at the end. An
// entry without field 1 goes in under key 0.
int16_t ReadEntry(const WireField& f, DataList* list) {
  uint64_t key = 0;
  ListEntry entry;
  const int16_t status = ForEachField(f.data, f.length, [&](const WireField& e) -> int16_t {
    switch (e.number) {
      case 1:
        if (IsVarint(e)) key = e.value;
        return kIwaOk;
      case 3:
        if (IsBytes(e)) entry.text = std::string_view(reinterpret_cast<const char*>(e.data), e.length);
        return kIwaOk;
      case 4: return ReadReference(e, &entry.reference);
      case 6:
        if (IsBytes(e)) {
          entry.format = e.data;
          entry.formatLength = e.length;
        }
        return kIwaOk;
      case 8:
        if (IsBytes(e)) {
          entry.customFormat = e.data;
          entry.customFormatLength = e.length;
        }
        return kIwaOk;
      case 9: return ReadReference(e, &entry.richText);
      default: return kIwaOk;
    }
  });
  if (status != kIwaOk) return status;
  // Tested before the cast, or key 4294967296 would be stored as key 0.
  if (key > UINT32_MAX) return kIwaBadWire;
  if (!list->entries.emplace(static_cast<uint32_t>(key), entry).second) return kIwaDuplicate;
  return kIwaOk;
}

}  // namespace

int16_t ReadDataList(const ObjectIndex& index, uint64_t identifier, DataList* list) {
  // Cleared before the identifier is tested, so a reused list comes back empty for 0. After a
  // failure it keeps the entries read so far.
  list->entries.clear();
  if (identifier == 0) return kIwaOk;
  const IwaObject* object = FindObject(index, identifier, kTypeDataList);
  if (object == nullptr) object = FindObject(index, identifier, kTypeDataListAlt);
  if (object == nullptr) return kIwaMissingObject;
  return ForEachField(object->data, object->length, [&](const WireField& f) -> int16_t {
    return f.number == 3 && IsBytes(f) ? ReadEntry(f, list) : kIwaOk;
  });
}

// The pointer is null for an unknown key and holds until the list is read again or destroyed.
const ListEntry* FindEntry(const DataList& list, uint32_t key) {
  auto it = list.entries.find(key);
  return it == list.entries.end() ? nullptr : &it->second;
}

int16_t RichTextPlain(const ObjectIndex& index, uint64_t payload, std::string* text) {
  text->clear();
  const IwaObject* object = FindObject(index, payload, kTypeRichText);
  if (object == nullptr) return kIwaMissingObject;
  uint64_t storage = 0;
  int16_t status = ForEachField(object->data, object->length, [&](const WireField& f) -> int16_t {
    return f.number == 1 ? ReadReference(f, &storage) : kIwaOk;
  });
  if (status != kIwaOk) return status;
  const IwaObject* runs = FindObject(index, storage, kTypeTextStorage);
  if (runs == nullptr) return kIwaMissingObject;
  return ForEachField(runs->data, runs->length, [&](const WireField& f) -> int16_t {
    if (f.number == 3 && IsBytes(f)) text->append(reinterpret_cast<const char*>(f.data), f.length);
    return kIwaOk;
  });
}

// Items count from 0 over the length-delimited fields 2, whatever their kind, so item 1 is the
// second. In an undamaged menu, an item past the end or of another kind gives kIwaOk with found
// false and text untouched.
int16_t PopupItemText(const ObjectIndex& index, uint64_t menu, uint64_t item, std::string* text, bool* found) {
  *found = false;
  const IwaObject* object = FindObject(index, menu, kTypePopupModel);
  if (object == nullptr) return kIwaMissingObject;
  uint64_t n = 0;
  return ForEachField(object->data, object->length, [&](const WireField& f) -> int16_t {
    if (f.number != 2 || !IsBytes(f)) return kIwaOk;
    if (n++ != item) return kIwaOk;
    uint64_t kind = 0;
    return ForEachField(f.data, f.length, [&](const WireField& e) -> int16_t {
      if (e.number == 1 && IsVarint(e)) kind = e.value;
      if (e.number != 5 || !IsBytes(e) || kind != kPopupItemString) return kIwaOk;
      return ForEachField(e.data, e.length, [&](const WireField& s) -> int16_t {
        if (s.number == 1 && IsBytes(s)) {
          text->assign(reinterpret_cast<const char*>(s.data), s.length);
          *found = true;
        }
        return kIwaOk;
      });
    });
  });
}
