#ifndef NUMFILTER_CELLS_CELL_CURSOR_H
#define NUMFILTER_CELLS_CELL_CURSOR_H

// Places the datasource's elements on the host's row-ordered grid: 256
// packed positions a row, empty cells as counts, a row-end after each row.

#include <cstdint>

#include "filter/formats/style_table.h"
#include "platform/quarto/quarto.h"

struct FilterProc;

struct CellCursor {
  int32_t rowCount;
  int32_t columnCount;
  int32_t emittedPos;     // next position the host receives
  int32_t readEnd;        // one past the position of the element being read
  int32_t spanRemaining;  // covered positions not yet met as sf:s
};

int16_t AdvanceCell(CellCursor* cursor, XmlReader* reader);
int16_t AdvanceCovered(CellCursor* cursor, XmlReader* reader);
void FillEmptyCells(CellCursor* cursor, FilterProc* proc);
void EmitTextCell(CellCursor* cursor, FilterProc* proc, const uint16_t* text, int32_t length);
void EndTextCell(CellCursor* cursor, FilterProc* proc);
void EmitValueCell(CellCursor* cursor, FilterProc* proc, StyleRef format, double value);

#endif
