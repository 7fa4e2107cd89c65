#ifndef NUMFILTER_SECTIONS_TABLE_HEADER_H
#define NUMFILTER_SECTIONS_TABLE_HEADER_H

#include <cstdint>

#include "platform/quarto/quarto.h"

struct FilterProc;

// ElementHandler over the content of sf:tabular-info: the section name, the
// grid size and the columns; stops at sf:datasource.
int16_t HandleTableElement(const TagRecord* tag, uint32_t* extra, uint8_t* stop, FilterProc* proc);

// Letters of column `index` into `out` (followed by a zero unit); returns
// the number of letters, 1 to 3.
uint32_t ColumnLabel(uint32_t index, uint16_t out[4]);

#endif
