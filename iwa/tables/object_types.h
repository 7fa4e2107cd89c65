#ifndef NUMFILTER_IWA_TABLES_OBJECT_TYPES_H
#define NUMFILTER_IWA_TABLES_OBJECT_TYPES_H

// The message types of the objects the module follows.

#include <cstdint>

enum : uint32_t {
  kTypeDocument = 1,
  kTypeSheet = 2,
  kTypeCustomFormatList = 222,
  kTypeTextStorage = 2001,
  kTypeTableInfo = 6000,
  kTypeTableModel = 6001,
  kTypeTile = 6002,
  kTypeDataList = 6005,
  kTypeHeaderBucket = 6006,
  kTypeDataListAlt = 6201,
  kTypePopupModel = 6206,
  kTypeRichText = 6218,
};

// The root object's identifier.
constexpr uint64_t kDocumentIdentifier = 1;

#endif
