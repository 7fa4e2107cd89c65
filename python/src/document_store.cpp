#include "document_store.h"

#include "numconv/host/document_package.h"

namespace numfilter_python {

void DocumentStore::BeginTable(const numconv::SectionInfo& section) { tables.push_back(StoredTable{section, {}}); }

void DocumentStore::RowDone(const numconv::SectionInfo&, const numconv::Row& row) {
  tables.back().rows.push_back(row);
}

void DocumentStore::PropertyRead(const numconv::Property& property) { properties.push_back(property); }

void ReadDocument(const numconv::FilterModule& module, const std::string& path, StoredDocument* document) {
  numconv::DocumentPackage package(path);
  document->result = numconv::Convert(module, package, document->store);
  document->member = package.member();
}

}  // namespace numfilter_python
