#ifndef NUMFILTER_CELLS_TEXT_CELL_H
#define NUMFILTER_CELLS_TEXT_CELL_H

#include <cstdint>

struct FilterProc;
struct CellCursor;

// One sf:ct element (reader just past one of its tags) as one text cell.
int16_t ReadTextCell(FilterProc* proc, CellCursor* cursor);

#endif
