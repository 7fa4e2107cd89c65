#include "numconv/host/csv_writer.h"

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

}  // namespace

void AppendCsvRecord(std::string& out, const SectionInfo& section, const Row& row, const FormatTable* display) {
  uint32_t fields = row.width;
  if (fields < section.columns.size()) fields = static_cast<uint32_t>(section.columns.size());
  size_t next = 0;
  for (uint32_t col = 0; col < fields; ++col) {
    if (col > 0) out += ',';
    if (next >= row.cells.size() || row.cells[next].column != col) continue;
    const Cell& cell = row.cells[next++];
    if (display != nullptr && cell.kind != CellKind::kText) {
      // Display text may hold a comma or a quote of its own ("1,234.50"):
      // quoted where it stands, without a copy.
      const size_t start = out.size();
      AppendDisplay(out, *display, cell.format, cell.kind, cell.value, section.dateBase);
      if (out.find_first_of(",\"\r\n", start) != std::string::npos) {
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
  out += "\r\n";
}

std::string TableFileStem(const SectionInfo& section) {
  std::string name = section.sheet.empty() ? section.table : section.sheet + "-" + section.table;
  return SafeFileStem(name, "table-" + std::to_string(section.index + 1));
}

CsvFolderWriter::CsvFolderWriter(std::string folder, bool display) : folder_(std::move(folder)), display_(display) {}

void CsvFolderWriter::FormatDefined(const FormatDefinition& format, bool) {
  if (display_) AddFormat(formats_, format);
}

void CsvFolderWriter::BeginTable(const SectionInfo& section) {
  out_.reset();
  std::string name = namer_.Take(TableFileStem(section), ".csv");
  std::string path = folder_ + "/" + name;
  std::string why;
  out_.reset(TextOutput::Create(path, &why));
  if (!out_ && error_.empty()) error_ = "cannot write " + path + ": " + why;
  if (out_) files_.push_back(path);
}

void CsvFolderWriter::RowDone(const SectionInfo& section, const Row& row) {
  if (!out_) return;
  AppendCsvRecord(out_->buffer(), section, row, display_ ? &formats_ : nullptr);
  out_->MaybeFlush();
}

void CsvFolderWriter::EndTable(const SectionInfo&) {
  if (out_ && !out_->Close() && error_.empty()) error_ = "cannot write " + files_.back();
  out_.reset();
}

CsvTableWriter::CsvTableWriter(TextOutput* out, std::string table, bool display)
    : out_(out), wanted_(std::move(table)), display_(display) {}

void CsvTableWriter::FormatDefined(const FormatDefinition& format, bool) {
  if (display_) AddFormat(formats_, format);
}

void CsvTableWriter::BeginTable(const SectionInfo& section) {
  names_.push_back(section.name);
  current_ = nullptr;
  if (wanted_.empty() || section.name == wanted_) {
    if (++fullMatches_ == 1) current_ = &fullText_;
  } else if (section.table == wanted_) {
    if (++tableMatches_ == 1) current_ = &tableText_;
  }
}

void CsvTableWriter::RowDone(const SectionInfo& section, const Row& row) {
  if (current_ != nullptr) AppendCsvRecord(*current_, section, row, display_ ? &formats_ : nullptr);
}

void CsvTableWriter::EndTable(const SectionInfo&) { current_ = nullptr; }

void CsvTableWriter::EndDocument(const Outcome&) {
  std::string list;
  for (const std::string& name : names_) list += "\n  " + name;
  const std::string* chosen = nullptr;
  if (wanted_.empty()) {
    if (fullMatches_ == 1) {
      chosen = &fullText_;
    } else if (fullMatches_ == 0) {
      error_ = "the document holds no table";
    } else {
      error_ = "the document holds " + std::to_string(fullMatches_) +
               " tables: choose one with --table NAME, or write each to a file with -o DIR. Its tables:" + list;
    }
  } else if (fullMatches_ == 1) {
    chosen = &fullText_;
  } else if (fullMatches_ > 1 || tableMatches_ > 1) {
    error_ = "several tables are named " + wanted_ + "; give the sheet too (SHEET:TABLE). The tables:" + list;
  } else if (tableMatches_ == 1) {
    chosen = &tableText_;
  } else {
    error_ = "no table is named " + wanted_ + (names_.empty() ? std::string("; the document holds none")
                                                               : ". The tables:" + list);
  }
  if (chosen != nullptr) out_->Write(*chosen);
  fullText_.clear();
  tableText_.clear();
}

}  // namespace numconv
