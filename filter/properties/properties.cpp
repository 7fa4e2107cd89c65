#include "filter/properties/properties.h"

#include "filter/frame/filter_proc.h"
#include "filter/frame/tag_ids.h"
#include "filter/host/output_routines.h"
#include "filter/host/reader_calls.h"
#include "filter/sections/element_loop.h"

namespace {

// The host's text count is 16 bits wide; longer texts go out in pieces.
constexpr size_t kMaxTextUnits = 0xFFFF;

struct PropertyRow {
  uint32_t tagId;
  int32_t number;
  const char* name;  // empty: emitted under its number
};

// Children of sf:metadata that carry a property. A named property goes out
// under 500 with its name; its own number is never emitted.
const PropertyRow kPropertyTable[] = {
    {kSfTitle, kPropertyTitle, ""},       {kSfAuthors, kPropertyAuthors, ""},
    {kSfComment, kPropertyComment, ""},   {kSfKeywords, kPropertyKeywords, ""},
    {kSfProjects, kPropertyProjects, ""}, {kSfCopyright, -1, "copyright"},
};

const PropertyRow* FindProperty(uint32_t tagId) {
  for (const PropertyRow& row : kPropertyTable) {
    if (row.tagId == tagId) return &row;
  }
  return nullptr;
}

inline int16_t Skip(FilterProc* proc, const TagRecord* tag) { return SkipElement(proc->state.reader, *tag); }

// One UTF-16 unit per byte, the byte taken as signed. Names come from the
// property table above, so a short buffer holds every one of them.
tern::WString WidenName(const char* name) {
  uint16_t units[32];
  size_t n = 0;
  while (name != nullptr && name[n] != 0 && n < sizeof units / sizeof units[0]) {
    units[n] = static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(name[n])));
    ++n;
  }
  return tern::WString(units, n);
}

inline bool IsHighSurrogate(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

// Property elements start a property loop whether met as a start or an end
// tag; the metadata loop goes on after each one.
int16_t HandleMetadataElement(const TagRecord* tag, uint32_t* extra, uint8_t* stop, FilterProc* proc) {
  (void)extra;
  if (const PropertyRow* row = FindProperty(tag->tagId)) {
    return RunPropertyLoop(row->tagId, row->name, row->number, proc);
  }
  if (tag->tagId == kSfMetadata) {
    if (!IsEndTag(*tag)) return kStatusUnexpectedStart;
    *stop = 1;
    return 0;
  }
  return Skip(proc, tag);
}

// Reads the content of one property element up to its end tag.
int16_t RunPropertyLoop(uint32_t propertyTag, const char* name, int32_t number, FilterProc* proc) {
  uint8_t stop = 0;
  TagRecord tag = {};
  uint32_t extra = 0;
  for (;;) {
    int16_t status = UTXMLReadNextTag(proc->state.reader, &tag, &extra);
    if (status != 0) return status;
    status = HandlePropertyChild(&tag, &extra, &stop, propertyTag, name, number, proc);
    if (status != 0) return status;
    if (stop) return 0;
  }
}

// sf:array is transparent, so the strings of an array read as if they
// stood in the property element. An sf:string without sfa:string ends the
// whole metadata read with the reader's status, unskipped.
int16_t HandlePropertyChild(const TagRecord* tag, uint32_t* extra, uint8_t* stop, uint32_t propertyTag,
                            const char* name, int32_t number, FilterProc* proc) {
  (void)extra;
  if (tag->tagId == kSfArray) return 0;
  if (tag->tagId == propertyTag) {
    if (!IsEndTag(*tag)) return kStatusUnexpectedStart;
    *stop = 1;
    return 0;
  }
  if (tag->tagId != kSfString) return Skip(proc, tag);

  const uint16_t* value = nullptr;
  uint32_t length = 0;
  int16_t status = UTXMLGetAttribute(proc->state.reader, kNsSfa, "string", &value, &length);
  if (status != 0) return status;
  if (value != nullptr && value[0] != 0 && length != 0) {
    // The value lives in the reader until its next call, so it is copied
    // before anything goes out: a copy that finds no memory throws (the
    // export turns that into SOAbort(13)) with no block left open.
    tern::WString text(value, length - 1);
    EmitProperty(WidenName(name), number, text, proc);
  }
  return Skip(proc, tag);
}

void EmitProperty(const tern::WString& name, int32_t number, const tern::WString& value, FilterProc* proc) {
  if (name.empty()) {
    EmitNumberedProperty(value, number, proc);
  } else {
    EmitNamedProperty(name, value, proc);
  }
}

void EmitNumberedProperty(const tern::WString& value, int32_t number, FilterProc* proc) {
  uint32_t word = static_cast<uint32_t>(number);
  SOOpenBlock(proc, kBlockProperty, static_cast<uint32_t>(number), &word);
  EmitPropertyText(value, proc);
  SOCloseBlock(proc, kBlockProperty);
}

// The host may rewrite the word while it opens the outer block; the name
// block gets whatever the word holds then.
void EmitNamedProperty(const tern::WString& name, const tern::WString& value, FilterProc* proc) {
  uint32_t word = kPropertyNamed;
  SOOpenBlock(proc, kBlockProperty, kPropertyNamed, &word);
  SOOpenBlock(proc, kBlockPropertyName, word, &word);
  EmitPropertyText(name, proc);
  SOCloseBlock(proc, kBlockPropertyName);
  EmitPropertyText(value, proc);
  SOCloseBlock(proc, kBlockProperty);
}

// One SOSetCharSet, then the text. A text that does not fit the host's
// 16-bit count goes out in pieces of at most 65,535 units, none of which
// ends between the two halves of a surrogate pair. The host reads the units
// during the call only, so the string's own storage is passed.
void EmitPropertyText(const tern::WString& text, FilterProc* proc) {
  SOSetCharSet(proc, kCharSetUtf16);
  const uint16_t* units = text.data();
  size_t left = text.length();
  if (left <= kMaxTextUnits) {
    SOEmitText(proc, units, static_cast<uint32_t>(left), kCharSetUtf16);
    return;
  }
  while (left > 0) {
    size_t n = left < kMaxTextUnits ? left : kMaxTextUnits;
    if (n < left && IsHighSurrogate(units[n - 1]) && IsLowSurrogate(units[n])) --n;
    SOEmitText(proc, units, static_cast<uint32_t>(n), kCharSetUtf16);
    units += n;
    left -= n;
  }
}
