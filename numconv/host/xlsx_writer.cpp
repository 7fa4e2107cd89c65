/*
 * Writes each table of a document to a worksheet of its own, behind a Contents sheet that lists
 * and links them. BeginTable opens the worksheet, RowDone fills it and EndTable adds its line to
 * Contents; a null sheet_ makes the last two do nothing. Formats and properties are gathered as
 * they arrive, the properties to be written at the end. The workbook is built under a temporary
 * name, and EndDocument renames it only if error_ is still empty; limits that merely cut content
 * go to notes_ instead.
 */
#include "numconv/host/xlsx_writer.h"

#include <xlsxwriter.h>

#include <cmath>
#include <cstdio>

#include "numconv/host/values.h"

namespace numconv {

namespace {

// Distinct number formats a workbook may hold: Excel takes between 200
// and 250, by language. Beyond it cells keep General rather than make a
// workbook Excel refuses.
constexpr size_t kMaxFormats = 200;
// Characters of one cell's text.
constexpr size_t kMaxTextUnits = 32767;

// Excel's column width counts characters of the default font: seven
// pixels each plus five of padding; a pixel is 15 twips.
double ColumnWidth(uint32_t twips) {
  // 1440 twips are 96 pixels, which gives a width of 13. Below 12 pixels the width shrinks in
  // proportion, 6 pixels giving 0.5; both formulas give 1 at 12 pixels.
  const double pixels = twips / 15.0;
  return pixels < 12 ? pixels / 12 : (pixels - 5) / 7;
}

// The longest start of `text` (valid UTF-8) within `units` UTF-16 units.
size_t CutAt(std::string_view text, size_t units) {
  size_t used = 0;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte alone tells the length of a sequence, which holds only for valid UTF-8.
    // Four-byte sequences are those that take a surrogate pair in UTF-16, so they cost two units.
    // The result is a byte offset between characters, never inside one.
    const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const size_t cost = n == 4 ? 2 : 1;
    if (used + cost > units) return i;
    used += cost;
    i += n;
  }
  return text.size();
}

std::string TableWords(const SectionInfo& section) {
  return "table " + (section.name.empty() ? std::to_string(section.index + 1) : "'" + section.name + "'");
}

}  // namespace

XlsxWriter::XlsxWriter(std::string path) : path_(std::move(path)), partPath_(path_ + ".part") {
  lxw_workbook_options options = {};
  // In this mode the library keeps only the current row of a worksheet in memory, so rows must be
  // written from the top down and a finished row cannot be changed. Contents keeps to this too,
  // with one line per table as each ends.
  options.constant_memory = LXW_TRUE;
  options.use_zip64 = LXW_TRUE;
  workbook_ = workbook_new_opt(partPath_.c_str(), &options);
  if (workbook_ == nullptr) {
    error_ = "cannot make the workbook " + path_;
    return;
  }
  contents_ = workbook_add_worksheet(workbook_, namer_.Take("Contents", "").c_str());
  if (contents_ == nullptr) {
    error_ = "cannot add the Contents worksheet";
    return;
  }
  // Contents takes index 0 and the headings take row 0, so a table's index in sheetNames_ is also
  // its row in Contents.
  sheetNames_.push_back("Contents");
  const char* headings[] = {"Worksheet", "Sheet", "Table", "Rows", "Columns"};
  for (lxw_col_t c = 0; c < 5; ++c) worksheet_write_string(contents_, 0, c, headings[c], nullptr);
  worksheet_set_column(contents_, 0, 2, 30, nullptr);
}

XlsxWriter::~XlsxWriter() {
  // EndDocument clears workbook_, so this runs only when the end of the document never arrived,
  // and nothing is then left under the temporary name.
  if (workbook_ != nullptr) Discard();
}

void XlsxWriter::Discard() {
  // Closing is the library's way to free a workbook, and it writes the file as it does so; that is
  // why the removal comes after it.
  workbook_close(workbook_);
  workbook_ = nullptr;
  std::remove(partPath_.c_str());
}

void XlsxWriter::Fail(const std::string& what, int error) {
  // The first error stays, as later ones are often only its consequences.
  if (error_.empty()) error_ = what + ": " + lxw_strerror(static_cast<lxw_error>(error));
}

