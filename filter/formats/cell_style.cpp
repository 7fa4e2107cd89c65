#include "filter/formats/cell_style.h"

#include <cstddef>
#include <cstdint>

#include "filter/formats/format_emit.h"
#include "filter/formats/style_ref.h"
#include "filter/frame/filter_proc.h"
#include "filter/frame/tag_ids.h"
#include "filter/host/output_routines.h"
#include "module/host/process_heap.h"
#include "filter/host/reader_calls.h"

namespace {

// The table grows by this many entries at a time.
const size_t kGrowthEntries = 12;

// Reads an optional attribute: 0 whether it is there (`*found` says so) or
// not, else the reader's failure.
int16_t ReadOptional(XmlReader* reader, uint32_t ns, const char* name, Attribute* attr, bool* found) {
  const int16_t status = ReadAttribute(reader, ns, name, attr);
  *found = status == kXmlOk;
  return status == kXmlAttributeAbsent ? static_cast<int16_t>(kXmlOk) : status;
}

// What a date-format or duration-format element defines, and where a
// style keeps it: the pair of tags and the three fields differ, the
// reading does not.
struct DatedFormatSlots {
  uint32_t propertyTag;  // SFTCellStylePropertyDateTimeFormat or ...DurationFormat
  uint32_t formatTag;    // date-format or duration-format
  uint32_t refTag;       // date-format-ref or duration-format-ref
  StyleRef* ownRef;
  tern::WString* pattern;
  StyleRef* ref;
};

DatedFormatSlots DateSlots(CellStyle* s) {
  return {kSfSFTCellStylePropertyDateTimeFormat, kSfDateFormat, kSfDateFormatRef, &s->ownDateFormatRef,
          &s->dateFormatString, &s->dateFormatRef};
}

DatedFormatSlots DurationSlots(CellStyle* s) {
  return {kSfSFTCellStylePropertyDurationFormat, kSfDurationFormat, kSfDurationFormatRef, &s->ownDurationFormatRef,
          &s->durationFormatString, &s->durationFormatRef};
}

// The start tag just read is a date-format or duration-format: its sfa:ID
// and sf:fmt, each when present. 0 or the reader's failure.
int16_t ReadOwnFormat(XmlReader* reader, const DatedFormatSlots& slots) {
  Attribute attr;
  bool found = false;
  int16_t status = ReadOptional(reader, kNsSfa, "ID", &attr, &found);
  if (status != kXmlOk) return status;
  if (found) *slots.ownRef = ParseStyleRef(attr.text, attr.count);
  status = ReadOptional(reader, kNsSf, "fmt", &attr, &found);
  if (status != kXmlOk) return status;
  if (found) slots.pattern->assign(attr.text, attr.count);
  return kXmlOk;
}

// Reader just past the start tag of the property element; reads up to the
// next tag of that element. 0 or the reader's status.
int16_t ReadDatedProperty(XmlReader* reader, const DatedFormatSlots& slots) {
  TagRecord tag;
  uint32_t extra;
  for (;;) {
    int16_t status = UTXMLReadNextTag(reader, &tag, &extra);
    if (status != kXmlOk) return status;
    if (tag.tagId == slots.propertyTag) return kXmlOk;
    if (IsEndTag(tag)) continue;
    if (tag.tagId == slots.formatTag) {
      status = ReadOwnFormat(reader, slots);
    } else if (tag.tagId == slots.refTag) {
      Attribute attr;
      bool found = false;
      status = ReadOptional(reader, kNsSfa, "IDREF", &attr, &found);
      if (found) *slots.ref = ParseStyleRef(attr.text, attr.count);
    }
    if (status != kXmlOk) return status;
  }
}

// Up to the next tag of SFTCellStylePropertyFormatType: a number whose
// sfa:type is one of the single letters sets the style's FormatType.
int16_t ReadFormatTypeProperty(XmlReader* reader, CellStyle* style) {
  TagRecord tag;
  uint32_t extra;
  for (;;) {
    int16_t status = UTXMLReadNextTag(reader, &tag, &extra);
    if (status != kXmlOk) return status;
    if (tag.tagId == kSfSFTCellStylePropertyFormatType) return kXmlOk;
    if (IsEndTag(tag) || tag.tagId != kSfNumber) continue;
    Attribute attr;
    bool found = false;
    status = ReadOptional(reader, kNsSfa, "type", &attr, &found);
    if (status != kXmlOk) return status;
    if (!found || attr.count != 1) continue;
    switch (attr.text[0]) {
      case 'c':
        style->formatType = kFormatTypeCurrency;
        break;
      case 'f':
        style->formatType = kFormatTypeFloat;
        break;
      case 'i':
        style->formatType = kFormatTypeInteger;
        break;
      default:
        break;
    }
  }
}

// Up to the next tag of SFTCellStylePropertyNumberFormat: the style's own
// number format, its conditional number format, or the reference to a
// format defined elsewhere. The sub-readers' statuses are not looked at: a
// reader that failed fails again at the next tag.
int16_t ReadNumberFormatProperty(XmlReader* reader, CellStyle* style) {
  TagRecord tag;
  uint32_t extra;
  for (;;) {
    int16_t status = UTXMLReadNextTag(reader, &tag, &extra);
    if (status != kXmlOk) return status;
    if (tag.tagId == kSfSFTCellStylePropertyNumberFormat) return kXmlOk;
    // Any tag of conditional-number-format, its end tag too (one that a
    // conditional read which failed early left behind reads on from there).
    // The style's number format is the conditional block named after the
    // style itself.
    if (tag.tagId == kSfConditionalNumberFormat) {
      style->formatType = kFormatTypeConditional;
      ParseConditionalFormat(reader, &style->conditional);
      style->numberFormat.ref = style->styleRef;
      continue;
    }
    if (IsEndTag(tag)) continue;
    switch (tag.tagId) {
      case kSfNumberFormat:
        ParseNumberFormat(reader, &style->numberFormat);
        break;
      case kSfNumberFormatRef: {
        Attribute attr;
        bool found = false;
        status = ReadOptional(reader, kNsSfa, "IDREF", &attr, &found);
        if (found) style->numberFormatRef = ParseStyleRef(attr.text, attr.count);
        break;
      }
      default:
        break;
    }
    if (status != kXmlOk) return status;
  }
}

// Capacity for one more entry: 12 entries more than the capacity rounded
// down to a multiple of 12. On failure the old block is released and the
// table left empty, so that nothing points at freed memory.
bool GrowStyleTable(StyleTable* table) {
  const size_t used = table->block != nullptr ? static_cast<size_t>(table->next - table->first) : 0;
  const size_t capacity = table->block != nullptr ? static_cast<size_t>(table->end - table->first) : 0;
  const size_t newCapacity = (capacity / kGrowthEntries + 1) * kGrowthEntries;
  void* block = nullptr;
  if (newCapacity <= SIZE_MAX / sizeof(StyleTableEntry)) {
    const size_t bytes = newCapacity * sizeof(StyleTableEntry);
    if (table->block == nullptr) {
      block = HeapAlloc(GetProcessHeap(), 0, bytes);
    } else {
      block = HeapReAlloc(GetProcessHeap(), 0, table->block, bytes);
    }
  }
  if (block == nullptr) {
    HeapFree(GetProcessHeap(), 0, table->block);
    *table = StyleTable{};
    return false;
  }
  StyleTableEntry* entries = static_cast<StyleTableEntry*>(block);
  table->block = entries;
  table->first = entries;
  table->next = entries + used;
  table->end = entries + newCapacity;
  return true;
}

// Reader just past the start tag of a cf element: the cf's own formats,
// up to and including its end tag, entered and emitted. False once SOAbort
// has been called.
bool ReadConditionalCellStyle(FilterProc* proc, XmlReader* reader, StyleRef* result) {
  CellStyle style(kStyleRefNoId, kFormatTypeNone);
  Attribute attr;
  if (ReadAttribute(reader, kNsSfa, "ID", &attr) != kXmlOk) {
    SOAbort(proc, kAbortUnreadable);
    return false;
  }
  style.styleRef = ParseStyleRef(attr.text, attr.count);
  TagRecord tag;
  uint32_t extra;
  int16_t status = kXmlOk;
  for (;;) {
    status = UTXMLReadNextTag(reader, &tag, &extra);
    if (status != kXmlOk) break;
    if (IsEndTag(tag)) {
      if (tag.tagId == kSfCf) {
        if (!StyleTableAppend(proc, &proc->state.styleTable, style)) return false;
        EmitStyleFormats(proc, style);
        *result = style.styleRef;
        return !proc->aborted;
      }
      continue;
    }
    switch (tag.tagId) {
      case kSfDateFormat:
        status = ReadOwnFormat(reader, DateSlots(&style));
        break;
      case kSfDurationFormat:
        status = ReadOwnFormat(reader, DurationSlots(&style));
        break;
      case kSfNumberFormat:
        // Reads up to and including the element's end tag; a failure of
        // the reader shows again at the next tag.
        ParseNumberFormat(reader, &style.numberFormat);
        break;
      default:
        break;
    }
    if (status != kXmlOk) break;
  }
  SOAbort(proc, AbortCodeFor(status));
  return false;
}

}  // namespace

