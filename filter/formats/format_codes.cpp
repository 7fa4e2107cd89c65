/*
 * Thin forwarding layer: each function passes its arguments unchanged to the block emitters under
 * module/formats and keeps no state.
 */
#include "filter/formats/format_codes.h"

#include "filter/host/output_routines.h"
#include "module/formats/default_formats.h"
#include "module/formats/format_elements.h"

void OpenFormatBlock(FilterProc* proc, StyleRef ref) { format_blocks::Open(proc, ref); }

void CloseFormatBlock(FilterProc* proc) { format_blocks::Close(proc); }

// Called between OpenFormatBlock and CloseFormatBlock, once per condition; a document operator of
// 5 or more arrives here as comparison -1, kCompareNone.
void EmitConditionEntry(FilterProc* proc, int32_t comparison, StyleRef format, int32_t valueKind, double value) {
  format_blocks::ConditionEntry(proc, comparison, format, valueKind, value);
}

void EmitDefaultFormats(FilterProc* proc) { EmitDefaultFormatBlocks(proc); }

void EmitCurrencySymbol(FilterProc* proc, int32_t currency) { format_blocks::CurrencySymbol(proc, currency); }
