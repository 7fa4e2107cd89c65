// VwStreamSection: the next table's section, or the end of the document.

#include "iwa/cells/table_cells.h"
#include "module/formats/default_formats.h"
#include "iwa/frame/document.h"
#include "iwa/frame/filter_proc.h"
#include "module/frame/export_call.h"
#include "iwa/status.h"
#include "iwa/tables/section_header.h"
#include "iwa/tables/table_model.h"

namespace {

int16_t StreamSection(FilterProc* proc) {
  StreamState& st = proc->state;
  SectionSave& save = st.save;
  const IwaDocument* document = st.document;
  if (document == nullptr) {
    SOAbort(proc, kAbortUnreadable);
    return 0;
  }
  const bool firstCall = !save.started;
  if (save.nextTable >= document->tables.size()) {
    SOEmitBreak(proc, kBreakDocument);
    return firstCall ? kStatusNoTable : kStatusOk;
  }
  const TableEntry& table = document->tables[save.nextTable];
  TableModel model;
  if (ReadTableModel(document->index, table.model, &model) != kIwaOk) {
    SOAbort(proc, kAbortUnreadable);
    return 0;
  }
  SOSectionKind(proc, kSectionSpreadsheet, 0, 0);
  SOSetAttr(proc, kAttrDateBase, kDateBaseJulianDay, 0, 0);
  if (firstCall) EmitDefaultFormatBlocks(proc);
  // The table's own formats go out before its name, as the formats a
  // table's cells name always come before the cells.
  if (EmitTableFormats(proc, document->index, model, save.nextTable) != kIwaOk) {
    SOAbort(proc, kAbortUnreadable);
    return 0;
  }
  EmitSectionHeader(proc, table.sheetName, model);
  save.currentTable = save.nextTable;
  ++save.nextTable;
  save.started = 1;
  return kStatusOk;
}

}  // namespace

extern "C" int16_t VwStreamSection(int32_t, FilterProc* proc) {
  return ExportCall<int16_t>(proc, 0, [proc] { return StreamSection(proc); });
}
