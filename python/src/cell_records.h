#ifndef PYTHON_SRC_CELL_RECORDS_H
#define PYTHON_SRC_CELL_RECORDS_H

// Every cell that holds something, one record each, for analytics over
// many documents: where it stands, its kind, its value as numconv writes
// it in CSV, its number and its display text. Only the records are kept,
// never a table.

#include <cstdint>
#include <string>
#include <vector>

#include "numconv/host/conversion.h"
#include "numconv/host/document_model.h"
#include "numconv/host/format_render.h"

namespace numfilter_python {

struct CellRecord {
  uint32_t table;  // into CellRecords::sheets and ::tables
  uint32_t row;    // from 0
  uint32_t column; // from 0
  const char* kind;  // "number", "date", "duration", "text", "boolean"
  std::string value;
  double number;   // numbers as they are, durations in seconds; NaN otherwise
  std::string display;  // as the document shows it
};

class CellRecords : public numconv::DocumentSink {
 public:
  void BeginTable(const numconv::SectionInfo& section) override;
  void RowDone(const numconv::SectionInfo& section, const numconv::Row& row) override;
  void FormatDefined(const numconv::FormatDefinition& format, bool inTable) override;

  std::vector<std::string> sheets;  // per table
  std::vector<std::string> tables;
  std::vector<CellRecord> cells;
  numconv::FormatTable formats;
};

// Reads the cells of `path`. Touches no Python object.
numconv::ConversionResult ReadCellRecords(const numconv::FilterModule& module, const std::string& path,
                                          CellRecords* records);

}  // namespace numfilter_python

#endif
