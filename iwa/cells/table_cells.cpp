#include "iwa/cells/table_cells.h"

#include <algorithm>
#include <string>
#include <vector>

#include "iwa/cells/cell_record.h"
#include "iwa/cells/tile_rows.h"
#include "iwa/formats/custom_formats.h"
#include "iwa/formats/format_blocks.h"
#include "iwa/formats/format_record.h"
#include "iwa/frame/filter_proc.h"
#include "module/host/output_calls.h"
#include "iwa/host/utf16.h"
#include "iwa/status.h"
#include "iwa/tables/data_list.h"

namespace {

constexpr double kSecondsPerDay = 86400.0;
// Durations go out on the XML module's scale: days, less the day value of
// the date the XML format counts durations from.
constexpr double kDurationBaseDays = 36891.0;

// The lists a table's cells name by key, read once per table.
struct TableLists {
  DataList strings;
  DataList richTexts;
  DataList formats;
  DataList newFormats;
  DataList popups;
  DataList customFormats;
  CustomFormatList documentCustomFormats;
};

struct CellOutput {
  FilterProc* proc;
  uint32_t table;
  const ObjectIndex& index;
  const TableLists& lists;
  std::vector<uint16_t> units;
  std::string text;
};

void EmitText(CellOutput& out, std::string_view text) {
  // The buffer only grows, so a text costs no allocation and no clearing.
  if (out.units.size() < text.size()) out.units.resize(text.size());
  const size_t count = static_cast<size_t>(WriteUtf16(text, out.units.data()) - out.units.data());
  SOTextCell(out.proc);
  SOEmitText(out.proc, out.units.data(), static_cast<uint32_t>(count), kCharSetUtf16);
  SOEmitCode(out.proc, kCodeEndOfText);
  SOEmitBreak(out.proc, kBreakCell);
}

void EmitValue(CellOutput& out, StyleRef format, double value) {
  SOValueCell(out.proc, format);
  SOCellValue(out.proc, kValueKindNumber, &value);
  SOEmitBreak(out.proc, kBreakCell);
}

// The cell's format record; type 0 when it names none.
int16_t CellFormat(const CellOutput& out, const CellRecord& cell, FormatRecord* format) {
  *format = FormatRecord{};
  if (!cell.hasFormat) return kIwaOk;
  const DataList& list = cell.version == 5 ? out.lists.newFormats : out.lists.formats;
  // A format that is not there changes how a value looks, not the value:
  // the cell goes out with the default.
  const ListEntry* entry = FindEntry(list, cell.formatKey);
  if (entry == nullptr || entry->format == nullptr) return kIwaOk;
  const int16_t status = ReadFormatRecord(entry->format, entry->formatLength, format);
  if (status != kIwaOk || !IsCustomFormat(*format)) return status;
  return ResolveCustomFormat(out.lists.documentCustomFormats, out.lists.customFormats, cell.formatKey, format);
}

// The block the cell's format record has, when it is of the cell's kind;
// `fallback` otherwise.
StyleRef CellFormatRef(const CellOutput& out, const CellRecord& cell, const FormatRecord& format,
                       StyleRef fallback) {
  if (!cell.hasFormat) return fallback;
  const StyleRef ref = FormatBlockRef(FormatPlace{out.table, cell.version == 5, cell.formatKey}, format);
  const StyleRef kinds = kKindNumberFormat | kKindDateFormat | kKindDurationFormat;
  return ref != 0 && (ref & kinds) == (fallback & kinds) ? FormatRefForCell(ref, format) : fallback;
}

// A popup cell of the older storage holds the chosen item's index; the
// item's text is what the cell shows.
int16_t PopupText(CellOutput& out, const FormatRecord& format, double value, bool* found) {
  *found = false;
  if (!format.hasPopupList || format.popupList > UINT32_MAX || !(value >= 0 && value < 1e9)) return kIwaOk;
  const ListEntry* entry = FindEntry(out.lists.popups, static_cast<uint32_t>(format.popupList));
  if (entry == nullptr) return kIwaMissingObject;
  return PopupItemText(out.index, entry->reference, static_cast<uint64_t>(value), &out.text, found);
}

// One stored cell at the current position; *emitted is false when the
// position stays empty.
int16_t EmitCell(CellOutput& out, const CellRecord& cell, bool* emitted) {
  *emitted = true;
  FormatRecord format;
  int16_t status = CellFormat(out, cell, &format);
  if (status != kIwaOk) return status;
  switch (cell.type) {
    case kCellNumber:
    case kCellCurrency: {
      if (format.type == kFormatPopup && cell.version < 5) {
        bool found = false;
        status = PopupText(out, format, cell.value, &found);
        if (status != kIwaOk) return status;
        if (found) {
          EmitText(out, out.text);
          return kIwaOk;
        }
      }
      EmitValue(out, CellFormatRef(out, cell, format, kNoNumberFormat), cell.value);
      return kIwaOk;
    }
    case kCellText: {
      const ListEntry* entry = cell.hasString ? FindEntry(out.lists.strings, cell.stringKey) : nullptr;
      if (entry == nullptr) return kIwaMissingObject;
      EmitText(out, entry->text);
      return kIwaOk;
    }
    case kCellRichText: {
      const ListEntry* entry = cell.hasRichText ? FindEntry(out.lists.richTexts, cell.richTextKey) : nullptr;
      if (entry == nullptr) return kIwaMissingObject;
      status = RichTextPlain(out.index, entry->richText, &out.text);
      if (status != kIwaOk) return status;
      EmitText(out, out.text);
      return kIwaOk;
    }
    case kCellDate:
      EmitValue(out, CellFormatRef(out, cell, format, kNoDateFormat), cell.value / kSecondsPerDay);
      return kIwaOk;
    case kCellDuration:
      EmitValue(out, CellFormatRef(out, cell, format, kNoDurationFormat),
                cell.value / kSecondsPerDay - kDurationBaseDays);
      return kIwaOk;
    case kCellBoolean:
      if (format.type == kFormatCheckbox)
        EmitText(out, cell.value > 0 ? "Yes" : "No");
      else
        EmitText(out, cell.value > 0 ? "TRUE" : "FALSE");
      return kIwaOk;
    default:
      // Empty cells (styles only), formula errors and kinds never written.
      *emitted = false;
      return kIwaOk;
  }
}

void RowEnd(FilterProc* proc, uint32_t positions) { SOSetAttr(proc, kAttrRowEnd, 3, positions, 0); }

int16_t ReadLists(const ObjectIndex& index, const TableModel& model, TableLists* lists) {
  int16_t status = ReadDataList(index, model.stringList, &lists->strings);
  if (status == kIwaOk) status = ReadDataList(index, model.richTextList, &lists->richTexts);
  if (status == kIwaOk) status = ReadDataList(index, model.formatList, &lists->formats);
  if (status == kIwaOk) status = ReadDataList(index, model.newFormatList, &lists->newFormats);
  if (status == kIwaOk) status = ReadDataList(index, model.popupList, &lists->popups);
  if (status == kIwaOk) status = ReadDataList(index, model.customFormatList, &lists->customFormats);
  if (status == kIwaOk) status = ReadCustomFormatList(index, &lists->documentCustomFormats);
  return status;
}

}  // namespace

