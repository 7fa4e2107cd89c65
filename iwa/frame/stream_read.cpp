// VwStreamRead: the cells of the table the last VwStreamSection announced.

#include "iwa/cells/table_cells.h"
#include "iwa/frame/document.h"
#include "iwa/frame/filter_proc.h"
#include "module/frame/export_call.h"
#include "iwa/status.h"
#include "iwa/tables/table_model.h"

namespace {

int16_t StreamRead(FilterProc* proc) {
  StreamState& st = proc->state;
  const IwaDocument* document = st.document;
  // The started flag is needed because a zeroed save has currentTable 0, which is also the index
  // of the first table.
  if (document == nullptr || !st.save.started || st.save.currentTable >= document->tables.size()) {
    SOAbort(proc, kAbortUnreadable);
    return 0;
  }
  TableModel model;
  // The model is read afresh from the index, since the save holds table numbers only.
  int16_t status = ReadTableModel(document->index, document->tables[st.save.currentTable].model, &model);
  if (status == kIwaOk) status = EmitTableCells(proc, document->index, model, st.save.currentTable);
  if (status != kIwaOk) {
    SOAbort(proc, kAbortUnreadable);
    return 0;
  }
  // Reached only when EmitTableCells succeeded; a failed table ends in the abort, without a
  // section break.
  SOEmitBreak(proc, kBreakSection);
  return 0;
}

}  // namespace

extern "C" int16_t VwStreamRead(int32_t, FilterProc* proc) {
  return ExportCall<int16_t>(proc, 0, [proc] { return StreamRead(proc); });
}
