#include "filter/cells/cell_cursor.h"

#include <cstdint>

#include "filter/formats/format_codes.h"
#include "numfilter/numfilter.h"
#include "filter/frame/filter_proc.h"
#include "filter/frame/tag_ids.h"
#include "filter/host/output_routines.h"
#include "filter/host/reader_calls.h"

namespace {

// Positions are 32-bit. Counts in a hostile document can carry them past
// that range; they stop at its ends instead of wrapping, so the fill loop,
// which only ever moves forward, always ends.
inline int32_t Saturate(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Reads an integer attribute of the sf namespace from the start tag read
// last. 0 with *value set, -1 when absent, or the reader's failure.
int16_t ReadCount(XmlReader* reader, const char* name, int32_t* value) {
  Attribute attr;
  const int16_t status = ReadAttribute(reader, kNsSf, name, &attr);
  if (status == 0) *value = attr.text == nullptr || attr.count == 0 ? 0 : XL12WToI(attr.text, attr.count);
  return status;
}

inline void RowEnd(FilterProc* proc) { SOSetAttr(proc, kAttrRowEnd, 3, kRowPositions, 0); }

// The row's column count as the fill takes it: 0 to 256.
inline int32_t ColumnsOf(const CellCursor* cursor) {
  return cursor->columnCount < 0 ? 0 : cursor->columnCount > kRowPositions ? kRowPositions : cursor->columnCount;
}

// The usual case, a cell right after the one before inside a row, has
// nothing to fill.
inline bool NothingToFill(const CellCursor* cursor) {
  const int32_t column = cursor->emittedPos % kRowPositions;
  return static_cast<int64_t>(cursor->readEnd) - 1 <= cursor->emittedPos && column != 0 && column < ColumnsOf(cursor);
}

// FillEmptyCells past its usual case, out of line so that the usual case
// pays none of its set-up.
[[gnu::noinline]] void FillGap(CellCursor* cursor, FilterProc* proc) {
  const int32_t columns = ColumnsOf(cursor);
  const int64_t emittedRow = cursor->emittedPos / kRowPositions;
  // Computed as the end of the read computes it, in 32 bits, so that a
  // grid too tall for the positions bounds the fill as it bounds the end.
  const int32_t wrappedEnd = static_cast<int32_t>(static_cast<uint32_t>(cursor->rowCount) * kRowPositions);
  const int64_t gridEnd = wrappedEnd > 0 ? wrappedEnd : 0;
  const int64_t nextRow = (emittedRow + 1) * kRowPositions;
  const int64_t limit = gridEnd > nextRow ? gridEnd : nextRow;
  int64_t wanted = static_cast<int64_t>(cursor->readEnd) - 1;
  if (wanted > limit) wanted = limit;
  const int32_t target = wanted < cursor->emittedPos ? cursor->emittedPos : Saturate(wanted);
  do {
    const int32_t emitted = cursor->emittedPos;
    const int32_t col = emitted % kRowPositions;
    const int64_t gap = static_cast<int64_t>(target) - emitted;
    const int32_t left = columns - col;
    if (gap >= left) {
      if (left > 0) SOSkipCells(proc, left);
      cursor->emittedPos = Saturate(static_cast<int64_t>(emitted) + kRowPositions - col);
    } else if (gap != 0) {
      SOSkipCells(proc, static_cast<int32_t>(gap));
      cursor->emittedPos = target;
    }
    if (cursor->emittedPos % kRowPositions == 0) RowEnd(proc);
  } while (cursor->emittedPos < target);
}

// One position on, stopping at the end of the range.
inline void CountEmitted(CellCursor* cursor) {
  if (cursor->emittedPos != INT32_MAX) ++cursor->emittedPos;
}

inline void CloseTextCell(CellCursor* cursor, FilterProc* proc) {
  SOEmitCode(proc, kCodeEndOfText);
  SOEmitBreak(proc, kBreakCell);
  CountEmitted(cursor);
}

}  // namespace

// Moves readEnd over one element: one position, plus sf:ct - 1 more, plus
// the span's sf:col-span - 1 more. A failed sf:ct lookup is dropped; a
// failed sf:col-span lookup is returned and ends the read.
int16_t AdvanceCell(CellCursor* cursor, XmlReader* reader) {
  int64_t readEnd = static_cast<int64_t>(cursor->readEnd) + 1;
  int32_t count = 0;
  if (ReadCount(reader, "ct", &count) == 0) readEnd += static_cast<int64_t>(count) - 1;

  int32_t colSpan = 0;
  int16_t status = ReadCount(reader, "col-span", &colSpan);
  if (status == 0) {
    int32_t span = Saturate(static_cast<int64_t>(colSpan) - 1);
    readEnd += span;
    cursor->spanRemaining = span;
  } else if (status == kXmlAttributeAbsent) {
    cursor->spanRemaining = 0;
    status = 0;
  }
  cursor->readEnd = Saturate(readEnd);
  return status;
}

// An sf:s element. Positions a pending span already counted are only worn
// down; those beyond the span move readEnd by one less than their number.
int16_t AdvanceCovered(CellCursor* cursor, XmlReader* reader) {
  if (cursor->spanRemaining == 0) return AdvanceCell(cursor, reader);
  int32_t n = 1;
  int16_t status = ReadCount(reader, "ct", &n);
  if (status == kXmlAttributeAbsent) {
    n = 1;
  } else if (status != 0) {
    return status;
  }
  if (cursor->spanRemaining >= n) {
    cursor->spanRemaining = Saturate(static_cast<int64_t>(cursor->spanRemaining) - n);
  } else {
    cursor->readEnd =
        Saturate(static_cast<int64_t>(cursor->readEnd) + n - static_cast<int64_t>(cursor->spanRemaining) - 1);
  }
  return 0;
}

// Brings emittedPos up to the position of the element being read, as empty
// cells and row ends. A target past the row's last column goes to column 0
// of the next row. Counts a document cannot mean are kept from the host:
// - a target at or below emittedPos (a count of 0 or less, or a cell that
//   already went on to the next row) is emittedPos itself: no count below
//   1, and the position never moves back;
// - a target beyond the grid's last row goes no further than the start of
//   the row after it (or of the row after emittedPos's, once past it), so
//   a count cannot make rows the grid does not have;
// - a row holds 256 positions, so a column count above 256 counts as 256
//   and one below 0 as 0: no count above 256.
void FillEmptyCells(CellCursor* cursor, FilterProc* proc) {
  if (!NothingToFill(cursor)) FillGap(cursor, proc);
}

void EmitTextCell(CellCursor* cursor, FilterProc* proc, const uint16_t* text, int32_t length) {
  FillEmptyCells(cursor, proc);
  SOTextCell(proc);
  SOEmitText(proc, text, static_cast<uint32_t>(length), kCharSetUtf16);
  CloseTextCell(cursor, proc);
}

// Closes a text cell whose text the caller has sent.
void EndTextCell(CellCursor* cursor, FilterProc* proc) { CloseTextCell(cursor, proc); }

void EmitValueCell(CellCursor* cursor, FilterProc* proc, StyleRef format, double value) {
  FillEmptyCells(cursor, proc);
  SOValueCell(proc, format);
  const double copy = value;
  SOCellValue(proc, kValueKindNumber, &copy);
  SOEmitBreak(proc, kBreakCell);
  CountEmitted(cursor);
}
