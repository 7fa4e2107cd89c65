#include "cell_records.h"

#include <cmath>

#include "numconv/host/document_package.h"
#include "numconv/host/values.h"
#include "numconv/host/worker_buffer.h"

namespace numfilter_python {

void CellRecords::BeginTable(const numconv::SectionInfo& section) {
  sheets.push_back(section.sheet);
  tables.push_back(section.table);
}

void CellRecords::RowDone(const numconv::SectionInfo& section, const numconv::Row& row) {
  const uint32_t table = static_cast<uint32_t>(tables.size() - 1);
  for (const numconv::Cell& cell : row.cells) {
    CellRecord record{table, row.index, cell.column, "text", {}, NAN, {}};
    switch (cell.kind) {
      case numconv::CellKind::kText:
        record.value = row.Text(cell);
        // The filter's texts for booleans, as numfilter.open takes them.
        if (record.value == "TRUE" || record.value == "FALSE") record.kind = "boolean";
        break;
      case numconv::CellKind::kNumber:
        record.kind = "number";
        numconv::AppendNumber(record.value, cell.value);
        record.number = cell.value;
        break;
      case numconv::CellKind::kDate:
        record.kind = "date";
        numconv::AppendDate(record.value, cell.value, section.dateBase);
        break;
      case numconv::CellKind::kDuration:
        record.kind = "duration";
        numconv::AppendDuration(record.value, cell.value);
        record.number = numconv::DurationSeconds(cell.value);
        break;
    }
    if (cell.kind == numconv::CellKind::kText) {
      record.display = record.value;
    } else {
      numconv::AppendDisplay(record.display, formats, cell.format, cell.kind, cell.value, section.dateBase);
    }
    cells.push_back(std::move(record));
  }
}

void CellRecords::FormatDefined(const numconv::FormatDefinition& format, bool) { numconv::AddFormat(formats, format); }

numconv::ConversionResult ReadCellRecords(const numconv::FilterModule& module, const std::string& path,
                                          CellRecords* records) {
  numconv::DocumentPackage package(path);
  // Dask's worker threads read document after document.
  package.LendBuffersFrom(&numconv::ThreadWorkerBuffer());
  return numconv::Convert(module, package, *records);
}

}  // namespace numfilter_python
