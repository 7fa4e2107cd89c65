#ifndef NUMFILTER_IWA_FORMATS_CUSTOM_FORMATS_H
#define NUMFILTER_IWA_FORMATS_CUSTOM_FORMATS_H

// Custom formats: a format record of a custom kind names the format it
// shows either by its own format string, by the identifier of an entry of
// the document's custom-format list, or (files before storage version 5)
// through the table's own list of custom formats under the same key.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "iwa/archive/object_index.h"
#include "iwa/formats/format_record.h"
#include "iwa/tables/data_list.h"

struct CustomFormatEntry {
  FormatUuid uuid;
  const uint8_t* format = nullptr;  // the custom format message
  size_t length = 0;
};

// The list the document's super names; empty when there is none.
struct CustomFormatList {
  std::vector<CustomFormatEntry> entries;
};

int16_t ReadCustomFormatList(const ObjectIndex& index, CustomFormatList* list);

bool IsCustomFormat(const FormatRecord& format);

// For a custom `format` (the record filed under `key`) that holds no
// format string: the record becomes the custom format's own, of the
// custom's kind. A custom format that cannot be found leaves the record
// as it is, which has no block.
int16_t ResolveCustomFormat(const CustomFormatList& document, const DataList& table, uint32_t key,
                            FormatRecord* format);

#endif
