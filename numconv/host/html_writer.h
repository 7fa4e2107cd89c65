#ifndef NUMCONV_HOST_HTML_WRITER_H
#define NUMCONV_HOST_HTML_WRITER_H

// The document as one self-contained HTML page: its properties, then each
// table under its name, with the columns as wide as the document has them
// (twips to CSS pixels) and numbers, date-times and durations aligned
// right. No scripts, no external resources. A table's rows wait in a
// RowSpool until it ends, so that its trailing empty rows and columns can
// be left out (all kept with keepEmpty).

#include <string>

#include "numconv/host/document_model.h"
#include "numconv/host/format_render.h"
#include "numconv/host/row_spool.h"
#include "numconv/host/text_output.h"

namespace numconv {

class HtmlWriter : public DocumentSink {
 public:
  HtmlWriter(TextOutput* out, std::string source, bool keepEmpty = false);

  void BeginTable(const SectionInfo& section) override;
  void RowDone(const SectionInfo& section, const Row& row) override;
  void EndTable(const SectionInfo& section) override;
  void FormatDefined(const FormatDefinition& format, bool inTable) override;
  void PropertyRead(const Property& property) override;
  void EndDocument(const Outcome& outcome) override;

  // Empty while the rows could be held back; else why they could not.
  const std::string& error() const { return spool_.error(); }

 private:
  void BeginPageIfDue();
  void WriteProperties();

  TextOutput* out_;
  std::string source_;
  std::string title_;
  bool begun_ = false;
  std::string properties_;  // rows of the properties table not yet written
  uint32_t tables_ = 0;
  RowSpool spool_;
  std::string rowText_;
  FormatTable formats_;
  std::string text_;  // one cell's text, reused
};

// Text with &, <, > and " escaped.
void AppendHtmlText(std::string& out, std::string_view text);

}  // namespace numconv

#endif