// Reads a cell-style element's ID and then its tags up to the next tag of
// cell-style (normally its own end tag), without skipping anything, so the
// property elements are found at any depth. A style without sfa:ID returns
// the reader's status at once and keeps its initial values.
int16_t ParseCellStyle(XmlReader* reader, CellStyle* style) {
  Attribute attr;
  int16_t status = ReadAttribute(reader, kNsSfa, "ID", &attr);
  if (status != kXmlOk) return status;
  style->styleRef = ParseStyleRef(attr.text, attr.count);
  TagRecord tag;
  uint32_t extra;
  for (;;) {
    status = UTXMLReadNextTag(reader, &tag, &extra);
    if (status != kXmlOk) return status;
    if (tag.tagId == kSfCellStyle) return kXmlOk;
    // A property element's tag, start or end, reads on to the next tag of
    // that element; every other tag is passed over, its children seen here.
    switch (tag.tagId) {
      case kSfSFTCellStylePropertyDateTimeFormat:
        status = ReadDatedProperty(reader, DateSlots(style));
        break;
      case kSfSFTCellStylePropertyDurationFormat:
        status = ReadDatedProperty(reader, DurationSlots(style));
        break;
      case kSfSFTCellStylePropertyFormatType:
        status = ReadFormatTypeProperty(reader, style);
        break;
      case kSfSFTCellStylePropertyNumberFormat:
        status = ReadNumberFormatProperty(reader, style);
        break;
      default:
        break;
    }
    if (status != kXmlOk) return status;
  }
}

