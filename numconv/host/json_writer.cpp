/*
 * Turns document events into JSON text, appended to the TextOutput buffer in the order the object
 * needs. BeginTable opens a table object, RowDone adds to its row list and EndTable closes it,
 * while flags remember whether a comma is due. Formats and properties can arrive while a row list
 * is open, so their JSON is collected in side strings and put in place when the table or the
 * document ends. EndDocument comes last and closes the object with the outcome.
 */
#include "numconv/host/json_writer.h"

#include <cmath>

#include "numconv/host/format_names.h"
#include "numconv/host/shown_text.h"
#include "numconv/host/values.h"

namespace numconv {

// Bytes that are not UTF-8 (a file name can hold any) become U+FFFD, so
// that every output parses.
void AppendJsonString(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < text.size();) {
    // Unsigned, since a plain char may be signed and bytes from 0x80 up would then be negative and
    // miss the test below.
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      i += AppendUtf8Sequence(out, text, i);
      continue;
    }
    ++i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

namespace {

// A JSON number; values that are not finite have no JSON form.
void AppendJsonNumber(std::string& out, double value) {
  if (std::isfinite(value)) {
    AppendNumber(out, value);
  } else {
    out += "null";
  }
}

// A definition, a condition's target and a cell all write their ref through here, so a reader can
// join them by comparing strings.
void AppendRef(std::string& out, uint32_t ref) {
  out += '"';
  out += FormatRefText(ref);
  out += '"';
}

void AppendFormat(std::string& out, const FormatDefinition& format) {
  out += "{\"ref\": ";
  AppendRef(out, format.ref);
  out += ", \"kind\": \"";
  out += FormatKindName(format.kind);
  out += "\", \"pattern\": ";
  AppendJsonString(out, FormatPattern(format));
  out += ", \"elements\": [";
  bool first = true;
  for (const FormatElement& e : format.elements) {
    if (!first) out += ", ";
    first = false;
    switch (e.type) {
      case FormatElement::Type::kCode:
        // The name goes between the quotes unescaped, so FormatCodeName must return text that
        // needs no JSON escape.
        out += "{\"code\": " + std::to_string(e.code) + ", \"name\": \"" + FormatCodeName(e.code) + "\"}";
        break;
      case FormatElement::Type::kChar:
        out += "{\"char\": ";
        AppendJsonString(out, e.text);
        out += '}';
        break;
      case FormatElement::Type::kText:
        out += "{\"text\": ";
        AppendJsonString(out, e.text);
        out += '}';
        break;
      case FormatElement::Type::kCondition:
        out += "{\"condition\": " + std::to_string(e.comparison);
        // A condition that received no value leaves out both keys instead of showing a zero that
        // was not in the document.
        if (e.hasValue) {
          out += ", \"value\": ";
          AppendJsonNumber(out, e.value);
          out += ", \"valueKind\": " + std::to_string(e.valueKind);
        }
        out += ", \"format\": ";
        AppendRef(out, e.target);
        out += '}';
        break;
    }
  }
  out += "]}";
}

}  // namespace

// The output and the member name are held by pointer and must outlive the writer.
JsonWriter::JsonWriter(TextOutput* out, std::string source, const std::string* member)
    : out_(out), source_(std::move(source)), member_(member) {}

// Called from BeginTable and from EndDocument, so a document without tables still gets its opening
// keys, and the flag keeps them from being written twice.
void JsonWriter::BeginDocumentIfDue() {
  if (begun_) return;
  begun_ = true;
  std::string& b = out_->buffer();
  b += "{\n  \"source\": ";
  AppendJsonString(b, source_);
  b += ",\n  \"member\": ";
  if (member_ != nullptr && !member_->empty()) {
    AppendJsonString(b, *member_);
  } else {
    b += "null";
  }
  b += ",\n  \"sections\": [";
}

void JsonWriter::BeginTable(const SectionInfo& section) {
  BeginDocumentIfDue();
  std::string& b = out_->buffer();
  b += anyTable_ ? ",\n    {" : "\n    {";
  anyTable_ = true;
  // Row state belongs to one table: a flag left over from the table before would put a comma in
  // front of the first row.
  anyRow_ = false;
  emptyRun_ = 0;
  tableFormats_.clear();
  b += "\n      \"index\": " + std::to_string(section.index);
  b += ",\n      \"name\": ";
  if (section.named) {
    AppendJsonString(b, section.name);
  } else {
    b += "null";
  }
  b += ",\n      \"sheet\": ";
  AppendJsonString(b, section.sheet);
  b += ",\n      \"table\": ";
  AppendJsonString(b, section.table);
  b += ",\n      \"dateBase\": " + std::to_string(section.dateBase);
  b += ",\n      \"columns\": [";
  for (size_t i = 0; i < section.columns.size(); ++i) {
    b += i == 0 ? "" : ", ";
    b += "{\"label\": ";
    AppendJsonString(b, section.columns[i].label);
    b += ", \"width\": " + std::to_string(section.columns[i].widthTwips) + "}";
  }
  b += "],\n      \"rows\": [";
  out_->MaybeFlush();
}

// A row holds its positions up to its last cell; a run of rows without a
// cell is one {"emptyRows": N}, so the output follows the content however
// large the grid.
void JsonWriter::RowDone(const SectionInfo& section, const Row& row) {
  // Only counted here; the run is written when a row with cells or the end of the table shows how
  // long it is.
  if (row.cells.empty()) {
    ++emptyRun_;
    return;
  }
  // The pending run stands before this row in the document, so it has to go out first.
  WriteEmptyRun();
  std::string& b = out_->buffer();
  b += anyRow_ ? ",\n        [" : "\n        [";
  anyRow_ = true;
  size_t next = 0;  // next cell of row.cells
  const uint32_t width = ContentWidth(row);
  for (uint32_t col = 0; col < width; ++col) {
    if (col > 0) b += ", ";
    // Cells must be in ascending column order, as one index walks them beside the columns. With
    // cells in columns 1 and 3 and a width of 4, the row becomes null, cell, null, cell.
    if (next >= row.cells.size() || row.cells[next].column != col) {
      b += "null";
      continue;
    }
    const Cell& cell = row.cells[next++];
    b += "{\"kind\": \"";
    b += CellKindName(cell.kind);
    b += "\", \"value\": ";
    switch (cell.kind) {
      case CellKind::kText:
        AppendJsonString(b, row.Text(cell));
        b += '}';
        // A text cell is complete here; the continue skips the display and format keys, which
        // serve the other kinds.
        continue;
      case CellKind::kNumber:
        AppendJsonNumber(b, cell.value);
        break;
      case CellKind::kDate: {
        std::string iso;
        AppendDate(iso, cell.value, section.dateBase);
        AppendJsonString(b, iso);
        // The unformatted day number goes out beside the ISO text, so the stored value stays
        // available.
        b += ", \"days\": ";
        AppendJsonNumber(b, cell.value);
        break;
      }
      case CellKind::kDuration: {
        AppendJsonNumber(b, DurationSeconds(cell.value));
        std::string text;
        AppendDuration(text, cell.value);
        b += ", \"text\": ";
        AppendJsonString(b, text);
        break;
      }
    }
    b += ", \"display\": ";
    display_.clear();
    // The lookup uses the formats received so far, so a format has to be defined before the row
    // that uses it is done.
    AppendDisplay(display_, formats_, cell.format, cell.kind, cell.value, section.dateBase);
    AppendJsonString(b, display_);
    b += ", \"format\": ";
    AppendRef(b, cell.format);
    b += '}';
  }
  b += ']';
  out_->MaybeFlush();
}

void JsonWriter::WriteEmptyRun() {
  if (emptyRun_ == 0) return;
  std::string& b = out_->buffer();
  b += anyRow_ ? ",\n        " : "\n        ";
  // An empty run is an entry of the row list like a row, so what follows it needs a comma.
  anyRow_ = true;
  b += "{\"emptyRows\": " + std::to_string(emptyRun_) + "}";
  emptyRun_ = 0;
}

void JsonWriter::EndTable(const SectionInfo& section) {
  // Empty rows at the end of the table have no later row to trigger their output.
  WriteEmptyRun();
  std::string& b = out_->buffer();
  b += anyRow_ ? "\n      ]" : "]";
  // This counts grid rows, not entries of the list: three empty rows and one filled row give two
  // entries and a rowCount of 4.
  b += ",\n      \"rowCount\": " + std::to_string(section.rowCount);
  b += ",\n      \"formats\": [";
  if (!tableFormats_.empty()) {
    b += tableFormats_;
    b += "\n      ";
  }
  b += "]\n    }";
  tableFormats_.clear();
  out_->MaybeFlush();
}

// The definition is used twice: kept in formats_ for the display text of cells, and rendered at
// once as JSON for the list it belongs to. Only the JSON is cleared per table; formats_ keeps its
// entries, so later tables can still look them up.
void JsonWriter::FormatDefined(const FormatDefinition& format, bool inTable) {
  AddFormat(formats_, format);
  std::string& target = inTable ? tableFormats_ : otherFormats_;
  target += target.empty() ? "\n" : ",\n";
  target += inTable ? "        " : "    ";
  AppendFormat(target, format);
}

void JsonWriter::PropertyRead(const Property& property) {
  properties_ += properties_.empty() ? "\n    " : ",\n    ";
  properties_ += "{\"name\": ";
  AppendJsonString(properties_, property.name);
  properties_ += ", \"number\": " + std::to_string(property.number) + ", \"value\": ";
  AppendJsonString(properties_, property.value);
  properties_ += '}';
}

void JsonWriter::EndDocument(const Outcome& outcome) {
  BeginDocumentIfDue();
  std::string& b = out_->buffer();
  // Without a table the bracket closes on the line that opened it, giving an empty list.
  b += anyTable_ ? "\n  ],\n  \"formats\": [" : "],\n  \"formats\": [";
  if (!otherFormats_.empty()) b += otherFormats_ + "\n  ";
  b += "],\n  \"properties\": [";
  if (!properties_.empty()) b += properties_ + "\n  ";
  b += "],\n  \"status\": {\"converted\": ";
  b += outcome.failure.empty() ? "true" : "false";
  if (!outcome.failure.empty()) {
    b += ", \"error\": ";
    AppendJsonString(b, outcome.failure);
    b += ", \"message\": ";
    AppendJsonString(b, outcome.message);
    // A failure without an abort code has no position to report. An abort outside a table keeps
    // the three keys, each with null, so their set does not vary.
    if (outcome.abortCode != 0) {
      b += ", \"stoppedAt\": {\"table\": " + (outcome.inTable ? std::to_string(outcome.tableIndex) : std::string("null"));
      b += ", \"row\": " + (outcome.inTable ? std::to_string(outcome.row) : std::string("null"));
      b += ", \"column\": " + (outcome.inTable ? std::to_string(outcome.column) : std::string("null")) + "}";
    }
  }
  b += "}\n}\n";
  out_->MaybeFlush();
}

}  // namespace numconv
