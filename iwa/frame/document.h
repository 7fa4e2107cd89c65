#ifndef NUMFILTER_IWA_FRAME_DOCUMENT_H
#define NUMFILTER_IWA_FRAME_DOCUMENT_H

// What an open obtains and keeps until the close: every object of the
// package and the tables in output order.

#include <vector>

#include "iwa/archive/object_index.h"
#include "iwa/tables/document_tables.h"

struct IwaDocument {
  ObjectIndex index;
  std::vector<TableEntry> tables;
};

#endif
