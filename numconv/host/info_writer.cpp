/*
 * Sums up a document as plain text: its tables by sheet, the cells and format definitions by kind,
 * and its properties. The calls before the end only count and collect, and EndDocument writes the
 * whole summary in one go. Cells are counted twice, for their table and for the document, so
 * RowDone depends on BeginTable having opened an entry.
 */
#include "numconv/host/info_writer.h"

#include "numconv/host/shown_text.h"

#include <algorithm>

namespace numconv {

namespace {

// These lists set the order in which kinds are shown. A kind left out of them would be counted in
// the totals but missing from the breakdown.
const CellKind kCellKinds[] = {CellKind::kNumber, CellKind::kDate, CellKind::kDuration, CellKind::kText};
const FormatKind kFormatKinds[] = {FormatKind::kNumber, FormatKind::kDate, FormatKind::kDuration,
                                   FormatKind::kConditional};

// "7 number, 7 text": the kinds that occur.
std::string CellBreakdown(const KindCounts& c) {
  // Stays empty when no cell was counted, which the callers use to leave out the parentheses.
  std::string out;
  for (CellKind k : kCellKinds) {
    uint64_t n = c.cells[static_cast<int>(k)];
    if (n == 0) continue;
    if (!out.empty()) out += ", ";
    out += std::to_string(n) + " " + CellKindName(k);
  }
  return out;
}

// Zero takes the plural: "0 cells", "1 cell", "2 cells".
std::string Plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// The heading is a function called in EndDocument, so it can report what is known only by then.
InfoWriter::InfoWriter(TextOutput* out, std::function<std::string()> heading)
    : out_(out), heading_(std::move(heading)) {}

// The row count starts at 0 and is set by EndTable, so a table that never ends is listed with 0
// rows even if its cells were counted.
void InfoWriter::BeginTable(const SectionInfo& section) {
  // Names are shown on lines of their own: a line feed in one must not
  // start another.
  tables_.push_back(
      TableLine{PrintableText(section.sheet), PrintableText(section.table), section.columns.size(), 0, KindCounts()});
}

void InfoWriter::RowDone(const SectionInfo&, const Row& row) {
  // Calling back() on an empty vector is undefined, so a row outside a table is dropped from the
  // totals too.
  if (tables_.empty()) return;
  for (const Cell& cell : row.cells) {
    // The kind's enum value is the index, so the array needs a slot for each kind.
    ++tables_.back().counts.cells[static_cast<int>(cell.kind)];
    ++totals_.cells[static_cast<int>(cell.kind)];
  }
}

void InfoWriter::EndTable(const SectionInfo& section) {
  if (!tables_.empty()) tables_.back().rows = section.rowCount;
}

void InfoWriter::FormatDefined(const FormatDefinition& format, bool) { ++totals_.formats[static_cast<int>(format.kind)]; }

void InfoWriter::PropertyRead(const Property& property) {
  properties_.push_back(Property{property.number, PrintableText(property.name), PrintableText(property.value)});
}

void InfoWriter::EndDocument(const Outcome& outcome) {
  // A document that never opened has nothing to sum up; its message says
  // why.
  if (!outcome.failure.empty() && tables_.empty() && properties_.empty() && totals_.Formats() == 0) return;
  std::string& b = out_->buffer();
  // Calling an empty std::function would throw, so without a heading the line is left blank.
  b += PrintableText(heading_ ? heading_() : std::string()) + "\n";
  size_t nameWidth = 0;
  // The longest name sets the padding, so the subtraction below can't wrap: beside "Totals", "A"
  // gets 5 spaces.
  for (const TableLine& t : tables_) nameWidth = std::max(nameWidth, t.table.size());
  const std::string* sheet = nullptr;
  for (const TableLine& t : tables_) {
    // A sheet line appears whenever the name differs from the previous table's, so sheets A, A, B,
    // A give three lines. The null start makes the first table print one even if its sheet is
    // unnamed.
    if (sheet == nullptr || *sheet != t.sheet) {
      sheet = &t.sheet;
      b += "  sheet " + (t.sheet.empty() ? std::string("(unnamed)") : t.sheet) + "\n";
    }
    std::string line = "    table " + t.table + std::string(nameWidth - t.table.size(), ' ');
    line += "  " + std::to_string(t.columns) + " x " + std::to_string(t.rows) + "  " +
            Plural(t.counts.Cells(), "cell", "cells");
    std::string breakdown = CellBreakdown(t.counts);
    if (!breakdown.empty()) line += " (" + breakdown + ")";
    b += line + "\n";
  }
  if (tables_.empty()) b += "  no tables\n";
  b += "  " + Plural(tables_.size(), "table", "tables") + ", " + Plural(totals_.Cells(), "cell", "cells");
  std::string breakdown = CellBreakdown(totals_);
  if (!breakdown.empty()) b += " (" + breakdown + ")";
  b += "\n  " + Plural(totals_.Formats(), "format definition", "format definitions");
  std::string formats;
  for (FormatKind k : kFormatKinds) {
    uint64_t n = totals_.formats[static_cast<int>(k)];
    if (n == 0) continue;
    if (!formats.empty()) formats += ", ";
    formats += std::to_string(n) + " " + FormatKindName(k);
  }
  if (!formats.empty()) b += " (" + formats + ")";
  b += "\n";
  if (properties_.empty()) {
    b += "  no properties\n";
  } else {
    b += "  properties\n";
    size_t width = 0;
    for (const Property& p : properties_) width = std::max(width, p.name.size());
    for (const Property& p : properties_) b += "    " + p.name + std::string(width - p.name.size(), ' ') + "  " + p.value + "\n";
  }
  // Comes last, after the counts of what was read before the failure.
  if (!outcome.failure.empty()) b += "  stopped: " + PrintableText(outcome.message) + "\n";
  out_->MaybeFlush();
}

}  // namespace numconv
