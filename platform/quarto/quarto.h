#ifndef PLATFORM_QUARTO_QUARTO_H
#define PLATFORM_QUARTO_QUARTO_H

// XML pull reader. The caller owns a 520-byte XmlReader block in which the
// reader keeps all its working state; the reader reads the member through
// the HostFile's own operations into one buffer and reports the elements
// under the TagIds of the tag maps registered with it.
//
// Statuses (signed 16 bits): 0 success; -1 attribute absent; 101 character
// content comes next; -101 no more input (after the root element); any
// value listed under QuartoFailure is a failure, and a reader that has
// failed keeps failing with that status.

#include <cstdint>

#include "filter/host/host_file.h"

struct XmlReader {
  uint64_t words[65];  // 520 bytes
};
static_assert(sizeof(XmlReader) == 520);

struct TagRecord {
  uint32_t reserved0;  // the reader's own
  uint32_t tagId;
  uint32_t tagFlags;   // kTagFlagEnd marks an end tag
  uint32_t reserved3;  // the reader's own
};

struct TagMapEntry {
  uint32_t tagId;
  const char* name;  // local name, zero-terminated
};

enum : uint32_t {
  kTagFlagEnd = 0x1000,
  // TagId of an element that no registered tag map names.
  kTagIdUnknown = 0xFFFF,
};

enum QuartoStatus : int16_t {
  kXmlOk = 0,
  kXmlAttributeAbsent = -1,
  kXmlContent = 101,
  kXmlEndOfInput = -101,
};

// Failures, all negative so that callers treat them as a broken document.
enum QuartoFailure : int16_t {
  kXmlErrorSyntax = -201,        // not well-formed
  kXmlErrorEncoding = -202,      // invalid UTF-8
  kXmlErrorTruncated = -203,     // the input ends inside the root element
  kXmlErrorMismatch = -204,      // an end tag that does not match
  kXmlErrorNamespace = -205,     // an undeclared prefix
  kXmlErrorPosition = -206,      // a position the reader did not write
  kXmlErrorMemory = -207,        // no memory
  kXmlErrorRead = -208,          // the HostFile failed to deliver the member
  kXmlErrorState = -209,         // call out of order (no member, bad arguments)
  kXmlErrorLimit = -210,         // nesting, name or member size beyond the limits
};

// Saved reading position; all zeros is the start of the member.
struct XmlPosition {
  uint8_t bytes[48];
};

int16_t UTXMLInit(XmlReader* reader, HostFile* member);
int16_t UTXMLAddTagMap(XmlReader* reader, const char* namespaceUri, uint32_t namespaceNumber,
                       uint32_t namespaceNumberAgain, const TagMapEntry* table, uint32_t count);
int16_t UTXMLReadNextTag(XmlReader* reader, TagRecord* tag, uint32_t* extra);
// Looks in the start tag read last (still valid after the end tags that
// follow it). The value is UTF-16 with a terminating zero unit counted in
// *length; it stays valid until the next call into the reader.
int16_t UTXMLGetAttribute(XmlReader* reader, uint32_t namespaceNumber, const char* localName,
                          const uint16_t** value, uint32_t* length);
// With a start tag's record: passes over the rest of that element, its end
// tag included. With an end tag's record: does nothing and returns 0.
int16_t UTXMLSkipTag(XmlReader* reader, uint32_t reserved0, uint32_t tagId, uint32_t tagFlags,
                     uint32_t reserved3);
// After status 101: the next piece of the character content, at most
// `capacity` units, never splitting a surrogate pair; *count 0 when done.
int16_t UTXMLReadContent(XmlReader* reader, uint32_t mode, uint16_t* buffer, uint32_t capacity,
                         uint32_t* count);
int16_t UTXMLGetStateInfo(XmlReader* reader, XmlPosition* position);
int16_t UTXMLRestoreStateInfo(XmlReader* reader, const XmlPosition* position);
int16_t UTXMLDeInit(XmlReader* reader);

#endif
