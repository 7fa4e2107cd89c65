#ifndef NUMCONV_HOST_INFO_WRITER_H
#define NUMCONV_HOST_INFO_WRITER_H

// The summary `numconv info` prints: sheets and their tables with their
// sizes, cells by kind, format definitions by kind, the properties.

#include <functional>
#include <string>
#include <vector>

#include "numconv/host/document_model.h"
#include "numconv/host/text_output.h"

namespace numconv {

struct KindCounts {
  uint64_t cells[4] = {};    // by CellKind
  uint64_t formats[4] = {};  // by FormatKind
  uint64_t Cells() const { return cells[0] + cells[1] + cells[2] + cells[3]; }
  uint64_t Formats() const { return formats[0] + formats[1] + formats[2] + formats[3]; }
};

class InfoWriter : public DocumentSink {
 public:
  // `heading` gives the first line (the document and its package); it is
  // asked for at the end, once the document has been opened.
  InfoWriter(TextOutput* out, std::function<std::string()> heading);

  void BeginTable(const SectionInfo& section) override;
  void RowDone(const SectionInfo& section, const Row& row) override;
  void EndTable(const SectionInfo& section) override;
  void FormatDefined(const FormatDefinition& format, bool inTable) override;
  void PropertyRead(const Property& property) override;
  void EndDocument(const Outcome& outcome) override;

  const KindCounts& totals() const { return totals_; }

 private:
  struct TableLine {
    std::string sheet;
    std::string table;
    size_t columns;
    uint32_t rows;
    KindCounts counts;
  };

  TextOutput* out_;
  std::function<std::string()> heading_;
  std::vector<TableLine> tables_;
  std::vector<Property> properties_;
  KindCounts totals_;
};

}  // namespace numconv

#endif
