#ifndef NUMFILTER_IWA_FORMATS_FORMAT_BLOCKS_H
#define NUMFILTER_IWA_FORMATS_FORMAT_BLOCKS_H

// Format records as the host's format blocks. Each record is spelled as the
// XML format spells the same format (a format string and its attributes, a
// date-time pattern, a duration pattern) and goes through the emitters the
// XML module uses, so a cell shows the same text in either format: number,
// currency, percent, scientific and fraction formats with their negative
// styles, date-time patterns, durations of every style, and custom number,
// currency and date formats.

#include <cstdint>

#include "iwa/formats/format_record.h"
#include "numfilter/numfilter.h"

struct FilterProc;

// Where a format record's block is filed: the table it belongs to, its
// list (the one of storage version 5 or the older one) and its key.
struct FormatPlace {
  uint32_t table;
  bool newList;
  uint32_t key;
};

// The reference of the block for `format`, or 0 when the record gives
// none (its kind has no block, it cannot be spelled in the host's
// elements, or its place cannot be numbered): cells then name the default
// format of their kind.
StyleRef FormatBlockRef(const FormatPlace& place, const FormatRecord& format);

// What a cell with `format` names, given the block's reference: a fraction
// names the block's fraction variant.
StyleRef FormatRefForCell(StyleRef block, const FormatRecord& format);

// Sends the block(s) of `format` under `ref` (a reference FormatBlockRef gave).
void EmitFormatBlock(FilterProc* proc, StyleRef ref, const FormatRecord& format);

#endif
