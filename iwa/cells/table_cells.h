#ifndef NUMFILTER_IWA_CELLS_TABLE_CELLS_H
#define NUMFILTER_IWA_CELLS_TABLE_CELLS_H

// A table's cells to the host in row order: every row of the grid, its
// stored cells at their columns, the positions between them as counts and
// a row end after each row.

#include <cstdint>

#include "iwa/archive/object_index.h"
#include "iwa/tables/table_model.h"

struct FilterProc;

// kIwaOk once every row has gone out; the first fault otherwise, with the
// rows before it sent.
// `table` is the table's place in the document, which numbers its formats.
int16_t EmitTableCells(FilterProc* proc, const ObjectIndex& index, const TableModel& model, uint32_t table);

// The blocks of the table's format records, by list and key.
int16_t EmitTableFormats(FilterProc* proc, const ObjectIndex& index, const TableModel& model, uint32_t table);

#endif