void XlsxWriter::BeginTable(const SectionInfo& section) {
  // Cleared before the early return, so that the rows of a table without a worksheet do not land
  // in the one before.
  sheet_ = nullptr;
  cutNoted_ = false;
  // After a failure the workbook is not kept: nothing more is written.
  if (workbook_ == nullptr || !error_.empty()) return;
  const std::string fallback = "Table " + std::to_string(section.index + 1);
  // Sheet "Sales" with table "Q1" asks for "Sales - Q1"; with no table name the sheet's name
  // stands alone.
  const std::string wanted = section.named ? section.sheet + (section.table.empty() ? "" : " - " + section.table)
                                           : fallback;
  const std::string name = namer_.Take(wanted, fallback);
  sheet_ = workbook_add_worksheet(workbook_, name.c_str());
  if (sheet_ == nullptr) {
    // In constant-memory mode every worksheet holds a temporary file open.
    error_ = "cannot add the worksheet '" + name + "' (" + std::to_string(sheetNames_.size()) +
             " are open; too many files open?)";
    return;
  }
  sheetNames_.push_back(name);
  const uint32_t columns = static_cast<uint32_t>(std::min<size_t>(section.columns.size(), LXW_COL_MAX));
  for (uint32_t c = 0; c < columns; ++c) {
    worksheet_set_column(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                         ColumnWidth(section.columns[c].widthTwips), nullptr);
  }
}

void XlsxWriter::RowDone(const SectionInfo& section, const Row& row) {
  if (sheet_ == nullptr) return;
  // Rows count from 0, so LXW_ROW_MAX is the first index that does not fit. BeginTable resets
  // cutNoted_, which keeps the note from being repeated for every row of the table.
  if (row.index >= LXW_ROW_MAX) {
    if (!cutNoted_) notes_.push_back(TableWords(section) + " has more rows than a worksheet holds; rows after " +
                                     std::to_string(LXW_ROW_MAX) + " are left out");
    cutNoted_ = true;
    return;
  }
  for (const Cell& cell : row.cells) {
    if (cell.column >= LXW_COL_MAX) {
      if (!cutNoted_) notes_.push_back(TableWords(section) + " has more columns than a worksheet holds; columns after " +
                                       std::to_string(LXW_COL_MAX) + " are left out");
      cutNoted_ = true;
      // Ends the row at the first cell too far right, which relies on the cells coming in column
      // order.
      break;
    }
    if (cell.kind == CellKind::kText) {
      WriteText(row.index, cell, row.Text(cell));
    } else {
      WriteValue(section, row.index, cell);
    }
  }
}

void XlsxWriter::WriteText(uint32_t row, const Cell& cell, std::string_view text) {
  const auto col = static_cast<lxw_col_t>(cell.column);
  // The filter's texts for booleans; a checkbox's "Yes" and "No" cannot be
  // told from typed text and stay text.
  if (text == "TRUE" || text == "FALSE") {
    worksheet_write_boolean(sheet_, row, col, text == "TRUE", nullptr);
    return;
  }
  // The library refuses a longer string outright, so the cut has to come first. Unlike cutNoted_,
  // textCutNoted_ is not reset between tables: the note is given once per document.
  const size_t keep = CutAt(text, kMaxTextUnits);
  if (keep < text.size() && !textCutNoted_) {
    notes_.push_back("a text longer than a cell holds is cut to " + std::to_string(kMaxTextUnits) + " characters");
    textCutNoted_ = true;
  }
  // A string_view need not end in a zero, which the library's C interface requires.
  const std::string owned(text.substr(0, keep));
  lxw_error e = worksheet_write_string(sheet_, row, col, owned.c_str(), nullptr);
  if (e != LXW_NO_ERROR) Fail("cannot write a text cell", e);
}

lxw_format* XlsxWriter::FormatFor(const std::string& code) {
  // A null format is how the library writes a cell in General, so this code takes no place among
  // the counted ones.
  if (code == "General") return nullptr;
  auto it = byCode_.find(code);
  if (it != byCode_.end()) return it->second;
  // Checked after the lookup, so that codes already in the workbook keep working when it is full.
  // The workbook owns the formats, and the pointers in byCode_ and byRef_ hold until it is closed.
  if (byCode_.size() >= kMaxFormats) {
    if (!formatsNoted_) notes_.push_back("more than " + std::to_string(kMaxFormats) +
                                         " number formats: the cells of the others are written in General");
    formatsNoted_ = true;
    return nullptr;
  }
  lxw_format* format = workbook_add_format(workbook_);
  if (format != nullptr) format_set_num_format(format, code.c_str());
  byCode_.emplace(code, format);
  return format;
}

