#ifndef NUMFILTER_FORMATS_FORMAT_CODES_H
#define NUMFILTER_FORMATS_FORMAT_CODES_H

// The elements of a format definition block, and the blocks every document
// gets before the formats of its first cell style.

#include <cstdint>

#include "filter/formats/style_table.h"

struct FilterProc;

// No comparison: the entry of a format with no condition of its own.
enum : int32_t { kCompareNone = -1 };

void OpenFormatBlock(FilterProc* proc, StyleRef ref);
void CloseFormatBlock(FilterProc* proc);
// SOSetAttr(128, comparison, 0, format) and SOCellValue(kind, 0, &value).
void EmitConditionEntry(FilterProc* proc, int32_t comparison, StyleRef format, int32_t valueKind, double value);

void EmitDefaultFormats(FilterProc* proc);
void EmitCurrencySymbol(FilterProc* proc, int32_t currency);

#endif
