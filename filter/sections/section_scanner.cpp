#include "filter/sections/section_scanner.h"

#include "filter/formats/cell_style.h"
#include "filter/formats/format_codes.h"
#include "module/frame/export_call.h"
#include "numfilter/numfilter.h"
#include "filter/frame/filter_proc.h"
#include "filter/frame/tag_ids.h"
#include "filter/host/output_routines.h"
#include "filter/host/reader_calls.h"
#include "filter/properties/properties.h"
#include "filter/sections/element_loop.h"
#include "filter/sections/table_header.h"

namespace {

enum : uint32_t {
  kSheetNameUnits = 256,
};

// What one VwStreamSection has done so far.
struct SectionCall {
  bool firstCall;
  bool sectionStarted;
  bool sectionFound;
  bool documentEnded;
  // Set when the look-ahead read the stylesheet whole, as the first child
  // of ls:document, without a fault: the section pass starts at
  // stylesheetEnd, where passing over the stylesheet again would leave it
  // (the checking skip meets the faults the tag-by-tag read meets).
  bool stylesheetRead;
  XmlPosition stylesheetEnd;
};

// At most one section start per call.
void EnsureSection(FilterProc* proc, SectionCall& call) {
  if (call.sectionStarted) return;
  StartSection(proc);
  call.sectionStarted = true;
}

// One cell-style element of the stylesheet, reader just past its start
// tag. The first style with sf:ident supplies the default duration format
// (itself possibly none, so a later one is taken again). False when the
// look-ahead is to end after this style: the sf:ident lookup gave a
// positive status, or SOAbort was called.
bool ReadStylesheetStyle(FilterProc* proc, SectionCall& call) {
  StreamState& st = proc->state;
  CellStyle style(kStyleRefNoId, kFormatTypeNone);
  const uint16_t* ident = nullptr;
  uint32_t identLength = 0;
  const int16_t identStatus = UTXMLGetAttribute(st.reader, kNsSf, "ident", &ident, &identLength);
  const bool suppliesDuration = identStatus == 0 && st.defaultDurationRef == kNoDurationFormat;
  ParseCellStyle(st.reader, &style);
  if (suppliesDuration) st.defaultDurationRef = style.ownDurationFormatRef;
  const bool firstStyleOfCall = !call.sectionStarted;
  EnsureSection(proc, call);
  if (firstStyleOfCall && call.firstCall) EmitDefaultFormats(proc);
  if (!StyleTableAppend(proc, &st.styleTable, style) || proc->aborted) return false;
  EmitStyleFormats(proc, style);
  return identStatus <= 0 && !proc->aborted;
}

// sf:metadata met by a look-ahead: its properties go out inside the
// section this call starts. The loop's status does not matter: a broken
// property ends only the properties.
void ReadMetadata(FilterProc* proc, SectionCall& call) {
  EnsureSection(proc, call);
  RunElementLoop(&HandleMetadataElement, proc);
  proc->state.metadataSeen = 1;
}

// The application writes sf:metadata after the sheets, where a look-ahead
// that ends with the stylesheet never comes. This goes on from the end of
// the stylesheet to the end of ls:document, passing over every element on
// the way whole, and reads sf:metadata when it meets one. Any reader
// status ends the search silently, so the elements on the way (the
// datasources, most of the document) are passed over by nesting alone.
void FindTrailingMetadata(FilterProc* proc, SectionCall& call) {
  XmlReader* reader = proc->state.reader;
  TagRecord tag = {};
  uint32_t extra = 0;
  for (;;) {
    if (UTXMLReadNextTag(reader, &tag, &extra) != 0) return;
    const bool end = IsEndTag(tag);
    if (tag.tagId == kSfMetadata && !end) {
      ReadMetadata(proc, call);
      return;
    }
    if (tag.tagId == kLsDocument && end) return;
    if (!end && PassElement(reader, tag) != 0) return;
  }
}

// Reads ahead from the saved position for cell styles and metadata, and
// puts the reader back there, or just past the stylesheet when that was
// read whole as the document's first element. On a first call it runs to
// the end of the stylesheet, sf:metadata or the end of the data; once
// either flag is set it looks at a single tag.
void LookAhead(FilterProc* proc, SectionCall& call) {
  StreamState& st = proc->state;
  TagRecord tag = {};
  uint32_t extra = 0;
  bool stylesheetEndedHere = false;
  uint32_t tagsRead = 0;
  bool stylesheetFirst = false;
  for (;;) {
    if (UTXMLReadNextTag(st.reader, &tag, &extra) != 0) break;
    const bool end = IsEndTag(tag);
    ++tagsRead;
    if (tagsRead == 1) stylesheetFirst = tag.tagId == kLsDocument && !end && extra == 1;
    if (tagsRead == 2) stylesheetFirst = stylesheetFirst && tag.tagId == kLsStylesheet && !end;
    if (tag.tagId == kLsStylesheet && end) {
      st.stylesheetEnded = 1;
      stylesheetEndedHere = true;
      // Depth 2 is the end of the stylesheet that opened second; a nested
      // one would leave the outer one to be passed over.
      call.stylesheetRead = stylesheetFirst && extra == 2 &&
                            UTXMLGetStateInfo(st.reader, &call.stylesheetEnd) == 0;
    } else if (tag.tagId == kSfCellStyle && !end) {
      const bool goOn = ReadStylesheetStyle(proc, call);
      if (proc->aborted) return;
      if (!goOn) break;
    } else if (tag.tagId == kSfMetadata) {
      ReadMetadata(proc, call);
      break;
    }
    if (st.metadataSeen || st.stylesheetEnded) break;
  }
  if (call.firstCall && stylesheetEndedHere && !st.metadataSeen) FindTrailingMetadata(proc, call);
  if (proc->aborted) return;
  UTXMLRestoreStateInfo(st.reader, call.stylesheetRead ? &call.stylesheetEnd : &st.readerPosition);
}

// Copies the first min(length, 256) units of the workspace name, the
// terminator the reader counts included when it fits; the rest of
// sheetName keeps what it held.
void CopySheetName(StreamState& st, const uint16_t* name, uint32_t length) {
  if (name == nullptr) return;
  const uint32_t n = length < kSheetNameUnits ? length : kSheetNameUnits;
  for (uint32_t i = 0; i < n; ++i) st.sheetName[i] = name[i];
}

// The end of the member ends the document; any other failure makes the
// document unreadable (or, when the reader ran out of memory, is that).
void FailureExit(FilterProc* proc, int16_t status) {
  if (status == kXmlEndOfInput) {
    SOEmitBreak(proc, kBreakDocument);
  } else {
    SOAbort(proc, AbortCodeFor(status));
  }
}

// Walks on to the next sf:tabular-info through the containers that hold
// sheets and tables, passing over every other element whole, and reads
// the table's header.
void SectionPass(FilterProc* proc, SectionCall& call) {
  StreamState& st = proc->state;
  TagRecord tag = {};
  uint32_t extra = 0;
  for (;;) {
    int16_t status = UTXMLReadNextTag(st.reader, &tag, &extra);
    if (status != 0) {
      FailureExit(proc, status);
      return;
    }
    const bool end = IsEndTag(tag);
    switch (tag.tagId) {
      case kLsDocument:
        if (!end) continue;
        [[fallthrough]];
      case kSfMetadata:
        SOEmitBreak(proc, kBreakDocument);
        call.documentEnded = true;
        return;
      case kLsPageInfo:
      case kLsWorkspaceArray:
      case kSfDrawables:
      case kSfLayer:
      case kSfLayers:
        continue;
      case kLsWorkspace: {
        if (end) continue;
        const uint16_t* name = nullptr;
        uint32_t length = 0;
        status = UTXMLGetAttribute(st.reader, kNsLs, "workspace-name", &name, &length);
        if (status != 0) {
          FailureExit(proc, status);
          return;
        }
        CopySheetName(st, name, length);
        continue;
      }
      case kSfTabularInfo:
        if (end) continue;
        EnsureSection(proc, call);
        RunElementLoop(&HandleTableElement, proc);
        call.sectionFound = true;
        return;
      default:
        if (end) continue;
        status = SkipElement(st.reader, tag);
        if (status != 0) {
          FailureExit(proc, status);
          return;
        }
        continue;
    }
  }
}

int16_t StreamSection(FilterProc* proc) {
  StreamState& st = proc->state;
  st.gridColumns = 0;
  st.gridRows = 0;
  if (st.reader == nullptr) {
    SOAbort(proc, kAbortUnreadable);
    return 0;
  }
  UTXMLRestoreStateInfo(st.reader, &st.readerPosition);

  SectionCall call = {};
  call.firstCall = !st.metadataSeen && !st.stylesheetEnded;
  if (!(st.metadataSeen && st.stylesheetEnded)) LookAhead(proc, call);
  if (proc->aborted) return 0;

  SectionPass(proc, call);
  if (proc->aborted) return 0;

  UTXMLGetStateInfo(st.reader, &st.readerPosition);
  return call.firstCall && !call.sectionFound ? kStatusNoTable : 0;
}

}  // namespace

// A new spreadsheet section, its column count starting at 0, with the date
// base that cell dates count from.
void StartSection(FilterProc* proc) {
  SOSectionKind(proc, kSectionSpreadsheet, 0, 0);
  proc->state.columnIndex = 0;
  SOSetAttr(proc, kAttrDateBase, kDateBaseJulianDay, 0, 0);
}

extern "C" int16_t VwStreamSection(int32_t unused, FilterProc* proc) {
  (void)unused;
  return ExportCall<int16_t>(proc, 0, [proc] { return StreamSection(proc); });
}
