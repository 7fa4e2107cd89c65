#ifndef NUMFILTER_CELLS_CELL_READER_H
#define NUMFILTER_CELLS_CELL_READER_H

#include <cstdint>

struct FilterProc;
struct CellCursor;

// sf:v of the element read last as "TRUE" or "FALSE".
int16_t ReadBooleanCell(FilterProc* proc, CellCursor* cursor);

#endif
