#ifndef NUMFILTER_FORMATS_CELL_STYLE_H
#define NUMFILTER_FORMATS_CELL_STYLE_H

// A cell-style element of the stylesheet, or the cf element of one cell:
// read, entered in the StyleTable, and its own formats emitted.

#include <cstdint>

#include "filter/formats/number_format.h"
#include "filter/formats/style_table.h"
#include "filter/host/reader_calls.h"
#include "platform/loam/wstring.h"
#include "platform/quarto/quarto.h"

struct FilterProc;

enum FormatType : int32_t {
  kFormatTypeNone = -1,
  kFormatTypeInteger = 0,   // "i"
  kFormatTypeFloat = 1,     // "f"
  kFormatTypeCurrency = 2,  // "c"
  kFormatTypeConditional = 3,
};

// Members are destroyed in reverse order: the conditional format, the
// duration string, the date string, then the style's own number format.
struct CellStyle {
  StyleRef styleRef;
  StyleRef numberFormatRef = kNoNumberFormat;
  StyleRef dateFormatRef = kNoDateFormat;
  StyleRef durationFormatRef = kNoDurationFormat;
  int32_t formatType;
  NumberFormat numberFormat;
  StyleRef ownDateFormatRef = kNoDateFormat;
  tern::WString dateFormatString;
  StyleRef ownDurationFormatRef = kNoDurationFormat;
  tern::WString durationFormatString;
  ConditionalFormat conditional;

  CellStyle(StyleRef ref, int32_t type) : styleRef(ref), formatType(type) {}
  CellStyle(const CellStyle&) = delete;
  CellStyle& operator=(const CellStyle&) = delete;
};

// Reader just past the start tag of a cell-style element.
int16_t ParseCellStyle(XmlReader* reader, CellStyle* style);
// False when memory ran out: SOAbort(13) has been called and the table
// holds nothing (its old block is released).
bool StyleTableAppend(FilterProc* proc, StyleTable* table, const CellStyle& style);
void EmitStyleFormats(FilterProc* proc, const CellStyle& style);
// Reader just past the start tag of a cell element; consumes the rest of it.
// ParseConditionalStyle with the first tag after the cell's start tag
// already read: `status` is that read's and `tag` what it gave.
StyleRef ParseConditionalStyleFrom(FilterProc* proc, XmlReader* reader, int16_t status, TagRecord tag);

// The conditional style's StyleRef, kStyleRefNone when there is none. After
// SOAbort (reader failure, cf without ID) it stops and proc->aborted is set.
// Most cells have no children: their end tag, next, is taken here.
inline StyleRef ParseConditionalStyle(FilterProc* proc, XmlReader* reader) {
  TagRecord tag;
  uint32_t extra;
  const int16_t status = UTXMLReadNextTag(reader, &tag, &extra);
  if (status == kXmlOk && IsEndTag(tag)) return kStyleRefNone;
  return ParseConditionalStyleFrom(proc, reader, status, tag);
}

#endif
