/*
 * Finds the format string for records of a custom kind that have none of their own.
 * ReadCustomFormatList gathers the document's entries first, and ResolveCustomFormat then searches
 * them by identifier, or the table's list by key, and decodes the one message it finds. Entries
 * hold pointers rather than copies, so the bytes they point at must outlive the list.
 */
#include "iwa/formats/custom_formats.h"

#include "iwa/status.h"
#include "iwa/tables/object_types.h"
#include "iwa/wire/wire_reader.h"

namespace {

// The custom format message: its kind and the record it shows.
int16_t ReadCustom(const uint8_t* data, size_t length, FormatRecord* format) {
  uint32_t type = 0;
  const uint8_t* record = nullptr;
  size_t recordLength = 0;
  int16_t status = ForEachField(data, length, [&](const WireField& f) -> int16_t {
    if (f.number == 2 && IsVarint(f)) type = static_cast<uint32_t>(f.value);
    if (f.number == 3 && IsBytes(f)) {
      record = f.data;
      recordLength = f.length;
    }
    return kIwaOk;
  });
  // A message with no record in field 3 is no error; the caller's format stays as it was.
  if (status != kIwaOk || record == nullptr) return status;
  // Decoded into a local so that a failed read or a refused record leaves *format untouched.
  FormatRecord own;
  status = ReadFormatRecord(record, recordLength, &own);
  if (status != kIwaOk) return status;
  // The kind in the outer message wins over the record's own; 0 means none was given.
  if (type != 0) own.type = type;
  // Only a custom kind with a string of its own is taken, so that a
  // custom naming another never leads anywhere.
  if (IsCustomFormat(own) && !own.custom.empty()) *format = own;
  return kIwaOk;
}

}  // namespace

int16_t ReadCustomFormatList(const ObjectIndex& index, CustomFormatList* list) {
  list->entries.clear();
  const IwaObject* document = FindObject(index, kDocumentIdentifier, kTypeDocument);
  if (document == nullptr) return kIwaOk;
  uint64_t identifier = 0;
  int16_t status = ForEachField(document->data, document->length, [&](const WireField& f) -> int16_t {
    if (f.number != 8 || !IsBytes(f)) return kIwaOk;
    return ForEachField(f.data, f.length, [&](const WireField& s) -> int16_t {
      return s.number == 12 ? ReadReference(s, &identifier) : kIwaOk;
    });
  });
  // Identifier 0 means the document names no list, which is a success with no entries.
  if (status != kIwaOk || identifier == 0) return status;
  const IwaObject* object = FindObject(index, identifier, kTypeCustomFormatList);
  if (object == nullptr) return kIwaOk;
  // Identifiers (f1) and formats (f2) pair up by their order.
  std::vector<FormatUuid> uuids;
  status = ForEachField(object->data, object->length, [&](const WireField& f) -> int16_t {
    if (!IsBytes(f)) return kIwaOk;
    if (f.number == 1) {
      uuids.emplace_back();
      return ReadFormatUuid(f.data, f.length, &uuids.back());
    }
    if (f.number == 2) list->entries.push_back(CustomFormatEntry{{}, f.data, f.length});
    return kIwaOk;
  });
  if (status != kIwaOk) return status;
  // Three formats with two identifiers leave two entries, which keeps uuids[i] in range below;
  // surplus identifiers are ignored.
  if (list->entries.size() > uuids.size()) list->entries.resize(uuids.size());
  for (size_t i = 0; i < list->entries.size(); ++i) list->entries[i].uuid = uuids[i];
  return kIwaOk;
}

bool IsCustomFormat(const FormatRecord& format) {
  return format.type == kFormatCustomNumber || format.type == kFormatCustomText ||
         format.type == kFormatCustomDate || format.type == kFormatCustomCurrency;
}

int16_t ResolveCustomFormat(const CustomFormatList& document, const DataList& table, uint32_t key,
                            FormatRecord* format) {
  // A record that already has its string is left alone, so resolving it a second time changes
  // nothing.
  if (!IsCustomFormat(*format) || !format->custom.empty()) return kIwaOk;
  // A record with an identifier is looked up only in the document's list: the first match is used,
  // and a miss does not fall back to the key.
  if (format->hasCustomUuid) {
    for (const CustomFormatEntry& e : document.entries)
      if (e.uuid.high == format->customUuid.high && e.uuid.low == format->customUuid.low)
        return ReadCustom(e.format, e.length, format);
    return kIwaOk;
  }
  const ListEntry* entry = FindEntry(table, key);
  if (entry == nullptr || entry->customFormat == nullptr) return kIwaOk;
  return ReadCustom(entry->customFormat, entry->customFormatLength, format);
}
