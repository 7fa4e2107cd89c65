#ifndef NUMFILTER_IWA_TABLES_DATA_LIST_H
#define NUMFILTER_IWA_TABLES_DATA_LIST_H

// A table's keyed lists (strings, rich texts, formats, custom formats,
// popup lists): the entries by key, as cells name them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "iwa/archive/object_index.h"

struct ListEntry {
  std::string_view text;       // a string entry's text, UTF-8
  uint64_t reference = 0;      // a popup list's menu model
  uint64_t richText = 0;       // a rich-text entry's payload
  const uint8_t* format = nullptr;  // a format entry's format message
  size_t formatLength = 0;
  const uint8_t* customFormat = nullptr;  // a custom-format entry's custom format
  size_t customFormatLength = 0;
};

struct DataList {
  std::unordered_map<uint32_t, ListEntry> entries;
};

// The list object `identifier`; an identifier of 0 gives an empty list.
int16_t ReadDataList(const ObjectIndex& index, uint64_t identifier, DataList* list);

const ListEntry* FindEntry(const DataList& list, uint32_t key);

// The plain text of a rich-text payload: its storage's text runs joined.
int16_t RichTextPlain(const ObjectIndex& index, uint64_t payload, std::string* text);

// Item `item` of a popup menu model when it is a text item.
int16_t PopupItemText(const ObjectIndex& index, uint64_t menu, uint64_t item, std::string* text, bool* found);

#endif
