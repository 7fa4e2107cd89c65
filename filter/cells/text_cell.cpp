#include "filter/cells/text_cell.h"

#include "filter/cells/cell_cursor.h"
#include "filter/frame/filter_proc.h"
#include "filter/frame/tag_ids.h"
#include "filter/host/output_routines.h"
#include "filter/host/reader_calls.h"

namespace {

enum : uint32_t {
  kContentPieceUnits = 256,
  kContentMode = 1,
};

}  // namespace

// The text is sfa:s when the element has it; otherwise every run of
// character content up to the next tag of sf:ct, each piece as it comes.
// The cell is opened at the first piece, so an sf:ct with neither leaves
// its position empty. A cell once opened is always closed, also when the
// reader fails; the failure is then returned.
int16_t ReadTextCell(FilterProc* proc, CellCursor* cursor) {
  XmlReader* reader = proc->state.reader;
  Attribute text;
  int16_t status = ReadAttribute(reader, kNsSfa, "s", &text);
  if (status == 0) {
    EmitTextCell(cursor, proc, text.text, static_cast<int32_t>(text.count));
    return 0;
  }
  if (status != kXmlAttributeAbsent) return status;

  bool started = false;
  TagRecord tag = {};
  uint32_t extra = 0;
  uint16_t piece[kContentPieceUnits];
  for (;;) {
    status = UTXMLReadNextTag(reader, &tag, &extra);
    if (status == kXmlContent) {
      if (!started) {
        FillEmptyCells(cursor, proc);
        SOTextCell(proc);
        started = true;
      }
      uint32_t count = 0;
      status = UTXMLReadContent(reader, kContentMode, piece, kContentPieceUnits, &count);
      while (status == 0 && count != 0 && piece[0] != 0) {
        SOEmitText(proc, piece, count, kCharSetUtf16);
        status = UTXMLReadContent(reader, kContentMode, piece, kContentPieceUnits, &count);
      }
      if (status != 0) break;
      if (tag.tagId == kSfCt) break;
      continue;
    }
    if (status != 0 || tag.tagId == kSfCt) break;
  }
  if (started) EndTextCell(cursor, proc);
  return status;
}
