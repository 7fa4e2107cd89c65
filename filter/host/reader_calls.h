#ifndef NUMFILTER_HOST_READER_CALLS_H
#define NUMFILTER_HOST_READER_CALLS_H

// The reader calls every element reader of the filter makes, in the form
// they use them.

#include <cstdint>

#include "platform/quarto/quarto.h"

inline bool IsEndTag(const TagRecord& tag) { return (tag.tagFlags & kTagFlagEnd) != 0; }

// Passes over the element whose start tag `tag` is, its end tag included;
// nothing for an end tag.
inline int16_t SkipElement(XmlReader* reader, const TagRecord& tag) {
  return UTXMLSkipTag(reader, tag.reserved0, tag.tagId, tag.tagFlags, tag.reserved3);
}

// As SkipElement, following only the nesting: for look-aheads whose
// failures end the look-ahead silently.
inline int16_t PassElement(XmlReader* reader, const TagRecord& tag) {
  return UTXMLPassTag(reader, tag.reserved0, tag.tagFlags, tag.reserved3);
}

// An attribute of the start tag read last, as units without the terminator
// the reader counts; valid until the next call into the reader.
struct Attribute {
  const uint16_t* text = nullptr;
  uint32_t count = 0;
};

// 0 when found (and `attr` set), -1 when absent, any other status a failure
// of the reader; `attr` is left as it was unless found.
inline int16_t ReadAttribute(XmlReader* reader, uint32_t ns, const char* name, Attribute* attr) {
  // Set by the reader when it finds the attribute, and read only then.
  const uint16_t* text;
  uint32_t length;
  const int16_t status = UTXMLGetAttribute(reader, ns, name, &text, &length);
  if (status != kXmlOk) return status;
  attr->text = text;
  attr->count = text != nullptr && length > 0 ? length - 1 : 0;
  return kXmlOk;
}

#endif
