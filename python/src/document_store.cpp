#include "document_store.h"

#include "numconv/host/document_package.h"

namespace numfilter_python {

void DocumentStore::BeginTable(const numconv::SectionInfo& section) { tables.push_back(StoredTable{section, {}, {}}); }

void DocumentStore::RowDone(const numconv::SectionInfo& section, const numconv::Row& row) {
  StoredTable& table = tables.back();
  table.rows.push_back(row);
  std::vector<std::string>& display = table.display.emplace_back(row.cells.size());
  for (size_t i = 0; i < row.cells.size(); ++i) {
    const numconv::Cell& cell = row.cells[i];
    if (cell.kind == numconv::CellKind::kText) {
      display[i] = row.Text(cell);
    } else {
      numconv::AppendDisplay(display[i], formats, cell.format, cell.kind, cell.value, section.dateBase);
    }
  }
}

// Formats come before the cells that name them, conditional ones in the
// middle of the cell stream: each row is shown with those filed by then.
void DocumentStore::FormatDefined(const numconv::FormatDefinition& format, bool) { numconv::AddFormat(formats, format); }

void DocumentStore::PropertyRead(const numconv::Property& property) { properties.push_back(property); }

void ReadDocument(const numconv::FilterModule& module, const std::string& path, StoredDocument* document) {
  numconv::DocumentPackage package(path);
  document->result = numconv::Convert(module, package, document->store);
  document->member = package.member();
}

}  // namespace numfilter_python
