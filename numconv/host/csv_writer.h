#ifndef NUMCONV_HOST_CSV_WRITER_H
#define NUMCONV_HOST_CSV_WRITER_H

// Tables as CSV (RFC 4180: comma-separated fields, CRLF after every
// record, fields with a comma, quote or line break in double quotes).
// Numbers in their shortest round-trip form, date-times as ISO 8601,
// durations as [-]h:mm:ss, texts (booleans and checkboxes as the filter's
// texts) as they are; every record has one field per column. With display
// text chosen, value cells are written as their format shows them
// (format_render.h) instead.
//
// Two ways out: every table to a file of its own in a folder, streamed
// row by row; or one table to a stream, held until the document has been
// read so that the choice is known to be the only one (memory: one table).

#include <memory>
#include <string>
#include <vector>

#include "numconv/host/document_model.h"
#include "numconv/host/format_render.h"
#include "numconv/host/safe_name.h"
#include "numconv/host/text_output.h"

namespace numconv {

// One row as a CSV record, CRLF included; value cells in display text
// when `display` holds the document's formats, else raw.
void AppendCsvRecord(std::string& out, const SectionInfo& section, const Row& row,
                     const FormatTable* display = nullptr);

// The file name stem of a table: "sheet-table", made safe.
std::string TableFileStem(const SectionInfo& section);

class CsvFolderWriter : public DocumentSink {
 public:
  // `folder` exists. Files are named by TableFileStem, made unique.
  CsvFolderWriter(std::string folder, bool display);

  void BeginTable(const SectionInfo& section) override;
  void FormatDefined(const FormatDefinition& format, bool inTable) override;
  void RowDone(const SectionInfo& section, const Row& row) override;
  void EndTable(const SectionInfo& section) override;

  // The files written, in table order.
  const std::vector<std::string>& files() const { return files_; }
  // Empty while every file was written; else what went wrong first.
  const std::string& error() const { return error_; }

 private:
  std::string folder_;
  bool display_;
  FormatTable formats_;
  FileNamer namer_;
  std::unique_ptr<TextOutput> out_;
  std::vector<std::string> files_;
  std::string error_;
};

class CsvTableWriter : public DocumentSink {
 public:
  // `table` selects by the whole section name ("Sheet 1:Table 1") or, when
  // no section has that name, by the table's own name; empty selects the
  // only table of the document.
  CsvTableWriter(TextOutput* out, std::string table, bool display);

  void BeginTable(const SectionInfo& section) override;
  void FormatDefined(const FormatDefinition& format, bool inTable) override;
  void RowDone(const SectionInfo& section, const Row& row) override;
  void EndTable(const SectionInfo& section) override;
  void EndDocument(const Outcome& outcome) override;

  // Empty when the table was written; else why none was (no such table,
  // several of that name, several tables and no choice).
  const std::string& error() const { return error_; }

 private:
  TextOutput* out_;
  std::string wanted_;
  bool display_;
  FormatTable formats_;
  std::vector<std::string> names_;
  // Candidates: by the whole name and by the table's name.
  int fullMatches_ = 0;
  int tableMatches_ = 0;
  std::string fullText_;
  std::string tableText_;
  std::string* current_ = nullptr;
  std::string error_;
};

}  // namespace numconv

#endif