// Appends one entry without looking for an existing one of the same
// styleRef (lookups find the first). A format the style names by reference
// wins over one it defines; the fraction accuracy comes only from the
// style's own format.
bool StyleTableAppend(FilterProc* proc, StyleTable* table, const CellStyle& style) {
  if (table->next == table->end && !GrowStyleTable(table)) {
    SOAbort(proc, kAbortNoMemory);
    return false;
  }
  StyleTableEntry* e = table->next;
  e->styleRef = style.styleRef;
  e->numberFormatRef = style.numberFormatRef != kNoNumberFormat ? style.numberFormatRef : style.numberFormat.ref;
  e->dateFormatRef = style.dateFormatRef != kNoDateFormat ? style.dateFormatRef : style.ownDateFormatRef;
  e->durationFormatRef =
      style.durationFormatRef != kNoDurationFormat ? style.durationFormatRef : style.ownDurationFormatRef;
  e->fractionAccuracy = static_cast<uint32_t>(style.numberFormat.fractionAccuracy);
  ++table->next;
  return true;
}

// Only what the style defines itself goes out: a format named by a -ref
// element went out with the style that defined it.
void EmitStyleFormats(FilterProc* proc, const CellStyle& style) {
  if (style.formatType == kFormatTypeConditional)
    EmitConditionalFormat(proc, style.conditional, style.styleRef);
  else
    EmitNumberFormat(proc, style.numberFormat, style.formatType);
  if (style.ownDateFormatRef != kNoDateFormat) EmitDateTimeFormat(proc, style.ownDateFormatRef, style.dateFormatString);
  if (style.ownDurationFormatRef != kNoDurationFormat)
    EmitDurationFormat(proc, style.ownDurationFormatRef, style.durationFormatString);
}

// Reads the rest of a cell element, its end tag included, counting depth
// from the cell. A cf child is entered in the StyleTable and its formats
// emitted; a cf-ref names a style met before. The last of them decides the
// result. A failure of the reader, or a cf or cf-ref without its ID, calls
// SOAbort(9) and ends the reading there.
StyleRef ParseConditionalStyleFrom(FilterProc* proc, XmlReader* reader, int16_t status, TagRecord tag) {
  int32_t depth = 1;
  StyleRef result = kStyleRefNone;
  uint32_t extra;
  for (;; status = UTXMLReadNextTag(reader, &tag, &extra)) {
    if (status != kXmlOk) {
      SOAbort(proc, AbortCodeFor(status));
      return result;
    }
    if (IsEndTag(tag)) {
      if (--depth == 0) return result;
      continue;
    }
    if (tag.tagId == kSfCf) {
      // The cf reader consumes the element whole, its end tag included,
      // so the depth stays where it was before the cf.
      if (!ReadConditionalCellStyle(proc, reader, &result)) return result;
    } else if (tag.tagId == kSfCfRef) {
      Attribute attr;
      if (ReadAttribute(reader, kNsSfa, "IDREF", &attr) != kXmlOk) {
        SOAbort(proc, kAbortUnreadable);
        return result;
      }
      result = ParseStyleRef(attr.text, attr.count);
      ++depth;
    } else {
      ++depth;
    }
  }
}
