#include "filter/cells/cell_reader.h"

#include <cstring>

#include "filter/cells/cell_cursor.h"
#include "filter/cells/cell_number.h"
#include "filter/cells/cell_style_ids.h"
#include "filter/cells/text_cell.h"
#include "filter/formats/cell_style.h"
#include "filter/formats/style_ref.h"
#include "module/frame/export_call.h"
#include "numfilter/numfilter.h"
#include "filter/frame/filter_proc.h"
#include "filter/frame/tag_ids.h"
#include "filter/host/output_routines.h"
#include "filter/host/reader_calls.h"
#include "filter/sections/element_loop.h"

namespace {

constexpr double kSecondsPerDay = 86400.0;
// Days from 31 December 1899 to the section's date base, 1 January 2001.
constexpr double kDurationBaseDays = 36891.0;
// The longest chosen-cell ID of a popup that can be resolved.
constexpr uint32_t kMaxChoiceIdUnits = 256;

const uint16_t kTrueText[] = {'T', 'R', 'U', 'E'};
const uint16_t kFalseText[] = {'F', 'A', 'L', 'S', 'E'};
const uint16_t kYesText[] = {'Y', 'e', 's'};
const uint16_t kNoText[] = {'N', 'o'};

template <size_t N>
constexpr int32_t Units(const uint16_t (&)[N]) {
  return static_cast<int32_t>(N);
}

// What one VwStreamRead works with. The tag record is the read's own: the
// cell handlers read into it too, so the loop sees where they stopped.
struct CellRead {
  FilterProc* proc;
  XmlReader* reader;
  CellCursor cursor;
  TagRecord tag;
  uint32_t extra;
  StyleIds styles;
};

inline double ToDouble(const Attribute& a) { return CellNumber(a.text, a.count); }

inline int32_t ToInt(const Attribute& a) { return a.text == nullptr ? 0 : XL12WToI(a.text, a.count); }

// The style the sf:s value `a` names.
inline const StyleTableEntry* StyleNamed(CellRead& r, const Attribute& a) {
  return CellStyleOf(r.proc->state.styleTable, &r.styles, a.text, a.count);
}

// A conditional style's entry; the memo spares a scan of the table.
inline const StyleTableEntry* Style(CellRead& r, StyleRef style) {
  return FindStyle(r.proc->state.styleTable, &r.styles.memo, style);
}

inline int16_t SkipCurrent(CellRead& r) { return SkipElement(r.reader, r.tag); }

// The cell handlers below start just past their cell's start tag and
// return 0 to go on, or the status that ends the read; after SOAbort that
// is kStatusFailure, and the read's end sees proc->aborted. `advance` is
// false for the chosen cell of a popup, which goes out at the popup's
// position instead of moving the cursor itself.
inline int16_t Begin(CellRead& r, bool advance) { return advance ? AdvanceCell(&r.cursor, r.reader) : 0; }

// The conditional style of the cell, read to the cell's end; false after
// SOAbort.
inline bool ReadConditional(CellRead& r, StyleRef* cf) {
  *cf = ParseConditionalStyle(r.proc, r.reader);
  return !r.proc->aborted;
}

typedef StyleRef (*FormatOf)(const StyleTableEntry* entry);

// Reads the conditional style and emits the value cell, with the format
// `formatOf` gives for the conditional style when there is one, else with
// `format`. kStatusFailure after SOAbort, 0 otherwise.
inline int16_t EmitWithConditional(CellRead& r, FormatOf formatOf, StyleRef format, double value) {
  StyleRef cf;
  if (!ReadConditional(r, &cf)) return kStatusFailure;
  if (cf != kStyleRefNone) format = formatOf(Style(r, cf));
  EmitValueCell(&r.cursor, r.proc, format, value);
  return 0;
}

// An attribute that may be absent: `*value` receives its number when it is
// there and is left as it was when not. 0 then; the reader's status when
// the lookup failed otherwise.
int16_t GetOptionalDouble(CellRead& r, const char* name, double* value) {
  Attribute a;
  int16_t status = ReadAttribute(r.reader, kNsSf, name, &a);
  if (status == 0) {
    *value = ToDouble(a);
  } else if (status != kXmlAttributeAbsent) {
    return status;
  }
  return 0;
}

int16_t ReadNumberCell(CellRead& r, bool advance) {
  int16_t status = Begin(r, advance);
  if (status != 0) return status;
  double value = 0.0;
  status = GetOptionalDouble(r, "v", &value);
  if (status != 0) return status;
  Attribute a;
  status = ReadAttribute(r.reader, kNsSf, "s", &a);
  if (status != 0) return status;
  const StyleRef format = NumberFormatOf(StyleNamed(r, a));
  return EmitWithConditional(r, NumberFormatOf, format, value);
}

// A style without a date format gives 0x90000000, the default date-time
// format's own block, which goes to the host as it is.
int16_t ReadDateCell(CellRead& r, bool advance) {
  int16_t status = Begin(r, advance);
  if (status != 0) return status;
  Attribute a;
  status = ReadAttribute(r.reader, kNsSf, "cell-date", &a);
  if (status != 0) return status;
  const double value = ToDouble(a) / kSecondsPerDay;
  status = ReadAttribute(r.reader, kNsSf, "s", &a);
  if (status != 0) return status;
  const StyleRef format = DateFormatOf(StyleNamed(r, a));
  return EmitWithConditional(r, DateFormatOf, format, value);
}

// The document's default duration format stands in for a cell style
// without one; a conditional style's lookup is kept as it comes.
int16_t ReadDurationCell(CellRead& r, bool advance) {
  int16_t status = Begin(r, advance);
  if (status != 0) return status;
  Attribute a;
  status = ReadAttribute(r.reader, kNsSf, "s", &a);
  if (status != 0) return status;
  StyleRef format = DurationFormatOf(StyleNamed(r, a));
  if (format == kNoDurationFormat) format = r.proc->state.defaultDurationRef;
  double seconds = 0.0;
  status = GetOptionalDouble(r, "du", &seconds);
  if (status != 0) return status;
  return EmitWithConditional(r, DurationFormatOf, format, seconds / kSecondsPerDay - kDurationBaseDays);
}

// sf:rn: the value, then its own conditional style. A value the reader
// fails to deliver goes out as 0.0 before the read ends with that failure.
int16_t ReadNumberResult(CellRead& r, StyleRef numberFormat) {
  Attribute a;
  double value = 0.0;
  int16_t status = ReadAttribute(r.reader, kNsSf, "v", &a);
  if (status == 0) value = ToDouble(a);
  if (status == kXmlAttributeAbsent) status = 0;
  const int16_t emitted = EmitWithConditional(r, NumberFormatOf, numberFormat, value);
  return emitted != 0 ? emitted : status;
}

int16_t ReadDateResult(CellRead& r, StyleRef dateFormat) {
  double seconds = 0.0;
  int16_t status = GetOptionalDouble(r, "cell-date", &seconds);
  if (status != 0) return status;
  EmitValueCell(&r.cursor, r.proc, dateFormat, seconds / kSecondsPerDay);
  return 0;
}

// The first tag that gives a result decides the cell; what is left of the
// formula comes through the read's element loop. Both formats are taken
// from the formula's style before any child is read. An end tag is not
// asked for sf:v: the lookup would answer from the start tag read last,
// which was asked already (and a failed lookup leaves the reader failing,
// so the next tag ends the read either way).
int16_t ReadFormulaCell(CellRead& r, bool advance) {
  int16_t status = Begin(r, advance);
  if (status != 0) return status;
  Attribute a;
  status = ReadAttribute(r.reader, kNsSf, "s", &a);
  if (status != 0) return status;
  const StyleTableEntry* style = StyleNamed(r, a);
  const StyleRef numberFormat = NumberFormatOf(style);
  const StyleRef dateFormat = DateFormatOf(style);
  for (;;) {
    status = UTXMLReadNextTag(r.reader, &r.tag, &r.extra);
    if (status != 0) return status;
    switch (r.tag.tagId) {
      case kSfF:
        if (IsEndTag(r.tag)) return 0;
        break;
      case kSfCt:
        return ReadTextCell(r.proc, &r.cursor);
      case kSfRb:
        return ReadBooleanCell(r.proc, &r.cursor);
      case kSfRn:
        return ReadNumberResult(r, numberFormat);
      case kSfRd:
        return ReadDateResult(r, dateFormat);
      default:
        break;
    }
    if (!IsEndTag(r.tag) && ReadAttribute(r.reader, kNsSf, "v", &a) == 0) {
      EmitValueCell(&r.cursor, r.proc, numberFormat, ToDouble(a));
      return 0;
    }
  }
}

int16_t ReadBoolean(CellRead& r, bool advance) {
  int16_t status = Begin(r, advance);
  if (status != 0) return status;
  return ReadBooleanCell(r.proc, &r.cursor);
}

// "Yes" only for an sf:v that reads as a number other than 0; a failed
// lookup still gives "No" and then ends the read.
int16_t ReadCheckboxCell(CellRead& r, bool advance) {
  int16_t status = Begin(r, advance);
  if (status != 0) return status;
  Attribute a;
  status = ReadAttribute(r.reader, kNsSf, "v", &a);
  if (status == 0 && ToInt(a) != 0) {
    EmitTextCell(&r.cursor, r.proc, kYesText, Units(kYesText));
    return 0;
  }
  EmitTextCell(&r.cursor, r.proc, kNoText, Units(kNoText));
  return status == kXmlAttributeAbsent ? 0 : status;
}

// The text stands in the first sf:ct; a cell that ends before one is
// empty. Tags in between are read through, not skipped.
int16_t ReadTextCellElement(CellRead& r, bool advance) {
  int16_t status = Begin(r, advance);
  if (status != 0) return status;
  for (;;) {
    status = UTXMLReadNextTag(r.reader, &r.tag, &r.extra);
    if (status != 0 || r.tag.tagId == kSfCt) break;
    if (r.tag.tagId == kSfT) return 0;
  }
  if (r.tag.tagId == kSfCt) return ReadTextCell(r.proc, &r.cursor);
  return status;
}

bool IsValueOrTextCell(uint32_t tagId) {
  switch (tagId) {
    case kSfN:
    case kSfD:
    case kSfDu:
    case kSfF:
    case kSfB:
    case kSfCb:
    case kSfT:
      return true;
    default:
      return false;
  }
}

// A cell element whose start tag was just read.
int16_t ReadCell(CellRead& r, uint32_t tagId, bool advance) {
  switch (tagId) {
    case kSfN: return ReadNumberCell(r, advance);
    case kSfD: return ReadDateCell(r, advance);
    case kSfDu: return ReadDurationCell(r, advance);
    case kSfF: return ReadFormulaCell(r, advance);
    case kSfB: return ReadBoolean(r, advance);
    case kSfCb: return ReadCheckboxCell(r, advance);
    case kSfT: return ReadTextCellElement(r, advance);
    default: return 0;
  }
}

// An ID copied out of the reader: the one a popup names as its chosen
// cell, or that of a choice.
struct ChosenId {
  uint16_t units[kMaxChoiceIdUnits];
  uint32_t count = 0;
  bool known = false;
};

// Copies `count` units. The IDs and texts of choices are mostly 4 to 32
// units long: those go as two overlapping blocks of 8, 16 or 32 bytes,
// where the compiler's own copy starts a string instruction, which costs
// more time than the copy itself at these lengths.
template <size_t Block>
inline void CopyTwoBlocks(uint16_t* to, const uint16_t* from, size_t bytes) {
  std::memcpy(to, from, Block);
  std::memcpy(reinterpret_cast<char*>(to) + bytes - Block, reinterpret_cast<const char*>(from) + bytes - Block, Block);
}

inline void CopyUnits(uint16_t* to, const uint16_t* from, uint32_t count) {
  const size_t bytes = count * sizeof(uint16_t);
  if (bytes > 64 || bytes < 8) {
    if (bytes != 0) std::memcpy(to, from, bytes);
  } else if (bytes >= 32) {
    CopyTwoBlocks<32>(to, from, bytes);
  } else if (bytes >= 16) {
    CopyTwoBlocks<16>(to, from, bytes);
  } else {
    CopyTwoBlocks<8>(to, from, bytes);
  }
}

// IDs of one list mostly differ only in their last units, so those are
// compared before the whole.
bool SameId(const uint16_t* text, uint32_t count, const ChosenId& chosen) {
  if (count != chosen.count) return false;
  return count == 0 ||
         (text[count - 1] == chosen.units[count - 1] && std::memcmp(text, chosen.units, count * sizeof(uint16_t)) == 0);
}

bool IdMatches(XmlReader* reader, const ChosenId& chosen) {
  Attribute id;
  return ReadAttribute(reader, kNsSfa, "ID", &id) == 0 && SameId(id.text, id.count, chosen);
}

// What `go` reads or emits goes out at the popup's position: readEnd is
// `popupEnd`, as the popup left it, while it runs, and is put back after.
template <typename Go>
int16_t AtPopupPosition(CellRead& r, int32_t popupEnd, Go go) {
  const int32_t readEnd = r.cursor.readEnd;
  r.cursor.readEnd = popupEnd;
  const int16_t status = go();
  r.cursor.readEnd = readEnd;
  return status;
}

// The chosen cell, its start tag just read, at the popup's position
// (`popupEnd` is readEnd as the popup left it).
int16_t ReadChosenCell(CellRead& r, int32_t popupEnd) {
  return AtPopupPosition(r, popupEnd, [&r] { return ReadCell(r, r.tag.tagId, false); });
}

// Where the chosen cell's start tag was read, kept when the reference came
// before the list of choices.
struct ChosenMark {
  XmlPosition position;
  TagRecord tag;
  uint32_t extra;
};

// The choices met while the chosen ID is not known yet (the reference
// comes after the list): each one's ID and what the chosen one gives, as
// ReadTextCellElement would read it, for a text choice whose text is in an
// sfa:s. Bounded: at the first choice the table cannot hold, the reading
// position is kept instead (a ResumePoint), and a second visit of the list
// goes on from there.
constexpr uint32_t kKeptChoices = 32;
constexpr uint32_t kKeptUnits = 2048;

enum class KeptKind : uint8_t {
  kText,     // goes out as a text cell of the kept text
  kEmpty,    // leaves the position empty: its sf:t ends before an sf:ct
  kContent,  // ends the read: character content comes before its sf:ct
};

struct KeptChoice {
  uint32_t idFirst;  // into KeptChoices::units, as textFirst
  uint32_t idCount;
  uint32_t textFirst;
  uint32_t textCount;
  KeptKind kind;
};

struct KeptChoices {
  KeptChoice entries[kKeptChoices];
  uint16_t units[kKeptUnits];
  uint32_t count = 0;
  uint32_t unitsUsed = 0;
};

// The first choice the table could not hold: its ID and where reading
// stood in it, just past its start tag or, for a text choice, past the
// sf:ct whose text the table could not take. Every choice before it is in
// the table or can never be chosen.
struct ResumePoint {
  XmlPosition position;
  TagRecord tag;  // the choice's start tag
  uint32_t extra;
  bool atText;  // at the sf:ct, its text still to read
  ChosenId id;
};

// Appends `count` units; false when they do not fit.
bool KeepUnits(KeptChoices& kept, const uint16_t* text, uint32_t count, uint32_t* first) {
  if (count > kKeptUnits - kept.unitsUsed) return false;
  *first = kept.unitsUsed;
  CopyUnits(kept.units + kept.unitsUsed, text, count);
  kept.unitsUsed += count;
  return true;
}

// Keeps the reading position as the resume point of the choice `tag`
// opened; `id` holds its ID.
int16_t TakeResumePoint(CellRead& r, const TagRecord& tag, uint32_t extra, const uint16_t* id, uint32_t idCount,
                        bool atText, ResumePoint& resume) {
  const int16_t status = UTXMLGetStateInfo(r.reader, &resume.position);
  if (status != 0) return status;
  resume.tag = tag;
  resume.extra = extra;
  resume.atText = atText;
  CopyUnits(resume.id.units, id, idCount);
  resume.id.count = idCount;
  resume.id.known = true;
  return 0;
}

// Reads the text choice whose start tag was just read as
// ReadTextCellElement would, up to its first sf:ct or sf:t, and keeps
// what it gives in `choice`; `*isKept` is false when the sf:ct's text is
// not one the table takes (the reader then stands just past that sf:ct),
// and `*open` tells whether the choice is still open.
int16_t KeepText(CellRead& r, KeptChoices& kept, KeptChoice& choice, bool* isKept, bool* open) {
  const uint32_t depth = r.tag.reserved3;
  *isKept = true;
  *open = true;
  for (;;) {
    int16_t status = UTXMLReadNextTag(r.reader, &r.tag, &r.extra);
    if (status == kXmlContent) {
      choice.kind = KeptKind::kContent;
      return 0;
    }
    if (status != 0) return status;
    if (r.tag.tagId == kSfT) {
      choice.kind = KeptKind::kEmpty;
      *open = !(IsEndTag(r.tag) && r.tag.reserved3 == depth);
      return 0;
    }
    if (r.tag.tagId != kSfCt) continue;
    Attribute text;
    status = ReadAttribute(r.reader, kNsSfa, "s", &text);
    if (status != 0 && status != kXmlAttributeAbsent) return status;
    *isKept = status == 0 && KeepUnits(kept, text.text, text.count, &choice.textFirst);
    choice.textCount = text.count;
    choice.kind = KeptKind::kText;
    return 0;
  }
}

// Keeps the choice whose start tag was just read, or makes it the resume
// point, and reads over it. Once there is a resume point, choices are only
// read over.
int16_t KeepChoice(CellRead& r, KeptChoices& kept, ResumePoint& resume) {
  const TagRecord choiceTag = r.tag;
  const uint32_t choiceExtra = r.extra;
  Attribute id;
  int16_t status = ReadAttribute(r.reader, kNsSfa, "ID", &id);
  if (status != 0 && status != kXmlAttributeAbsent) return status;
  // Without an ID, or with one longer than any chosen ID, it is never chosen.
  if (resume.id.known || status != 0 || id.count > kMaxChoiceIdUnits) return SkipElement(r.reader, choiceTag);
  KeptChoice* choice = kept.count < kKeptChoices ? &kept.entries[kept.count] : nullptr;
  const uint32_t unitsBefore = kept.unitsUsed;
  if (choiceTag.tagId != kSfT || choice == nullptr || !KeepUnits(kept, id.text, id.count, &choice->idFirst)) {
    status = TakeResumePoint(r, choiceTag, choiceExtra, id.text, id.count, false, resume);
    return status != 0 ? status : SkipElement(r.reader, choiceTag);
  }
  choice->idCount = id.count;
  bool isKept = true;
  bool open = true;
  status = KeepText(r, kept, *choice, &isKept, &open);
  if (status != 0) return status;
  if (isKept) {
    ++kept.count;
  } else {
    kept.unitsUsed = unitsBefore;
    status = TakeResumePoint(r, choiceTag, choiceExtra, kept.units + choice->idFirst, choice->idCount, true, resume);
    if (status != 0) return status;
  }
  return open ? SkipElement(r.reader, choiceTag) : int16_t{0};
}

// The popup's list of choices while the chosen ID is not known, from the
// start tag of its first child just read: each choice kept as KeepChoice
// keeps it, anything else passed over, content ignored, up to and
// including the list's end tag, as the popup's own loop would take them.
int16_t KeepChoices(CellRead& r, KeptChoices& kept, ResumePoint& resume) {
  for (;;) {
    int16_t status = IsValueOrTextCell(r.tag.tagId) ? KeepChoice(r, kept, resume) : SkipCurrent(r);
    if (status != 0) return status;
    do {
      status = UTXMLReadNextTag(r.reader, &r.tag, &r.extra);
    } while (status == kXmlContent);
    if (status != 0) return status;
    // Each child was read whole, so an end tag is the list's.
    if (IsEndTag(r.tag)) return 0;
  }
}

// The first kept choice with the chosen ID; null when none has it.
const KeptChoice* FindKept(const KeptChoices& kept, const ChosenId& chosen) {
  for (uint32_t i = 0; i < kept.count; ++i) {
    const KeptChoice& c = kept.entries[i];
    if (SameId(kept.units + c.idFirst, c.idCount, chosen)) return &c;
  }
  return nullptr;
}

// Walks the popup's choices, from just inside the list or just past one
// choice, to the first whose sfa:ID is the chosen ID and emits it.
int16_t FindInChoices(CellRead& r, const ChosenId& chosen, int32_t popupEnd) {
  int16_t status = 0;
  for (int depth = 0; status == 0;) {  // depth: elements open inside the list
    status = UTXMLReadNextTag(r.reader, &r.tag, &r.extra);
    if (status == kXmlContent) {
      status = 0;
      continue;
    }
    if (status != 0) break;
    if (IsEndTag(r.tag)) {
      if (depth == 0) break;
      --depth;
      continue;
    }
    if (depth == 0 && IsValueOrTextCell(r.tag.tagId) && IdMatches(r.reader, chosen)) return ReadChosenCell(r, popupEnd);
    // The first visit checked these bytes whole: following the nesting is
    // enough now.
    status = PassElement(r.reader, r.tag);
  }
  return status;
}

// From the resume point: the resumed choice when it is the chosen one,
// else the first chosen one after it.
int16_t FindFromResumePoint(CellRead& r, const ChosenId& chosen, const ResumePoint& resume, int32_t popupEnd) {
  if (!SameId(resume.id.units, resume.id.count, chosen)) {
    const int16_t status = PassElement(r.reader, resume.tag);
    return status != 0 ? status : FindInChoices(r, chosen, popupEnd);
  }
  if (!resume.atText) {
    r.tag = resume.tag;
    r.extra = resume.extra;
    return ReadChosenCell(r, popupEnd);
  }
  return AtPopupPosition(r, popupEnd, [&r] { return ReadTextCell(r.proc, &r.cursor); });
}

// Emits the chosen cell at the popup's position and comes back to where
// the popup ended: straight from `mark` when the reference came first, else
// from the kept choice, else by a second visit of the list from the resume
// point. A chosen ID that no choice carries leaves the position empty.
int16_t EmitChosenCell(CellRead& r, const ChosenId& chosen, const ChosenMark* mark, const KeptChoices& kept,
                       const ResumePoint& resume, int32_t popupEnd) {
  if (mark == nullptr) {
    const KeptChoice* choice = FindKept(kept, chosen);
    if (choice == nullptr && !resume.id.known) return 0;
    if (choice != nullptr && choice->kind == KeptKind::kEmpty) return 0;
    if (choice != nullptr && choice->kind == KeptKind::kContent) return kXmlContent;
    if (choice != nullptr) {
      return AtPopupPosition(r, popupEnd, [&] {
        EmitTextCell(&r.cursor, r.proc, kept.units + choice->textFirst, static_cast<int32_t>(choice->textCount));
        return int16_t{0};
      });
    }
  }

  XmlPosition after;
  if (UTXMLGetStateInfo(r.reader, &after) != 0) return 0;
  int16_t status = UTXMLRestoreStateInfo(r.reader, mark != nullptr ? &mark->position : &resume.position);
  if (status != 0) return status;
  if (mark != nullptr) {
    r.tag = mark->tag;
    r.extra = mark->extra;
    status = ReadChosenCell(r, popupEnd);
  } else {
    status = FindFromResumePoint(r, chosen, resume, popupEnd);
  }
  if (r.proc->aborted) return status != 0 ? status : int16_t{kStatusFailure};
  const int16_t back = UTXMLRestoreStateInfo(r.reader, &after);
  return status != 0 ? status : back;
}

int16_t HandleDatasourceTag(CellRead& r);

// sf:pm, its position already counted. The application writes two
// children, under names the tag maps do not know: a list of choices (cells
// with an sfa:ID) and a reference to the chosen one (sfa:IDREF), in either
// order. The chosen cell goes out at the popup's position: read again from
// where its start tag was when the reference came first, else from what
// was kept of the choices as the list was read. Any
// other element right inside the popup is taken as the datasource loop
// would take it, so the cursor moves exactly as it did before popups were
// resolved; a popup inside a popup is counted and passed over.
int16_t ReadPopupCell(CellRead& r) {
  const int32_t popupEnd = r.cursor.readEnd;
  ChosenId chosen;
  ChosenMark mark;
  KeptChoices kept;
  ResumePoint resume;
  bool haveChoices = false;
  bool inChoices = false;    // the list of choices is the child open now
  bool chosenFirst = false;  // the chosen ID was known as the list began
  bool haveMark = false;
  int depth = 0;  // elements open inside the popup's unknown children
  for (;;) {
    int16_t status = UTXMLReadNextTag(r.reader, &r.tag, &r.extra);
    // Content inside an unknown child was passed over with that child;
    // content right inside the popup ends the read, as in the datasource.
    if (status == kXmlContent && depth > 0) continue;
    if (status != 0) return status;
    if (IsEndTag(r.tag)) {
      if (depth > 0) {
        if (--depth == 0) inChoices = false;
        continue;
      }
      if (r.tag.tagId == kSfPm) break;
      continue;  // the end of an element read at the popup's own level
    }
    if (depth == 0 && r.tag.tagId != kTagIdUnknown) {
      if (r.tag.tagId == kSfPm) {
        status = AdvanceCell(&r.cursor, r.reader);
        if (status == 0) status = SkipCurrent(r);
      } else {
        status = HandleDatasourceTag(r);
      }
      if (status != 0 || r.proc->aborted) return status != 0 ? status : int16_t{kStatusFailure};
      continue;
    }
    if (depth == 0) {
      Attribute ref;
      status = ReadAttribute(r.reader, kNsSfa, "IDREF", &ref);
      if (status == 0 && !chosen.known && ref.count <= kMaxChoiceIdUnits) {
        CopyUnits(chosen.units, ref.text, ref.count);
        chosen.count = ref.count;
        chosen.known = true;
      } else if (status != 0 && status != kXmlAttributeAbsent) {
        return status;
      }
      ++depth;
      continue;
    }
    if (depth == 1 && IsValueOrTextCell(r.tag.tagId)) {
      if (!haveChoices) {
        haveChoices = true;
        inChoices = true;
        chosenFirst = chosen.known;
      }
      if (inChoices && chosenFirst && !haveMark && IdMatches(r.reader, chosen)) {
        status = UTXMLGetStateInfo(r.reader, &mark.position);
        if (status != 0) return status;
        haveMark = true;
        mark.tag = r.tag;
        mark.extra = r.extra;
      } else if (inChoices && !chosenFirst) {
        status = KeepChoices(r, kept, resume);
        if (status != 0) return status;
        depth = 0;
        inChoices = false;
        continue;
      }
    }
    status = SkipCurrent(r);
    if (status != 0) return status;
  }
  if (!chosen.known || !haveChoices || (chosenFirst && !haveMark)) return 0;
  return EmitChosenCell(r, chosen, haveMark ? &mark : nullptr, kept, resume, popupEnd);
}

// One tag of the datasource; non-zero ends the read.
int16_t HandleDatasourceTag(CellRead& r) {
  const uint32_t tagId = r.tag.tagId;
  if (IsValueOrTextCell(tagId)) return ReadCell(r, tagId, true);
  switch (tagId) {
    case kSfG:
    case kSfO:
    case kSfSl:
      return AdvanceCell(&r.cursor, r.reader);
    case kSfPm: {
      int16_t status = AdvanceCell(&r.cursor, r.reader);
      return status != 0 ? status : ReadPopupCell(r);
    }
    case kSfS:
      return AdvanceCovered(&r.cursor, r.reader);
    case kSfDatasource:
      return 0;
    default:
      return SkipCurrent(r);
  }
}

// Reads the section's datasource from the saved position to its end tag.
int16_t StreamRead(FilterProc* proc) {
  StreamState& st = proc->state;
  if (st.reader == nullptr) {
    SOAbort(proc, kAbortUnreadable);
    return 0;
  }
  CellRead r{};
  r.proc = proc;
  r.reader = st.reader;
  UTXMLRestoreStateInfo(r.reader, &st.readerPosition);
  r.cursor.rowCount = st.gridRows;
  r.cursor.columnCount = st.gridColumns;
  r.cursor.emittedPos = 0;
  r.cursor.readEnd = 1;
  r.cursor.spanRemaining = 0;

  int16_t status = 0;
  for (;;) {
    status = UTXMLReadNextTag(r.reader, &r.tag, &r.extra);
    if (status != 0) break;
    if (IsEndTag(r.tag)) {
      if (r.tag.tagId == kSfDatasource) break;
      continue;
    }
    status = HandleDatasourceTag(r);
    if (status != 0 || proc->aborted) break;
  }
  if (proc->aborted) return 0;

  // An early end is still a complete section: the rest of the grid is
  // filled and the section ended.
  if (status < 0) {
    if (status != kXmlEndOfInput) {
      SOAbort(proc, AbortCodeFor(status));
      return 0;
    }
    SOEmitBreak(proc, kBreakDocument);
  }
  // The grid ends at rowCount * 256, in 32-bit arithmetic. A cell that
  // went past its last row left emittedPos beyond that: the row it went
  // into is completed instead, so that every row the host received is
  // closed.
  int64_t end = static_cast<int32_t>(static_cast<uint32_t>(r.cursor.rowCount) * 256u);
  const int32_t emitted = r.cursor.emittedPos;
  if (emitted > end && emitted % 256 != 0) end = static_cast<int64_t>(emitted) - emitted % 256 + 256;
  r.cursor.readEnd = end + 1 > INT32_MAX ? INT32_MAX : static_cast<int32_t>(end + 1);
  FillEmptyCells(&r.cursor, proc);
  SOEmitBreak(proc, kBreakSection);
  UTXMLGetStateInfo(r.reader, &st.readerPosition);
  return 0;
}

}  // namespace

// sf:v of the element whose start tag was read last: "TRUE" for a number
// other than 0, "FALSE" for 0, for any other text and when it is absent.
int16_t ReadBooleanCell(FilterProc* proc, CellCursor* cursor) {
  Attribute a;
  int16_t status = ReadAttribute(proc->state.reader, kNsSf, "v", &a);
  if (status != 0 && status != kXmlAttributeAbsent) return status;
  if (status == 0 && ToInt(a) != 0) {
    EmitTextCell(cursor, proc, kTrueText, Units(kTrueText));
  } else {
    EmitTextCell(cursor, proc, kFalseText, Units(kFalseText));
  }
  return 0;
}

extern "C" int16_t VwStreamRead(int32_t unused, FilterProc* proc) {
  (void)unused;
  return ExportCall<int16_t>(proc, 0, [proc] { return StreamRead(proc); });
}
