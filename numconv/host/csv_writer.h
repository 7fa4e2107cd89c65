#ifndef NUMCONV_HOST_CSV_WRITER_H
#define NUMCONV_HOST_CSV_WRITER_H

// Tables as CSV (RFC 4180: comma-separated fields, CRLF after every
// record, fields with a comma, quote or line break in double quotes).
// Numbers in their shortest round-trip form, date-times as ISO 8601,
// durations as [-]h:mm:ss, texts (booleans and checkboxes as the filter's
// texts) as they are. With display text chosen, value cells are written as
// their format shows them (format_render.h) instead. Every record of a
// table has the same number of fields: as many as its content needs,
// trailing empty rows and columns left out (or, with keepEmpty, the whole
// grid).
//
// Two ways out: every table to a file of its own in a folder, or every
// table the writer is given to one stream (a TableChoice in front picks
// the one). Rows wait in a RowSpool until their table ends.

#include <memory>
#include <string>
#include <vector>

#include "numconv/host/document_model.h"
#include "numconv/host/format_render.h"
#include "numconv/host/row_spool.h"
#include "numconv/host/safe_name.h"
#include "numconv/host/text_output.h"

namespace numconv {

// The first `fields` fields of a row, separated by commas; value cells in
// display text when `display` holds the document's formats, else raw.
void AppendCsvFields(std::string& out, const SectionInfo& section, const Row& row, uint32_t fields,
                     const FormatTable* display = nullptr);
// One row as a CSV record of every position, CRLF included.
void AppendCsvRecord(std::string& out, const SectionInfo& section, const Row& row,
                     const FormatTable* display = nullptr);

// The file name stem of a table: "sheet-table", made safe.
std::string TableFileStem(const SectionInfo& section);

// How a CSV writer writes its fields.
struct CsvOptions {
  bool display = false;    // value cells as their formats show them
  bool keepEmpty = false;  // the whole grid
};

class CsvFolderWriter : public DocumentSink {
 public:
  // `folder` exists. Files are named by TableFileStem, made unique.
  CsvFolderWriter(std::string folder, CsvOptions options);

  void BeginTable(const SectionInfo& section) override;
  void FormatDefined(const FormatDefinition& format, bool inTable) override;
  void RowDone(const SectionInfo& section, const Row& row) override;
  void EndTable(const SectionInfo& section) override;

  // The files written, in table order.
  const std::vector<std::string>& files() const { return files_; }
  // Empty while every file was written; else what went wrong first.
  const std::string& error() const { return error_; }
  // Removes every file written (a document that failed after all).
  void RemoveFiles();

 private:
  std::string folder_;
  CsvOptions options_;
  FormatTable formats_;
  FileNamer namer_;
  RowSpool spool_;
  std::unique_ptr<TextOutput> out_;
  std::string path_;
  std::vector<std::string> files_;
  std::string error_;
};

class CsvStreamWriter : public DocumentSink {
 public:
  CsvStreamWriter(TextOutput* out, CsvOptions options);

  void BeginTable(const SectionInfo& section) override;
  void FormatDefined(const FormatDefinition& format, bool inTable) override;
  void RowDone(const SectionInfo& section, const Row& row) override;
  void EndTable(const SectionInfo& section) override;

  // Empty while the spool worked; else why it did not.
  const std::string& error() const { return spool_.error(); }

 private:
  TextOutput* out_;
  CsvOptions options_;
  FormatTable formats_;
  RowSpool spool_;
};

}  // namespace numconv

#endif
