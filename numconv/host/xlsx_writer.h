#ifndef NUMCONV_HOST_XLSX_WRITER_H
#define NUMCONV_HOST_XLSX_WRITER_H

// The document as an Excel workbook. A first worksheet "Contents" lists
// every table: its worksheet (a link to it), the sheet and table names in
// full, and its size. Then one worksheet per table (names: sheet_name.h), the columns as
// wide as in the document. Numbers are numbers, date-times date serials,
// durations days, each with the number-format code that shows it as
// numconv's display text does (excel_format.h); texts are strings, the
// filter's "TRUE" and "FALSE" booleans. Title, authors, keywords and
// comment go in the workbook's properties, copyright, projects and any
// other named property in custom properties.
//
// Rows are written as they come and not kept (the library's constant
// memory mode), so memory does not grow with the document. The workbook
// is written under a temporary name beside the output and renamed when it
// is complete; a workbook that is not finished leaves nothing behind.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "numconv/host/document_model.h"
#include "numconv/host/excel_format.h"
#include "numconv/host/sheet_name.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace numconv {

class XlsxWriter : public DocumentSink {
 public:
  explicit XlsxWriter(std::string path);
  ~XlsxWriter() override;
  XlsxWriter(const XlsxWriter&) = delete;
  XlsxWriter& operator=(const XlsxWriter&) = delete;

  void BeginTable(const SectionInfo& section) override;
  void RowDone(const SectionInfo& section, const Row& row) override;
  void EndTable(const SectionInfo& section) override;
  void FormatDefined(const FormatDefinition& format, bool inTable) override;
  void PropertyRead(const Property& property) override;
  void EndDocument(const Outcome& outcome) override;

  // Empty while the workbook is sound; else what went wrong first. After
  // EndDocument an empty error means the file is in place.
  const std::string& error() const { return error_; }
  // What the workbook could not hold (rows or columns beyond a
  // worksheet's size, texts beyond a cell's, number formats beyond a
  // workbook's).
  const std::vector<std::string>& notes() const { return notes_; }
  // Worksheet names in order, "Contents" first.
  const std::vector<std::string>& sheetNames() const { return sheetNames_; }

 private:
  struct CachedFormat {
    lxw_format* format;
    ExcelValueKind valueKind;
  };

  void Fail(const std::string& what, int error);
  lxw_format* FormatFor(const std::string& code);
  void WriteValue(const SectionInfo& section, uint32_t row, const Cell& cell);
  void WriteText(uint32_t row, const Cell& cell, std::string_view text);
  void Discard();

  std::string path_;
  std::string partPath_;
  lxw_workbook* workbook_ = nullptr;
  lxw_worksheet* contents_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  SheetNamer namer_;
  std::string error_;
  std::vector<std::string> notes_;
  std::vector<std::string> sheetNames_;
  bool cutNoted_ = false;      // rows or columns left out of this table
  bool textCutNoted_ = false;  // a text cut, in the whole document
  bool formatsNoted_ = false;  // number formats beyond the workbook's limit

  FormatTable definitions_;
  std::unordered_map<uint32_t, CachedFormat> byRef_;
  std::unordered_map<std::string, lxw_format*> byCode_;

  // Property values by name, in the order read; several values of one
  // property are joined.
  std::map<std::string, std::string> properties_;
};

}  // namespace numconv

#endif
