/*
 * Receives the filter's output calls as plain functions and rebuilds sections, rows, formats and
 * properties for a DocumentSink. Each routine finds its collector in the first user word, passes
 * the call to the mirror if one is set, then updates the collector. A section is held back until
 * content or its end shows that it is a table; BeginTableIfDue then announces it and releases the
 * formats that waited. Cells gather in one row, which goes to the sink when the row ends, and
 * Finish closes what is open and reports the outcome.
 */
#include "numconv/host/output_collector.h"

#include <utility>

#include "numconv/host/values.h"

namespace numconv {

namespace {

// The first user word given to the filter along with these routines must be the collector's
// address; the second is not used.
OutputCollector* Self(UserWord word) { return reinterpret_cast<OutputCollector*>(word); }

// The mirror's routine for `id`, or null.
template <typename Fn>
Fn Mirrored(const OutputCollector* c, int id) {
  // The id indexes the mirror's table directly, and Fn must be the signature that belongs to that
  // id, as the cast checks nothing.
  const RoutineMirror* m = c->mirror();
  if (m == nullptr || m->routines[id] == nullptr) return nullptr;
  return reinterpret_cast<Fn>(m->routines[id]);
}

// Expects the collector in a local named c. The mirror gets the arguments unchanged but its own
// two user words, not the collector's.
#define NUMCONV_MIRROR(Fn, id, ...)                                         \
  if (auto f = Mirrored<Fn>(c, id)) f(__VA_ARGS__, c->mirror()->userWord1, c->mirror()->userWord2)
// For routines without arguments of their own, where the form above would leave a stray comma at
// the start of the call.
#define NUMCONV_MIRROR0(Fn, id) \
  if (auto f = Mirrored<Fn>(c, id)) f(c->mirror()->userWord1, c->mirror()->userWord2)

void RoutineEmitChar(uint16_t unit, UserWord w, UserWord) {
  OutputCollector* c = Self(w);
  NUMCONV_MIRROR(SOEmitCharFn, kSOEmitChar, unit);
  c->EmitChar(unit);
}
void RoutineEmitCode(uint16_t code, UserWord w, UserWord) {
  OutputCollector* c = Self(w);
  NUMCONV_MIRROR(SOEmitCodeFn, kSOEmitCode, code);
  c->EmitCode(code);
}
void RoutineEmitBreak(int32_t kind, int32_t zero, UserWord w, UserWord) {
  OutputCollector* c = Self(w);
  NUMCONV_MIRROR(SOEmitBreakFn, kSOEmitBreak, kind, zero);
  c->EmitBreak(kind);
}
// Passed on to the mirror alone: the columns themselves arrive through ColumnEntry.
void RoutineBeginColumns(UserWord w, UserWord) {
  OutputCollector* c = Self(w);
  NUMCONV_MIRROR0(SOBeginColumnsFn, kSOBeginColumns);
}
void RoutineEndColumns(UserWord w, UserWord) {
  OutputCollector* c = Self(w);
  NUMCONV_MIRROR0(SOEndColumnsFn, kSOEndColumns);
}
void RoutineSectionKind(int32_t kind, int32_t a, int32_t b, UserWord w, UserWord) {
  OutputCollector* c = Self(w);
  NUMCONV_MIRROR(SOSectionKindFn, kSOSectionKind, kind, a, b);
  c->SectionKind();
}
void RoutineAbort(int32_t code, UserWord w, UserWord) {
  OutputCollector* c = Self(w);
  NUMCONV_MIRROR(SOAbortFn, kSOAbort, code);
  c->Abort(code);
}
// The collector does not write to word; a mirror's routine may fill it.
void RoutineOpenBlock(uint32_t tag, uint32_t number, uint32_t* word, UserWord w, UserWord) {
  OutputCollector* c = Self(w);
  NUMCONV_MIRROR(SOOpenBlockFn, kSOOpenBlock, tag, number, word);
  c->OpenBlock(tag, number);
}
void RoutineCloseBlock(uint32_t tag, int32_t minusOne, UserWord w, UserWord) {
  OutputCollector* c = Self(w);
  NUMCONV_MIRROR(SOCloseBlockFn, kSOCloseBlock, tag, minusOne);
  c->CloseBlock(tag);
}
// The mirror has to run first, since AddString then reads the handle it stored.
void RoutineAddString(const uint16_t* text, uint32_t charSet, uint32_t count, uint32_t* handle, UserWord w,
                      UserWord) {
  OutputCollector* c = Self(w);
  NUMCONV_MIRROR(SOAddStringFn, kSOAddString, text, charSet, count, handle);
  c->AddString(text, count, handle);
}
void RoutineColumnEntry(uint32_t width, uint32_t handle, int32_t two, UserWord w, UserWord) {
  OutputCollector* c = Self(w);
  NUMCONV_MIRROR(SOColumnEntryFn, kSOColumnEntry, width, handle, two);
  c->ColumnEntry(width, handle);
}
void RoutineSkipCells(int32_t count, int32_t a, int32_t b, int32_t d, UserWord w, UserWord) {
  OutputCollector* c = Self(w);
  NUMCONV_MIRROR(SOSkipCellsFn, kSOSkipCells, count, a, b, d);
  c->SkipCells(count);
}
void RoutineTextCell(int32_t a, int32_t b, int32_t d, UserWord w, UserWord) {
  OutputCollector* c = Self(w);
  NUMCONV_MIRROR(SOTextCellFn, kSOTextCell, a, b, d);
  c->TextCell();
}
void RoutineValueCell(int32_t two, int32_t zero, uint32_t format, UserWord w, UserWord) {
  OutputCollector* c = Self(w);
  NUMCONV_MIRROR(SOValueCellFn, kSOValueCell, two, zero, format);
  c->ValueCell(format);
}
void RoutineCellValue(int32_t kind, int32_t zero, const double* value, UserWord w, UserWord) {
  OutputCollector* c = Self(w);
  NUMCONV_MIRROR(SOCellValueFn, kSOCellValue, kind, zero, value);
  c->CellValue(kind, value);
}
// The collector keeps no character set: it converts all text from 16-bit units in the same way.
void RoutineSetCharSet(uint32_t charSet, UserWord w, UserWord) {
  OutputCollector* c = Self(w);
  NUMCONV_MIRROR(SOSetCharSetFn, kSOSetCharSet, charSet);
}
void RoutineSetAttr(int32_t attribute, uint32_t a, uint32_t b, uint32_t d, UserWord w, UserWord) {
  OutputCollector* c = Self(w);
  NUMCONV_MIRROR(SOSetAttrFn, kSOSetAttr, attribute, a, b, d);
  c->SetAttr(attribute, a, b, d);
}
void RoutineSectionName(uint32_t handle, int32_t one, UserWord w, UserWord) {
  OutputCollector* c = Self(w);
  NUMCONV_MIRROR(SOSectionNameFn, kSOSectionName, handle, one);
  c->SectionName(handle);
}
void RoutineEmitText(const uint16_t* text, uint32_t count, uint32_t charSet, UserWord w, UserWord) {
  OutputCollector* c = Self(w);
  NUMCONV_MIRROR(SOEmitTextFn, kSOEmitText, text, count, charSet);
  c->EmitText(text, count);
}

#undef NUMCONV_MIRROR
#undef NUMCONV_MIRROR0

// The table holds one common function type, so the caller must cast each entry back to the
// signature of its id before calling it.
template <typename Fn>
RoutineEntry Entry(int16_t id, Fn fn) {
  return RoutineEntry{id, reinterpret_cast<SORoutine>(fn)};
}

}  // namespace

// Built on the first call and shared by all collectors, which works because the entries hold no
// collector; that comes with the user word.
const std::vector<RoutineEntry>& OutputCollector::Routines() {
  static const std::vector<RoutineEntry> routines = {
      Entry(kSOEmitChar, &RoutineEmitChar),         Entry(kSOEmitCode, &RoutineEmitCode),
      Entry(kSOEmitBreak, &RoutineEmitBreak),       Entry(kSOBeginColumns, &RoutineBeginColumns),
      Entry(kSOEndColumns, &RoutineEndColumns),     Entry(kSOSectionKind, &RoutineSectionKind),
      Entry(kSOAbort, &RoutineAbort),               Entry(kSOOpenBlock, &RoutineOpenBlock),
      Entry(kSOCloseBlock, &RoutineCloseBlock),     Entry(kSOAddString, &RoutineAddString),
      Entry(kSOColumnEntry, &RoutineColumnEntry),   Entry(kSOSkipCells, &RoutineSkipCells),
      Entry(kSOTextCell, &RoutineTextCell),         Entry(kSOValueCell, &RoutineValueCell),
      Entry(kSOCellValue, &RoutineCellValue),       Entry(kSOSetCharSet, &RoutineSetCharSet),
      Entry(kSOSetAttr, &RoutineSetAttr),           Entry(kSOSectionName, &RoutineSectionName),
      Entry(kSOEmitText, &RoutineEmitText),
  };
  return routines;
}

OutputCollector::OutputCollector(DocumentSink* sink) : sink_(sink) {}

// A format that has been defined decides by its classified kind. For an undefined one the bits of
// the ref decide, the date bit first: 0x14000000 has both bits and gives a date, while 0x04000000
// gives a duration.
CellKind OutputCollector::ValueKind(uint32_t format) const {
  auto it = formatKinds_.find(format);
  if (it != formatKinds_.end()) {
    switch (it->second) {
      case FormatKind::kDate: return CellKind::kDate;
      case FormatKind::kDuration: return CellKind::kDuration;
      default: return CellKind::kNumber;
    }
  }
  if (format & 0x10000000) return CellKind::kDate;
  if (format & 0x04000000) return CellKind::kDuration;
  return CellKind::kNumber;
}

// Looks at the innermost block alone, so text in a property's name block does not also count as
// text of the property around it.
bool OutputCollector::InBlock(uint32_t tag) const { return !blocks_.empty() && blocks_.back() == tag; }

void OutputCollector::EmitChar(uint16_t unit) {
  if (!InBlock(kBlockFormat)) return;
  FormatElement e;
  e.type = FormatElement::Type::kChar;
  // Both forms are kept: the unit as it came and its UTF-8 text.
  e.code = unit;
  AppendUtf8(e.text, &unit, 1);
  format_.elements.push_back(std::move(e));
}

void OutputCollector::EmitCode(uint16_t code) {
  if (InBlock(kBlockFormat)) {
    FormatElement e;
    e.type = FormatElement::Type::kCode;
    e.code = code;
    format_.elements.push_back(std::move(e));
  }
  // Outside a block only 13 comes, the end of a text cell's text; the cell
  // itself ends with SOEmitBreak(4).
}

void OutputCollector::EmitBreak(int32_t kind) {
  switch (kind) {
    case 4:  // end of a cell
      // A break with no cell open adds nothing, so it cannot shift the columns that follow.
      if (cellState_ == CellState::kNone) return;
      BeginTableIfDue();
      cellState_ = CellState::kNone;
      // The cell takes the next free position. After two skipped cells the width is 2, so the cell
      // gets column 2 and the width becomes 3.
      cell_.column = row_.width;
      row_.cells.push_back(cell_);
      ++row_.width;
      return;
    case 3:  // end of a section
      if (!sectionOpen_) return;
      // A section that ends without a cell is still reported, as a table without rows.
      BeginTableIfDue();
      CloseSection();
      return;
    case 2:  // end of the document
      outcome_.documentEnded = true;
      // A section that never got to a table (the styles of a document
      // without tables) ends here; a table whose header went out, cut short
      // before or among its cells, still gets its fill and its section end
      // from the filter.
      if (sectionOpen_ && !tableBegun_ && !section_.named) CloseSection();
      return;
  }
}

void OutputCollector::SectionKind() {
  // Covers a section whose end break did not come; its last row and waiting formats would
  // otherwise run into the new one.
  if (sectionOpen_) CloseSection();
  sectionOpen_ = true;
  tableBegun_ = false;
  ++sectionsStarted_;
  section_ = SectionInfo();
  // Provisional, so that an abort before the table begins has an index to report. The number is
  // used up only when the table is announced.
  section_.index = tablesBegun_;
  // Handles are looked up within one section; text from an earlier one must not turn up as a label
  // or name here.
  strings_.clear();
  row_.Clear();
  row_.index = 0;
  rowPositions_ = kRowPositions;
  cellState_ = CellState::kNone;
}

void OutputCollector::Abort(int32_t code) {
  // The first non-zero code wins, so later aborts cannot overwrite where the trouble began.
  if (outcome_.abortCode != 0) return;
  outcome_.abortCode = code;
  // The position is copied now because CloseSection clears the row and the flags before Finish
  // hands over the outcome. The column is the number of positions already taken, which is the
  // index of the next one.
  outcome_.inTable = sectionOpen_ && tableBegun_;
  outcome_.tableIndex = section_.index;
  outcome_.tableName = section_.name;
  outcome_.row = row_.index;
  outcome_.column = row_.width;
  outcome_.columnCount = static_cast<uint32_t>(section_.columns.size());
}

void OutputCollector::OpenBlock(uint32_t tag, uint32_t number) {
  if (tag == kBlockFormat) {
    format_ = FormatDefinition();
    format_.ref = number;
  } else if (tag == kBlockProperty) {
    property_ = Property();
    property_.number = static_cast<int32_t>(number);
    inPropertyName_ = false;
  } else if (tag == kBlockPropertyName) {
    inPropertyName_ = true;
  }
  // Blocks with other tags are pushed too, so that their close matches and text inside them is not
  // credited to the block around them.
  blocks_.push_back(tag);
}

void OutputCollector::CloseBlock(uint32_t tag) {
  if (!InBlock(tag)) return;  // a close that matches nothing open
  blocks_.pop_back();
  if (tag == kBlockFormat) {
    // The kind depends on all the elements, so it is known only at the close. It is stored before
    // delivery for the value cells that follow.
    format_.kind = ClassifyFormat(format_.elements);
    formatKinds_[format_.ref] = format_.kind;
    DeliverFormat(std::move(format_));
    format_ = FormatDefinition();
  } else if (tag == kBlockPropertyName) {
    inPropertyName_ = false;
  } else if (tag == kBlockProperty) {
    // A numbered property takes its name from its number, replacing any text gathered in a name
    // block.
    if (property_.number != kPropertyNamed) property_.name = PropertyName(property_.number);
    sink_->PropertyRead(property_);
    property_ = Property();
  }
}

// While a section is open but not yet a table, its formats wait, as it is still undecided whether
// they belong to a table. Sent early they would reach the sink before BeginTable, where JsonWriter
// clears its list of table formats.
void OutputCollector::DeliverFormat(FormatDefinition&& format) {
  if (sectionOpen_ && !tableBegun_) {
    pendingFormats_.push_back(std::move(format));
    return;
  }
  sink_->FormatDefined(format, sectionOpen_);
}

void OutputCollector::AddString(const uint16_t* text, uint32_t count, uint32_t* handle) {
  uint32_t h;
  // With a mirror that numbers strings, its handle must be used, because the filter will pass that
  // same number to ColumnEntry and SectionName. Otherwise the collector counts its own.
  if (mirror_ != nullptr && mirror_->routines[kSOAddString] != nullptr && handle != nullptr) {
    h = *handle;  // the mirror's numbering
  } else {
    h = nextHandle_++;
    if (handle != nullptr) *handle = h;
  }
  std::string& s = strings_[h];
  // A handle that comes again replaces the earlier text instead of adding to it.
  s.clear();
  if (text != nullptr) AppendUtf8(s, text, count);
}

void OutputCollector::ColumnEntry(uint32_t width, uint32_t handle) {
  // An unknown handle gives an empty label, so the column keeps its place and later ones do not
  // shift.
  auto it = strings_.find(handle);
  section_.columns.push_back(Column{it != strings_.end() ? it->second : std::string(), width});
}

void OutputCollector::SectionName(uint32_t handle) {
  auto it = strings_.find(handle);
  section_.name = it != strings_.end() ? it->second : std::string();
  section_.named = true;
  // The name splits at the first colon: "A:B:C" gives sheet "A" and table "B:C". Without a colon
  // the sheet is empty and the whole name is the table's.
  size_t colon = section_.name.find(':');
  if (colon == std::string::npos) {
    section_.sheet.clear();
    section_.table = section_.name;
  } else {
    section_.sheet = section_.name.substr(0, colon);
    section_.table = section_.name.substr(colon + 1);
  }
}

// Called before anything that adds content, and does its work once per section. The sink gets the
// name and columns gathered so far, so they have to arrive before the first cell, skip or row end.
void OutputCollector::BeginTableIfDue() {
  if (!sectionOpen_ || tableBegun_) return;
  tableBegun_ = true;
  section_.index = tablesBegun_++;
  sink_->BeginTable(section_);
  // The waiting formats follow BeginTable but precede every row, so the sink knows them when it
  // renders the cells.
  for (FormatDefinition& f : pendingFormats_) sink_->FormatDefined(f, true);
  pendingFormats_.clear();
}

void OutputCollector::CloseSection() {
  if (tableBegun_) {
    // The last row may have had no row end. An untouched row is dropped, so a row end just before
    // the section's end does not add an empty one.
    if (row_.width > 0 || !row_.cells.empty()) FinishRow();
    sink_->EndTable(section_);
  } else {
    // The section never became a table, so its formats are reported as lying outside any.
    for (FormatDefinition& f : pendingFormats_) sink_->FormatDefined(f, false);
    pendingFormats_.clear();
  }
  sectionOpen_ = false;
  tableBegun_ = false;
  cellState_ = CellState::kNone;
  row_.Clear();
}

void OutputCollector::FinishRow() {
  // The sink sees the row before it is counted, so rowCount then equals the index of this row. The
  // row is cleared right after, and a sink must copy what it wants to keep.
  sink_->RowDone(section_, row_);
  ++section_.rowCount;
  row_.Clear();
  row_.index = section_.rowCount;
}

// Empty positions; a row that has taken all its positions without a row
// end (a full row of 256 columns) goes on in the next row.
void OutputCollector::TakePositions(uint32_t count) {
  while (count > 0) {
    // A full row is finished only when another position is needed, so a row end that comes right
    // after it does not create an extra row. With a limit of 256, a width of 250 and a count of
    // 10, six positions fill this row and four start the next.
    if (row_.width >= rowPositions_) FinishRow();
    uint32_t room = rowPositions_ - row_.width;
    uint32_t take = count < room ? count : room;
    row_.width += take;
    count -= take;
  }
}

void OutputCollector::SkipCells(int32_t count) {
  if (!sectionOpen_) return;
  // A count of zero or less still begins the table but takes no position.
  BeginTableIfDue();
  if (count > 0) TakePositions(static_cast<uint32_t>(count));
}

void OutputCollector::TextCell() {
  if (!sectionOpen_) return;
  BeginTableIfDue();
  if (row_.width >= rowPositions_) FinishRow();
  cellState_ = CellState::kText;
  cell_ = Cell{};
  cell_.kind = CellKind::kText;
  // Taken after a full row has been finished, since the offset counts within the text of the row
  // that will hold this cell. The width stays as it is until the cell's break.
  cell_.textOffset = static_cast<uint32_t>(row_.text.size());
}

void OutputCollector::ValueCell(uint32_t format) {
  if (!sectionOpen_) return;
  BeginTableIfDue();
  if (row_.width >= rowPositions_) FinishRow();
  cellState_ = CellState::kValue;
  cell_ = Cell{};
  // Decided from the formats known at this moment; a definition that comes later does not change
  // the cell.
  cell_.kind = ValueKind(format);
  cell_.format = format;
}

void OutputCollector::CellValue(int32_t kind, const double* value) {
  // For kind 0 the pointer is not read and the value is zero.
  double v = (kind == 0 || value == nullptr) ? 0.0 : *value;
  if (InBlock(kBlockFormat)) {
    // Inside a format a value belongs to the condition just before it. After any other element it
    // is dropped, and it does not reach an open cell.
    if (!format_.elements.empty() && format_.elements.back().type == FormatElement::Type::kCondition) {
      FormatElement& e = format_.elements.back();
      e.hasValue = true;
      e.valueKind = kind;
      e.value = v;
    }
    return;
  }
  if (cellState_ == CellState::kValue) cell_.value = v;
}

void OutputCollector::SetAttr(int32_t attribute, uint32_t a, uint32_t b, uint32_t c) {
  // The condition's value is not part of this call; CellValue adds it to this element afterwards.
  if (attribute == static_cast<int32_t>(kAttrCondition) && InBlock(kBlockFormat)) {
    FormatElement e;
    e.type = FormatElement::Type::kCondition;
    e.comparison = static_cast<int32_t>(a);
    e.target = c;
    format_.elements.push_back(std::move(e));
  } else if (attribute == static_cast<int32_t>(kAttrDateBase)) {
    // Stored on the current section, which SectionKind replaces, so the base has to be set again
    // for each section that needs one.
    section_.dateBase = a;
  } else if (attribute == static_cast<int32_t>(kAttrRowEnd) && sectionOpen_) {
    // Only this one value changes the limit. It then holds for the rest of the section, until
    // SectionKind resets it.
    if (b == kWideRowPositions) rowPositions_ = b;
    BeginTableIfDue();
    // A row end where no position of the row has gone out marks the start
    // of the first row (or of an empty grid), not a row of its own.
    if (row_.width == 0 && !section_.columns.empty()) return;
    // Skipped cells give a row width, so a row made of them alone counts as an empty row. In a
    // section without column entries even a row end at width 0 counts.
    FinishRow();
  }
}

// The innermost block is asked first and the open cell last, so text in a format or property block
// does not end up in a cell. Each call adds one element to a format, while names, values and cell
// text grow by appending.
void OutputCollector::EmitText(const uint16_t* text, uint32_t count) {
  if (text == nullptr) return;
  if (InBlock(kBlockFormat)) {
    FormatElement e;
    e.type = FormatElement::Type::kText;
    AppendUtf8(e.text, text, count);
    format_.elements.push_back(std::move(e));
  } else if (InBlock(kBlockPropertyName)) {
    AppendUtf8(property_.name, text, count);
  } else if (InBlock(kBlockProperty)) {
    AppendUtf8(property_.value, text, count);
  } else if (cellState_ == CellState::kText) {
    AppendUtf8(row_.text, text, count);
    // Measured from the cell's start each time, so text that comes in pieces is covered whole:
    // offset 5 and a row text of 12 bytes give a length of 7.
    cell_.textLength = static_cast<uint32_t>(row_.text.size() - cell_.textOffset);
  }
}

void OutputCollector::Finish(const std::string& failure, const std::string& message) {
  // Later calls do nothing, so the sink gets EndDocument once and the first failure text stands.
  if (finished_) return;
  finished_ = true;
  // The open table must reach the sink with its last row and its EndTable before EndDocument;
  // JsonWriter would otherwise close the document inside a table.
  if (sectionOpen_) CloseSection();
  outcome_.failure = failure;
  outcome_.message = message;
  sink_->EndDocument(outcome_);
}

}  // namespace numconv
