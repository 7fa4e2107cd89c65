#ifndef NUMFILTER_IWA_FORMATS_FORMAT_BLOCKS_H
#define NUMFILTER_IWA_FORMATS_FORMAT_BLOCKS_H

// Format records as the host's format blocks: number, currency, percent
// and scientific formats, date-time patterns and compact durations of
// hours, minutes and seconds, element for element as the XML module sends
// the equivalent formats.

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
// none (its kind has no block, or its place cannot be numbered): cells
// then name the default format of their kind.
StyleRef FormatBlockRef(const FormatPlace& place, const FormatRecord& format);

// Sends the block of `format` under `ref` (a reference FormatBlockRef gave).
void EmitFormatBlock(FilterProc* proc, StyleRef ref, const FormatRecord& format);

#endif
