#ifndef NUMCONV_HOST_JSON_WRITER_H
#define NUMCONV_HOST_JSON_WRITER_H

// The document as one JSON object (schema in docs/json.md), written as the
// filter reads it: each row goes out when it is complete, so memory holds
// one row and the formats of one table, never the document. A row ends at
// its last cell and a run of empty rows is written as its count.

#include <string>

#include "numconv/host/document_model.h"
#include "numconv/host/format_render.h"
#include "numconv/host/row_spool.h"
#include "numconv/host/text_output.h"

namespace numconv {

class JsonWriter : public DocumentSink {
 public:
  // `source` names the document in the output; `member` is read when the
  // output begins, after the document has been opened.
  JsonWriter(TextOutput* out, std::string source, const std::string* member);

  void BeginTable(const SectionInfo& section) override;
  void RowDone(const SectionInfo& section, const Row& row) override;
  void EndTable(const SectionInfo& section) override;
  void FormatDefined(const FormatDefinition& format, bool inTable) override;
  void PropertyRead(const Property& property) override;
  void EndDocument(const Outcome& outcome) override;

 private:
  void BeginDocumentIfDue();
  void WriteEmptyRun();

  TextOutput* out_;
  std::string source_;
  const std::string* member_;
  bool begun_ = false;
  bool anyTable_ = false;
  bool anyRow_ = false;
  uint64_t emptyRun_ = 0;  // rows without a cell not yet written
  std::string tableFormats_;  // JSON of the current table's formats
  std::string otherFormats_;  // of formats outside any table
  std::string properties_;
  FormatTable formats_;
  std::string display_;  // one cell's display text, reused
};

// JSON string literal of UTF-8 text.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace numconv

#endif
