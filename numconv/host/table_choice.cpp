/*
 * Narrows a document's stream of events to one table: BeginTable decides whether the table passes,
 * and RowDone and EndTable follow that decision through passing_. Names and matches are still
 * counted after a table was chosen, since only EndDocument can tell that the wanted text fitted
 * none or several. In those cases it sets error_ and withholds the end from the inner sink, unless
 * the conversion itself failed.
 */
#include "numconv/host/table_choice.h"

#include "numconv/host/shown_text.h"

namespace numconv {

namespace {

uint32_t PositionOf(const std::string& text) {
  // Nine digits at most keep n below 2^32 without an overflow check. Zero means "not a position",
  // so "0", "12a" and the empty text all go on as names, while "007" gives 7.
  if (text.empty() || text.size() > 9) return 0;
  uint32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  return n;
}

}  // namespace

std::string TableListLine(uint32_t position, const std::string& name) {
  return "\n  " + std::to_string(position) + "  " + PrintableText(name);
}

TableChoice::TableChoice(DocumentSink* inner, std::string wanted)
    : inner_(inner), wanted_(std::move(wanted)), position_(PositionOf(wanted_)) {}

bool TableChoice::Matches(const SectionInfo& section) const {
  if (wanted_.empty()) return true;
  // index counts from 0 and the position from 1: "3" picks index 2. Names are not looked at once
  // the text is a number.
  if (position_ != 0) return section.index + 1 == position_;
  return section.name == wanted_ || section.table == wanted_;
}

void TableChoice::BeginTable(const SectionInfo& section) {
  list_.push_back(section.name);
  // The && counts a match only when there is one, and only the first passes; later ones raise
  // matches_ alone.
  passing_ = Matches(section) && ++matches_ == 1;
  if (passing_) inner_->BeginTable(section);
}

void TableChoice::RowDone(const SectionInfo& section, const Row& row) {
  if (passing_) inner_->RowDone(section, row);
}

void TableChoice::EndTable(const SectionInfo& section) {
  if (passing_) inner_->EndTable(section);
  passing_ = false;
}

// Formats that came with a table left out still belong to the document
// (the stylesheet's come with the first table): they pass as formats
// outside any table.
void TableChoice::FormatDefined(const FormatDefinition& format, bool inTable) {
  inner_->FormatDefined(format, inTable && passing_);
}

void TableChoice::PropertyRead(const Property& property) { inner_->PropertyRead(property); }

void TableChoice::EndDocument(const Outcome& outcome) {
  std::string list;
  for (size_t i = 0; i < list_.size(); ++i) list += TableListLine(static_cast<uint32_t>(i + 1), list_[i]);
  if (list_.empty()) {
    error_ = wanted_.empty() ? "the document holds no table" : "no table " + PrintableText(wanted_) + ": the document holds none";
  } else if (matches_ == 0) {
    error_ = "no table " + PrintableText(wanted_) + " among the tables of the document:" + list;
  } else if (matches_ > 1 && wanted_.empty()) {
    error_ = "the document holds " + std::to_string(matches_) +
             " tables: choose one with --table NAME or --table N, or write each to a file with -o DIR:" + list;
  } else if (matches_ > 1) {
    error_ = std::to_string(matches_) + " tables are named " + PrintableText(wanted_) +
             ": give the sheet too (SHEET:TABLE) or the table's position (--table N):" + list;
  }
  // A failed conversion says so in full; a wrong choice is reported by
  // whoever asked for it.
  if (error_.empty() || !outcome.failure.empty()) inner_->EndDocument(outcome);
}

}  // namespace numconv
