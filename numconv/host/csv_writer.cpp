/*
 * Formats rows of cells as CSV and writes finished tables to a file each or to one shared stream.
 * RowDone turns a row into text at once and puts it in a RowSpool; EndTable copies the spool out,
 * since the field count shared by a table's records is settled only after its last row. Format
 * definitions collect over the whole document, and a row is shown with those that arrived before
 * it.
 */
#include "numconv/host/csv_writer.h"

#include <cstdio>

#include "numconv/host/values.h"

namespace numconv {

namespace {

void AppendField(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// The text buffer is reused from row to row to keep its capacity. The spool gets both the content
// width and the full width of the row.
void AddRow(RowSpool& spool, const SectionInfo& section, const Row& row, const FormatTable* display) {
  thread_local std::string text;
  text.clear();
  uint32_t fields = ContentWidth(row);
  AppendCsvFields(text, section, row, fields, display);
  spool.Add(text, fields, row.width);
}

// Replays the spool into `out`: every record padded to the table's width.
bool WriteTable(RowSpool& spool, TextOutput* out) {
  const uint32_t width = spool.width();
  return spool.Replay([&](std::string_view text, uint32_t fields) {
    std::string& b = out->buffer();
    b += text;
    // A record of n fields already holds n - 1 commas. At width 5, 3 fields need 2 more, and an
    // empty record needs 4. Width 0 is tested first because width - 1 would wrap.
    uint32_t commas = width == 0 ? 0 : (fields == 0 ? width - 1 : width - fields);
    b.append(commas, ',');
    b += "\r\n";
    out->MaybeFlush();
  });
}

}  // namespace

void AppendCsvFields(std::string& out, const SectionInfo& section, const Row& row, uint32_t fields,
                     const FormatTable* display) {
  size_t next = 0;
  for (uint32_t col = 0; col < fields; ++col) {
    if (col > 0) out += ',';
    // Relies on cells standing in column order: a position without a cell leaves its field empty,
    // so cells in columns 0 and 2 of four fields give "a,,c,".
    if (next >= row.cells.size() || row.cells[next].column != col) continue;
    const Cell& cell = row.cells[next++];
    if (display != nullptr && cell.kind != CellKind::kText) {
      // Display text may hold a comma or a quote of its own ("1,234.50"):
      // quoted where it stands, without a copy.
      const size_t start = out.size();
      AppendDisplay(out, *display, cell.format, cell.kind, cell.value, section.dateBase);
      if (out.find_first_of(",\"\r\n", start) != std::string::npos) {
        // Walking backwards keeps the positions still to visit in place and never meets an
        // inserted quote again. The opening quote goes in afterwards, so it is not doubled.
        for (size_t i = out.size(); i-- > start;)
          if (out[i] == '"') out.insert(i, 1, '"');
        out.insert(start, 1, '"');
        out += '"';
      }
      continue;
    }
    switch (cell.kind) {
      case CellKind::kText:
        AppendField(out, row.Text(cell));
        break;
      case CellKind::kNumber:
        AppendNumber(out, cell.value);
        break;
      case CellKind::kDate:
        AppendDate(out, cell.value, section.dateBase);
        break;
      case CellKind::kDuration:
        AppendDuration(out, cell.value);
        break;
    }
  }
}

// Takes the larger of the row's width and the table's column count, so a short row still yields a
// field for each column.
void AppendCsvRecord(std::string& out, const SectionInfo& section, const Row& row, const FormatTable* display) {
  uint32_t fields = row.width;
  if (fields < section.columns.size()) fields = static_cast<uint32_t>(section.columns.size());
  AppendCsvFields(out, section, row, fields, display);
  out += "\r\n";
}

std::string TableFileStem(const SectionInfo& section) {
  std::string name = section.sheet.empty() ? section.table : section.sheet + "-" + section.table;
  return SafeFileStem(name, "table-" + std::to_string(section.index + 1));
}

CsvFolderWriter::CsvFolderWriter(std::string folder, CsvOptions options)
    : folder_(std::move(folder)), options_(options), spool_(options.keepEmpty) {}

void CsvFolderWriter::FormatDefined(const FormatDefinition& format, bool) {
  if (options_.display) AddFormat(formats_, format);
}

void CsvFolderWriter::BeginTable(const SectionInfo& section) {
  // Drops the previous table's output before a new file is created.
  out_.reset();
  path_ = folder_ + "/" + namer_.Take(TableFileStem(section), ".csv");
  std::string why;
  out_.reset(TextOutput::Create(path_, &why));
  // Only the first error is kept. While out_ is null, RowDone and EndTable skip this table, but
  // the next one is tried again.
  if (!out_ && error_.empty()) error_ = "cannot write " + path_ + ": " + why;
  spool_.Begin(static_cast<uint32_t>(section.columns.size()));
}

void CsvFolderWriter::RowDone(const SectionInfo& section, const Row& row) {
  if (out_) AddRow(spool_, section, row, options_.display ? &formats_ : nullptr);
}

void CsvFolderWriter::EndTable(const SectionInfo&) {
  if (!out_) return;
  bool written = WriteTable(spool_, out_.get());
  if (!written) {
    out_->Discard();
    if (error_.empty()) error_ = "cannot write " + path_ + ": " + spool_.error();
  } else if (!out_->Close()) {
    if (error_.empty()) error_ = "cannot write " + path_ + ": " + out_->error();
  } else {
    // Listed only after a successful close, so RemoveFiles touches finished files only.
    files_.push_back(path_);
  }
  out_.reset();
}

void CsvFolderWriter::RemoveFiles() {
  for (const std::string& path : files_) std::remove(path.c_str());
  files_.clear();
}

// `out` is not owned and must outlive the writer.
CsvStreamWriter::CsvStreamWriter(TextOutput* out, CsvOptions options)
    : out_(out), options_(options), spool_(options.keepEmpty) {}

void CsvStreamWriter::FormatDefined(const FormatDefinition& format, bool) {
  if (options_.display) AddFormat(formats_, format);
}

void CsvStreamWriter::BeginTable(const SectionInfo& section) {
  spool_.Begin(static_cast<uint32_t>(section.columns.size()));
}

void CsvStreamWriter::RowDone(const SectionInfo& section, const Row& row) {
  AddRow(spool_, section, row, options_.display ? &formats_ : nullptr);
}

// The result can be dropped because error() reads the spool's own message.
void CsvStreamWriter::EndTable(const SectionInfo&) { WriteTable(spool_, out_); }

}  // namespace numconv
