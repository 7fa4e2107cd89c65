#ifndef NUMCONV_HOST_CONVERSION_H
#define NUMCONV_HOST_CONVERSION_H

// One document through the filter, as a host drives it: a FilterProc of
// its own, every output routine registered, the document opened through
// its DocumentPackage, sections and their cells read until the end of the
// document, then closed and freed. The output goes to a DocumentSink and,
// for a trace, to the recorder as well. Conversions of different
// documents may run at the same time on different threads.

#include <string>

#include "numconv/host/document_model.h"
#include "numconv/host/document_package.h"
#include "numconv/host/filter_module.h"

namespace numconv {

class TraceRecorder;

enum class ConversionStatus : uint8_t {
  kConverted,
  kOpenFailed,   // not found, not a package, no XML member: nothing was read
  kUnreadable,   // SOAbort(9): the part before is kept
  kOutOfMemory,  // SOAbort(13), or no memory for a FilterProc
  kStalled,      // the filter returned without a table or the end of the document
  kNotSpreadsheet,  // a Pages or Keynote document: nothing was read
};

struct ConversionResult {
  ConversionStatus status = ConversionStatus::kConverted;
  // Plain words for "numconv: FILE: <message>"; empty when converted.
  std::string message;
  uint32_t tables = 0;
  bool opened = false;  // the filter opened the document
};

// Converts the document of `package` with `module`. `recorder`, when
// given, receives every output call as well. The sink's EndDocument comes
// last, with the failure filled in.
ConversionResult Convert(const FilterModule& module, DocumentPackage& package, DocumentSink& sink,
                         TraceRecorder* recorder = nullptr);

// True for the statuses after which nothing was read, so nothing is written.
bool NothingRead(ConversionStatus status);

// A short word for the status: "converted", "unreadable", ...
const char* ConversionStatusName(ConversionStatus status);

// The letters of a column counted from 0: A, ..., Z, AA, ...
std::string ColumnLetters(uint32_t column);

}  // namespace numconv

#endif
