#ifndef NUMFILTER_IWA_TABLES_SECTION_HEADER_H
#define NUMFILTER_IWA_TABLES_SECTION_HEADER_H

// A table's section header: its name "sheet:table" and its columns with
// their letters and widths.

#include <cstdint>
#include <string>

#include "iwa/tables/table_model.h"

struct FilterProc;

void EmitSectionHeader(FilterProc* proc, const std::string& sheetName, const TableModel& model);

// The letters of column `index` (from 0) into `out`; returns their number.
uint32_t ColumnLabel(uint32_t index, uint16_t out[4]);

// Twips of a column `points` wide, as the XML module counts them: the
// whole points times 20; a width not stored is one inch.
uint32_t ColumnTwips(float points);

#endif
