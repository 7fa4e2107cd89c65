/*
 * Builds an HTML page from the calls a document makes on its sink. Properties and format
 * definitions are kept as they arrive, and the first table, or the end of the document, sends out
 * the page head. RowDone turns a row into markup and puts it in the spool, since the width of the
 * grid is known only when the table ends. EndTable then writes the column widths and head and
 * replays the rows behind them. Definitions have to arrive before the cells that name them,
 * because a cell is rendered as soon as its row is done.
 */
#include "numconv/host/html_writer.h"

#include "numconv/host/conversion.h"
#include "numconv/host/shown_text.h"
#include "numconv/host/values.h"

namespace numconv {

namespace {

// 1440 twips to the inch, 96 CSS pixels to the inch.
uint32_t TwipsToPixels(uint32_t twips) { return (twips + 7) / 15; }

// Counted into the table's total width in EndTable as well as given to its own column, so the two
// must stay in step.
constexpr uint32_t kRowHeadPixels = 40;

constexpr const char* kStyle =
    "body{font:14px/1.35 system-ui,sans-serif;"
    "color:#1d1d1f;background:#fafafa;margin:24px 32px}"
    "h1{font-size:22px;margin:0 0 4px}"
    "p.source{color:#666;margin:0 0 16px}"
    "table.properties{border-collapse:collapse;margin:0 0 28px}"
    "table.properties th{text-align:left;font-weight:600;padding:2px 16px 2px 0;color:#444;vertical-align:top}"
    "table.properties td{padding:2px 0}"
    "section{margin:0 0 32px}"
    "h2{font-size:17px;margin:0 0 2px}"
    "h2 .sheet{color:#666;font-weight:400}"
    "p.size{color:#666;margin:0 0 8px;font-size:12px}"
    "table.grid{border-collapse:collapse;table-layout:fixed;background:#fff}"
    // Long text wraps inside its column; a value wider than its column runs
    // over the next one rather than being cut.
    "table.grid th,table.grid td{border:1px solid #d0d0d0;padding:2px 4px;vertical-align:top}"
    "table.grid td{white-space:pre-wrap;overflow-wrap:break-word}"
    "table.grid th{white-space:nowrap}"
    "table.grid thead th,table.grid tbody th{background:#eef0f3;color:#555;font-weight:400;font-size:12px;"
    "text-align:center}"
    "table.grid td.number,table.grid td.date,table.grid td.duration{text-align:right;white-space:nowrap;"
    "font-variant-numeric:tabular-nums}"
    "p.status{color:#a00;font-weight:600}"
    "footer{color:#888;font-size:12px}";

}  // namespace

// Bytes that are not UTF-8 (a file name can hold any) become U+FFFD.
void AppendHtmlText(std::string& out, std::string_view text) {
  // No step in the loop header: each branch moves i itself, by one for ASCII or by what
  // AppendUtf8Sequence returns.
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      i += AppendUtf8Sequence(out, text, i);
      continue;
    }
    ++i;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // Needed because RowDone also puts this text inside a double-quoted title attribute.
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

// The output is kept as a bare pointer and used up to EndDocument, so it must outlive that call.
HtmlWriter::HtmlWriter(TextOutput* out, std::string source, bool keepEmpty)
    : out_(out), source_(std::move(source)), spool_(keepEmpty) {}

void HtmlWriter::PropertyRead(const Property& property) {
  // The first title that isn't empty wins, and it is still listed among the properties. One read
  // after the head went out changes only that list, not the heading.
  if (property.name == "title" && title_.empty()) title_ = property.value;
  properties_ += "<tr><th>";
  AppendHtmlText(properties_, property.name);
  properties_ += "</th><td>";
  AppendHtmlText(properties_, property.value);
  properties_ += "</td></tr>\n";
}

void HtmlWriter::FormatDefined(const FormatDefinition& format, bool) { AddFormat(formats_, format); }

// Clearing the text afterwards is what lets this run twice: the head takes the properties read so
// far, EndDocument only those that came later.
void HtmlWriter::WriteProperties() {
  if (properties_.empty()) return;
  std::string& b = out_->buffer();
  b += "<table class=\"properties\">\n";
  b += properties_;
  b += "</table>\n";
  properties_.clear();
}

// The page head goes out with the first table (or at the end), by when the
// properties read ahead of the tables are known.
void HtmlWriter::BeginPageIfDue() {
  // BeginTable and EndDocument both call this, so a document without tables still gets its head,
  // and one with several gets it once.
  if (begun_) return;
  begun_ = true;
  std::string& b = out_->buffer();
  b += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
  AppendHtmlText(b, title_.empty() ? source_ : title_);
  b += "</title>\n<style>";
  b += kStyle;
  b += "</style>\n</head>\n<body>\n<header>\n<h1>";
  AppendHtmlText(b, title_.empty() ? source_ : title_);
  b += "</h1>\n<p class=\"source\">";
  AppendHtmlText(b, source_);
  b += "</p>\n";
  WriteProperties();
  b += "</header>\n";
}

void HtmlWriter::BeginTable(const SectionInfo& section) {
  BeginPageIfDue();
  ++tables_;
  spool_.Begin(static_cast<uint32_t>(section.columns.size()));
}

void HtmlWriter::RowDone(const SectionInfo& section, const Row& row) {
  std::string& b = rowText_;
  b.clear();
  // The row is left open here. EndTable adds the missing empty cells and the closing tag once the
  // grid's width is known.
  b += "<tr><th>" + std::to_string(row.index + 1) + "</th>";
  size_t next = 0;
  const uint32_t fields = ContentWidth(row);
  for (uint32_t col = 0; col < fields; ++col) {
    // Relies on the cells being in ascending column order. With cells in columns 0 and 2, column 1
    // finds the cell of column 2 waiting, writes an empty cell and leaves next where it is.
    if (next >= row.cells.size() || row.cells[next].column != col) {
      b += "<td></td>";
      continue;
    }
    const Cell& cell = row.cells[next++];
    b += "<td class=\"";
    // The kind's name serves as the CSS class, so the selectors in kStyle that align values right
    // depend on it.
    b += CellKindName(cell.kind);
    if (cell.kind == CellKind::kText) {
      b += "\">";
      AppendHtmlText(b, row.Text(cell));
      b += "</td>";
      continue;
    }
    // The value as the document showed it; the raw value on hover.
    text_.clear();
    switch (cell.kind) {
      case CellKind::kNumber: AppendNumber(text_, cell.value); break;
      case CellKind::kDate: AppendDate(text_, cell.value, section.dateBase); break;
      // Text cells have left the loop by now, so what remains after numbers and dates is written
      // as a duration.
      default: AppendDuration(text_, cell.value); break;
    }
    b += "\" title=\"";
    AppendHtmlText(b, text_);
    b += "\">";
    text_.clear();
    AppendDisplay(text_, formats_, cell.format, cell.kind, cell.value, section.dateBase);
    AppendHtmlText(b, text_);
    b += "</td>";
  }
  // The field count travels with the text so that the replay knows how many cells are already
  // there.
  spool_.Add(b, fields, row.width);
}

// The grid's head goes out once its width is known: the widest content
// (or every column, with keepEmpty).
void HtmlWriter::EndTable(const SectionInfo& section) {
  std::string& b = out_->buffer();
  b += "<section>\n<h2>";
  if (!section.sheet.empty()) {
    b += "<span class=\"sheet\">";
    AppendHtmlText(b, section.sheet);
    b += " \xE2\x80\xBA </span>";  // a single right-pointing angle
  }
  AppendHtmlText(b, section.table);
  b += "</h2>\n";
  const uint32_t columns = spool_.width();
  // A column the section doesn't describe gets 64 pixels, the same as one of 960 twips: (960 + 7)
  // / 15 = 64.
  auto widthOf = [&](uint32_t i) { return i < section.columns.size() ? TwipsToPixels(section.columns[i].widthTwips) : 64; };
  // The stylesheet sets a fixed table layout, so the total has to be the sum of the columns: two
  // of 1440 twips give 40 + 96 + 96 = 232 pixels.
  uint32_t width = kRowHeadPixels;
  for (uint32_t i = 0; i < columns; ++i) width += widthOf(i);
  b += "<table class=\"grid\" style=\"width:" + std::to_string(width) + "px\">\n<colgroup><col style=\"width:" +
       std::to_string(kRowHeadPixels) + "px\">";
  for (uint32_t i = 0; i < columns; ++i) b += "<col style=\"width:" + std::to_string(widthOf(i)) + "px\">";
  b += "</colgroup>\n<thead><tr><th></th>";
  for (uint32_t i = 0; i < columns; ++i) {
    b += "<th>";
    AppendHtmlText(b, i < section.columns.size() ? section.columns[i].label : ColumnLetters(i));
    b += "</th>";
  }
  b += "</tr></thead>\n<tbody>\n";
  uint32_t rows = 0;
  spool_.Replay([&](std::string_view text, uint32_t fields) {
    std::string& o = out_->buffer();
    ++rows;
    if (fields == 0) {  // rows come in order: the count is its number
      o += "<tr><th>" + std::to_string(rows) + "</th>";
    } else {
      o += text;
    }
    // Fills a short row up to the grid: 2 fields in a grid of 5 columns get 3 empty cells.
    for (uint32_t i = fields; i < columns; ++i) o += "<td></td>";
    o += "</tr>\n";
    out_->MaybeFlush();
  });
  // These are the section's own counts, so they can exceed the grid drawn above when trailing
  // empty rows and columns were left out.
  out_->buffer() += "</tbody>\n</table>\n<p class=\"size\">" + std::to_string(section.columns.size()) + " columns, " +
                    std::to_string(section.rowCount) + " rows</p>\n</section>\n";
  out_->MaybeFlush();
}

void HtmlWriter::EndDocument(const Outcome& outcome) {
  BeginPageIfDue();
  std::string& b = out_->buffer();
  // Writes nothing when the head has only just gone out, as that call emptied the list.
  WriteProperties();  // any read after the first table
  // The failure field decides whether a status line appears, the message is what it shows. The
  // page is closed properly either way.
  if (!outcome.failure.empty()) {
    b += "<p class=\"status\">";
    AppendHtmlText(b, outcome.message);
    b += "</p>\n";
  }
  // Tables are counted when they begin, so one that was cut short also suppresses this line.
  if (tables_ == 0) b += "<p>The document holds no table.</p>\n";
  b += "<footer>Converted by numconv.</footer>\n</body>\n</html>\n";
  out_->MaybeFlush();
}

}  // namespace numconv