void XlsxWriter::WriteValue(const SectionInfo& section, uint32_t row, const Cell& cell) {
  const auto col = static_cast<lxw_col_t>(cell.column);
  // A worksheet number cannot be infinite or NaN, so such a value is written as its name in text.
  if (!std::isfinite(cell.value)) {
    std::string text;
    AppendNumber(text, cell.value);
    worksheet_write_string(sheet_, row, col, text.c_str(), nullptr);
    return;
  }
  lxw_format* format = nullptr;
  double value = 0;
  auto cached = byRef_.find(cell.format);
  // The short way, for a format reference seen before. When ExcelValue cannot convert this value
  // by the cached kind, the format is worked out anew for this cell.
  if (cached != byRef_.end() && ExcelValue(cached->second.valueKind, cell.value, section.dateBase, &value)) {
    format = cached->second.format;
  } else {
    const ExcelCell how = ExcelCellFor(definitions_, cell.format, cell.kind, cell.value, section.dateBase);
    format = FormatFor(how.code);
    // A value that does not convert is written as the filter gave it.
    if (!ExcelValue(how.valueKind, cell.value, section.dateBase, &value)) value = cell.value;
    // Kept only when everyValue is set, because the short way above picks the format without
    // looking at the value. An entry that exists already is left as it is.
    if (how.everyValue) byRef_.emplace(cell.format, CachedFormat{format, how.valueKind});
  }
  lxw_error e = worksheet_write_number(sheet_, row, col, value, format);
  if (e != LXW_NO_ERROR) Fail("cannot write a value cell", e);
}

void XlsxWriter::EndTable(const SectionInfo& section) {
  if (sheet_ == nullptr || contents_ == nullptr) return;
  const auto row = static_cast<lxw_row_t>(sheetNames_.size() - 1);
  // The worksheet's name links to it; quotes in a quoted name are doubled.
  std::string target = "internal:'";
  // A worksheet named Bob's gives the target internal:'Bob''s'!A1; a single quote would end the
  // name early.
  for (char c : sheetNames_.back()) target += c == '\'' ? std::string("''") : std::string(1, c);
  target += "'!A1";
  if (worksheet_write_url_opt(contents_, row, 0, target.c_str(), nullptr, sheetNames_.back().c_str(), nullptr) !=
      LXW_NO_ERROR) {
    // A link the library refuses still leaves the worksheet's name in the list, as plain text.
    worksheet_write_string(contents_, row, 0, sheetNames_.back().c_str(), nullptr);
  }
  worksheet_write_string(contents_, row, 1, (section.named ? section.sheet : section.name).c_str(), nullptr);
  worksheet_write_string(contents_, row, 2, section.table.c_str(), nullptr);
  worksheet_write_number(contents_, row, 3, section.rowCount, nullptr);
  worksheet_write_number(contents_, row, 4, static_cast<double>(section.columns.size()), nullptr);
  sheet_ = nullptr;
}

void XlsxWriter::FormatDefined(const FormatDefinition& format, bool) {
  AddFormat(definitions_, format);
  // Conditional codes are made of other definitions: any of them may change.
  byRef_.clear();
}

void XlsxWriter::PropertyRead(const Property& property) {
  if (property.name.empty() || property.value.empty()) return;
  std::string& value = properties_[property.name];
  // A property that comes more than once is joined: "a" and then "b" give "a, b".
  if (!value.empty()) value += ", ";
  value += property.value;
}

void XlsxWriter::EndDocument(const Outcome& outcome) {
  if (workbook_ == nullptr) return;
  // A document that failed before its first table leaves no workbook.
  if (!outcome.failure.empty() && sheetNames_.size() <= 1) {
    Discard();
    return;
  }
  auto take = [this](const char* name) -> char* {
    auto it = properties_.find(name);
    // Points into the strings of properties_, which must not change before workbook_set_properties
    // has returned.
    return it == properties_.end() ? nullptr : it->second.data();
  };
  lxw_doc_properties properties = {};
  properties.title = take("title");
  properties.author = take("authors");
  properties.keywords = take("keywords");
  properties.comments = take("comment");
  workbook_set_properties(workbook_, &properties);
  // The rest as custom properties, the two the filter names with a capital.
  for (auto& [name, value] : properties_) {
    if (name == "title" || name == "authors" || name == "keywords" || name == "comment") continue;
    std::string shown = name == "copyright" ? "Copyright" : name == "projects" ? "Projects" : name;
    workbook_set_custom_property_string(workbook_, shown.c_str(), value.c_str());
  }

  // The library opens the file without looking at what is there: a link
  // left under the temporary name goes first.
  std::remove(partPath_.c_str());
  lxw_error e = workbook_close(workbook_);
  // The library has freed the workbook even if closing failed, so the pointer is dropped at once
  // and the destructor does not close it again.
  workbook_ = nullptr;
  if (e != LXW_NO_ERROR) Fail("cannot write " + path_, e);
  // With an error noted earlier the rename is not tried, and a file already under the final name
  // stays as it was. The temporary file is removed in both cases.
  if (!error_.empty() || std::rename(partPath_.c_str(), path_.c_str()) != 0) {
    if (error_.empty()) error_ = "cannot put the workbook in place as " + path_;
    std::remove(partPath_.c_str());
  }
}

}  // namespace numconv
