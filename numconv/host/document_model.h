#ifndef NUMCONV_HOST_DOCUMENT_MODEL_H
#define NUMCONV_HOST_DOCUMENT_MODEL_H

// What the host makes of the filter's output calls: tables with their
// columns and rows of cells, format definitions, document properties. The
// collector (output_collector.h) builds these from the calls and hands them
// to a DocumentSink as they complete, a row at a time, so no writer ever
// holds more than one row of cells.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace numconv {

enum class CellKind : uint8_t { kNumber, kDate, kDuration, kText };

// The name used in JSON, info and the class names of the HTML page.
const char* CellKindName(CellKind kind);

struct Column {
  std::string label;   // A, B, ..., AA, ...
  uint32_t widthTwips; // 1440 to the inch
};

// One cell that holds something; empty positions are not stored.
struct Cell {
  uint32_t column;  // counted from 0
  CellKind kind;
  uint32_t format;  // the format reference a value cell names; 0 for text
  double value;     // as the filter passed it (see values.h to decode)
  uint32_t textOffset;  // text cells: bytes in Row::text
  uint32_t textLength;
};

// One row of a table. Cells stand in column order; `width` counts every
// position the row took, empty ones included. Clearing keeps the capacity,
// so reading a table allocates only while rows grow wider or longer.
struct Row {
  uint32_t index = 0;  // counted from 0
  uint32_t width = 0;
  std::vector<Cell> cells;
  std::string text;  // UTF-8 of every text cell, one after the other

  std::string_view Text(const Cell& cell) const { return std::string_view(text).substr(cell.textOffset, cell.textLength); }
  void Clear() {
    width = 0;
    cells.clear();
    text.clear();
  }
};

struct SectionInfo {
  uint32_t index = 0;  // of the table in the document, from 0
  std::string name;    // the whole section name: sheet, a colon, table
  std::string sheet;   // the name split at its first colon
  std::string table;
  bool named = false;  // the filter gave the section a name
  std::vector<Column> columns;
  uint32_t dateBase = 2451911;  // Julian day of date value 0
  uint32_t rowCount = 0;        // rows completed so far
};

enum class FormatKind : uint8_t { kNumber, kDate, kDuration, kConditional };

const char* FormatKindName(FormatKind kind);

struct FormatElement {
  enum class Type : uint8_t { kCode, kChar, kText, kCondition };
  Type type = Type::kCode;
  uint32_t code = 0;        // kCode: the FormatCode; kChar: the UTF-16 unit
  std::string text;         // kChar and kText: UTF-8
  int32_t comparison = 0;   // kCondition
  uint32_t target = 0;      // kCondition: the format to use
  bool hasValue = false;    // kCondition: an SOCellValue followed
  int32_t valueKind = 0;
  double value = 0;
};

struct FormatDefinition {
  uint32_t ref = 0;
  FormatKind kind = FormatKind::kNumber;
  std::vector<FormatElement> elements;
};

// Kind of a format block from its elements: a duration when it holds the
// duration code, a date-time when it holds a date or time element, a
// conditional format when it holds only condition entries, else a number.
FormatKind ClassifyFormat(const std::vector<FormatElement>& elements);

struct Property {
  int32_t number = 0;  // 500 for a named property
  std::string name;    // "title", "authors", ... or the name a named one carries
  std::string value;
};

// The name a numbered property goes by; empty for numbers not known.
const char* PropertyName(int32_t number);

// How a conversion ended, as far as the output calls tell.
struct Outcome {
  bool documentEnded = false;  // SOEmitBreak(2) came
  int32_t abortCode = 0;       // the code of SOAbort, 0 when none came
  // Where the output stood when it stopped.
  bool inTable = false;
  uint32_t tableIndex = 0;
  std::string tableName;
  uint32_t row = 0;
  uint32_t column = 0;
  uint32_t columnCount = 0;  // of that table
  // Set by the converter when the document did not convert: a short kind
  // ("unreadable", "out of memory", ...) and the message in plain words.
  std::string failure;
  std::string message;
};

// Receives the document as it is read. Every call is optional. Sections
// begin once their header (name and columns) is complete; formats and
// properties arrive whenever the filter emits them, tables' or not.
class DocumentSink {
 public:
  virtual ~DocumentSink() = default;
  virtual void BeginTable(const SectionInfo&) {}
  virtual void RowDone(const SectionInfo&, const Row&) {}
  virtual void EndTable(const SectionInfo&) {}
  // `inTable` is false for formats emitted where no table follows.
  virtual void FormatDefined(const FormatDefinition&, bool /*inTable*/) {}
  virtual void PropertyRead(const Property&) {}
  virtual void EndDocument(const Outcome&) {}
};

}  // namespace numconv

#endif
