#ifndef PYTHON_SRC_DOCUMENT_STORE_H
#define PYTHON_SRC_DOCUMENT_STORE_H

// A whole document held in memory, as numconv's collector hands it over:
// every table with its rows, and the properties. Filled while the filter
// runs, without the interpreter; turned into Python objects afterwards.

#include <string>
#include <vector>

#include "numconv/host/conversion.h"
#include "numconv/host/document_model.h"
#include "numconv/host/format_render.h"

namespace numfilter_python {

struct StoredTable {
  numconv::SectionInfo section;
  std::vector<numconv::Row> rows;
  // Per row, the display text of each of its cells, in the row's order.
  std::vector<std::vector<std::string>> display;
};

class DocumentStore : public numconv::DocumentSink {
 public:
  void BeginTable(const numconv::SectionInfo& section) override;
  void RowDone(const numconv::SectionInfo& section, const numconv::Row& row) override;
  void FormatDefined(const numconv::FormatDefinition& format, bool inTable) override;
  void PropertyRead(const numconv::Property& property) override;

  std::vector<StoredTable> tables;
  numconv::FormatTable formats;
  std::vector<numconv::Property> properties;
};

// One document read into a store, and how the conversion went.
struct StoredDocument {
  DocumentStore store;
  numconv::ConversionResult result;
  std::string member;  // empty when none was opened
};

// Reads `path` with `module`. Touches no Python object: the caller may
// run it with the interpreter lock released.
void ReadDocument(const numconv::FilterModule& module, const std::string& path, StoredDocument* document);

}  // namespace numfilter_python

#endif