int16_t EmitTableFormats(FilterProc* proc, const ObjectIndex& index, const TableModel& model, uint32_t table) {
  DataList customFormats;
  CustomFormatList documentCustomFormats;
  int16_t status = ReadDataList(index, model.customFormatList, &customFormats);
  if (status == kIwaOk) status = ReadCustomFormatList(index, &documentCustomFormats);
  if (status != kIwaOk) return status;
  for (int pass = 0; pass < 2; ++pass) {
    const bool newList = pass == 1;
    DataList list;
    status = ReadDataList(index, newList ? model.newFormatList : model.formatList, &list);
    if (status != kIwaOk) return status;
    // By key, so that every host sees the blocks in one order.
    std::vector<uint32_t> keys;
    for (const auto& entry : list.entries) keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    for (uint32_t key : keys) {
      const ListEntry& entry = list.entries[key];
      if (entry.format == nullptr) continue;
      FormatRecord format;
      status = ReadFormatRecord(entry.format, entry.formatLength, &format);
      if (status == kIwaOk) status = ResolveCustomFormat(documentCustomFormats, customFormats, key, &format);
      if (status != kIwaOk) return status;
      const StyleRef ref = FormatBlockRef(FormatPlace{table, newList, key}, format);
      if (ref != 0) EmitFormatBlock(proc, ref, format);
    }
  }
  return kIwaOk;
}

int16_t EmitTableCells(FilterProc* proc, const ObjectIndex& index, const TableModel& model, uint32_t table) {
  TableLists lists;
  int16_t status = ReadLists(index, model, &lists);
  if (status != kIwaOk) return status;
  std::vector<StoredRow> rows;
  status = CollectRows(index, model, rows);
  if (status != kIwaOk) return status;

  CellOutput out{proc, table, index, lists, {}, {}};
  // A table wider than the host's 256 positions says so before its first
  // row and at every row end.
  const uint32_t positions = model.columns > kRowPositions ? kWideRowPositions : kRowPositions;
  if (positions != kRowPositions) RowEnd(proc, positions);
  std::vector<StoredCell> cells;
  size_t next = 0;
  for (uint32_t row = 0; row < model.rows; ++row) {
    // Positions passed over so far; consecutive empty ones go out as one
    // count.
    uint32_t position = 0;
    uint32_t emittedUpTo = 0;
    if (next < rows.size() && rows[next].row == row) {
      status = RowCells(rows[next++], model.columns, cells);
      if (status != kIwaOk) return status;
      for (const StoredCell& stored : cells) {
        CellRecord cell;
        status = DecodeCell(stored.data, stored.size, &cell);
        if (status != kIwaOk) return status;
        if (cell.type == kCellEmpty || cell.type == kCellError) continue;
        position = stored.column;
        if (position > emittedUpTo) SOSkipCells(proc, static_cast<int32_t>(position - emittedUpTo));
        bool emitted = false;
        status = EmitCell(out, cell, &emitted);
        if (status != kIwaOk) return status;
        emittedUpTo = emitted ? position + 1 : position;
      }
    }
    if (emittedUpTo < model.columns) SOSkipCells(proc, static_cast<int32_t>(model.columns - emittedUpTo));
    RowEnd(proc, positions);
    if (proc->aborted) return kIwaOk;
  }
  return kIwaOk;
}
