#ifndef NUMFILTER_IWA_TABLES_DOCUMENT_TABLES_H
#define NUMFILTER_IWA_TABLES_DOCUMENT_TABLES_H

// The document's tables in output order: its sheets in order and, within
// a sheet, its drawables in order, keeping those that are tables.

#include <cstdint>
#include <string>
#include <vector>

#include "iwa/archive/object_index.h"

struct TableEntry {
  std::string sheetName;  // UTF-8
  uint64_t model;         // the table model's identifier
};

// kIwaOk with the tables (possibly none), or the status of the first
// object that is missing or damaged on the way.
int16_t ListTables(const ObjectIndex& index, std::vector<TableEntry>& tables);

#endif
