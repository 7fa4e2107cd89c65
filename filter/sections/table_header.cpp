#include "filter/sections/table_header.h"

#include "numfilter/numfilter.h"
#include "filter/frame/filter_proc.h"
#include "filter/frame/tag_ids.h"
#include "filter/host/output_routines.h"
#include "filter/host/reader_calls.h"
#include "filter/sections/element_loop.h"
#include "platform/loam/wstring.h"

namespace {

enum : uint32_t {
  kSectionNameUnits = 256,
  kTwipsPerInch = 1440,
  kPointsPerInch = 72,
};

// Names the section "sheet:table". The sheet part is cut at 255 units so the
// colon always fits; the table part fills the rest. A missing sf:name still
// names the section (sheet and colon) and then ends the header.
int16_t EmitSectionName(uint8_t* stop, FilterProc* proc) {
  StreamState& st = proc->state;
  uint16_t name[kSectionNameUnits];
  uint32_t units = 0;
  while (units < kSectionNameUnits - 1 && st.sheetName[units] != 0) {
    name[units] = st.sheetName[units];
    ++units;
  }
  name[units++] = ':';

  Attribute table;
  int16_t status = ReadAttribute(st.reader, kNsSf, "name", &table);
  if (status == 0) {
    for (uint32_t i = 0; i < table.count && units < kSectionNameUnits; ++i) name[units++] = table.text[i];
  } else {
    *stop = 1;
  }

  uint32_t handle = 0;
  SOAddString(proc, name, kCharSetUtf16, units, &handle);
  SOSectionName(proc, handle);
  return status;
}

// Reads one integer attribute of sf:grid into *out; leaves it alone when
// the attribute is absent.
int16_t ReadGridCount(FilterProc* proc, const char* attribute, int32_t* out) {
  Attribute count;
  int16_t status = ReadAttribute(proc->state.reader, kNsSf, attribute, &count);
  if (status == 0 && count.text != nullptr) *out = XL12WToI(count.text, count.count);
  return status;
}

// numcols and numrows are both asked for; either missing ends the header,
// and only the status of numrows is passed up.
int16_t ReadGridSize(uint8_t* stop, FilterProc* proc) {
  if (ReadGridCount(proc, "numcols", &proc->state.gridColumns) != 0) *stop = 1;
  int16_t status = ReadGridCount(proc, "numrows", &proc->state.gridRows);
  if (status != 0) *stop = 1;
  return status;
}

// Announces the column at columnIndex. A missing width still announces the
// column (width 0); its status then ends the header. Widths are points,
// possibly fractional: the integer prefix counts, turned into twips in
// unsigned 32-bit arithmetic.
int16_t EmitGridColumn(FilterProc* proc) {
  StreamState& st = proc->state;
  uint16_t label[4];
  uint32_t letters = ColumnLabel(st.columnIndex, label);
  uint32_t handle = 0;
  SOAddString(proc, label, kCharSetLetters, letters, &handle);

  Attribute width;
  int16_t status = ReadAttribute(st.reader, kNsSf, "width", &width);
  int32_t points = 0;
  if (status == 0 && width.text != nullptr) points = tern::WString::stringToLong(width.text, nullptr, 10);
  uint32_t twips = static_cast<uint32_t>(points) * kTwipsPerInch / kPointsPerInch;
  SOColumnEntry(proc, twips, handle);
  return status;
}

}  // namespace

uint32_t ColumnLabel(uint32_t index, uint16_t out[4]) {
  if (index < 26) {
    out[0] = static_cast<uint16_t>('A' + index);
    out[1] = 0;
    return 1;
  }
  if (index < 702) {
    out[0] = static_cast<uint16_t>(0x40 + index / 26);
    out[1] = static_cast<uint16_t>('A' + index % 26);
    out[2] = 0;
    return 2;
  }
  // Three letters at most: past ZZZ the first unit runs on beyond 'Z'.
  uint32_t m = index - 702;
  out[0] = static_cast<uint16_t>('A' + m / 676);
  out[1] = static_cast<uint16_t>('A' + (m % 676) / 26);
  out[2] = static_cast<uint16_t>('A' + m % 26);
  out[3] = 0;
  return 3;
}

// Walks into sf:tabular-model, sf:grid, sf:columns and sf:grid-column and
// passes over every other element whole, up to sf:datasource, where the
// cells begin and the loop stops.
int16_t HandleTableElement(const TagRecord* tag, uint32_t* extra, uint8_t* stop, FilterProc* proc) {
  (void)extra;
  const bool end = IsEndTag(*tag);
  switch (tag->tagId) {
    case kSfTabularModel:
      return end ? 0 : EmitSectionName(stop, proc);
    case kSfGrid:
      return end ? 0 : ReadGridSize(stop, proc);
    case kSfColumns:
      if (end) {
        SOEndColumns(proc);
      } else {
        SOSetAttr(proc, kAttrColumnsBegin, kColumnsBeginValue, 0, 0);
        SOBeginColumns(proc);
      }
      return 0;
    case kSfGridColumn:
      if (!end) return EmitGridColumn(proc);
      ++proc->state.columnIndex;
      SOSetAttr(proc, kAttrColumnEnd, 1, 0, 0);
      return 0;
    case kSfDatasource:
      *stop = 1;
      return 0;
    case kSfTabularInfo:
      if (!end) return kStatusUnexpectedStart;
      *stop = 1;
      return 0;
    default:
      return SkipElement(proc->state.reader, *tag);
  }
}
