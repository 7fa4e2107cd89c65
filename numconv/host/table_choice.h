#ifndef NUMCONV_HOST_TABLE_CHOICE_H
#define NUMCONV_HOST_TABLE_CHOICE_H

// Passes one table of a document on to another sink, with everything that
// is not a table's (every format definition, properties, the end). The
// table is picked by its position (counted from 1, as the lists of tables
// show it), by its whole name ("Sheet 1:Table 1") or by its own name
// ("Table 1"); or, with nothing asked, the document must hold exactly one.
// Whether the choice was sound shows only at the end of the document, so
// the output it went into is kept or dropped then (error()).

#include <cstdint>
#include <string>
#include <vector>

#include "numconv/host/document_model.h"

namespace numconv {

class TableChoice : public DocumentSink {
 public:
  // `wanted` empty: the only table.
  TableChoice(DocumentSink* inner, std::string wanted);

  void BeginTable(const SectionInfo& section) override;
  void RowDone(const SectionInfo& section, const Row& row) override;
  void EndTable(const SectionInfo& section) override;
  void FormatDefined(const FormatDefinition& format, bool inTable) override;
  void PropertyRead(const Property& property) override;
  void EndDocument(const Outcome& outcome) override;

  // After EndDocument: empty when exactly one table was chosen; else why
  // none could be, with the list of tables.
  const std::string& error() const { return error_; }

 private:
  bool Matches(const SectionInfo& section) const;

  DocumentSink* inner_;
  std::string wanted_;
  uint32_t position_ = 0;  // from `wanted` when it is a number; 0: a name
  std::vector<std::string> list_;
  uint32_t matches_ = 0;
  bool passing_ = false;
  std::string error_;
};

// "  1  Sheet 1:Table 1" lines, one per table, names made safe to show.
std::string TableListLine(uint32_t position, const std::string& name);

}  // namespace numconv

#endif
