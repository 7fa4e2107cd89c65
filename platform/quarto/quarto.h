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
// failed keeps failing with that status until a position it wrote is
// restored (after running out of memory, or when the member did not load,
// it keeps failing for good).
//
// The member is UTF-8 XML (a byte-order mark is allowed) with namespaces.
// Only the five predefined entities and character references are decoded;
// a DOCTYPE is passed over and nothing it declares is used. Limits: 4096
// open elements, 65535 bytes per name, members below 4 GiB.

#include <cstdint>

#include "numfilter/numfilter.h"

struct XmlReader {
  uint64_t words[65];  // 520 bytes
};
static_assert(sizeof(XmlReader) == 520);

struct TagRecord {
  uint32_t reserved0;  // the reader's own (the offset of the start tag)
  uint32_t tagId;
  uint32_t tagFlags;   // kTagFlagEnd marks an end tag
  uint32_t reserved3;  // the reader's own (the element's depth, root 1)
};

struct TagMapEntry {
  uint32_t tagId;
  const char* name;  // local name, zero-terminated
};

enum : uint32_t {
  kTagFlagEnd = 0x1000,
  // TagId of an element that no registered tag map names: one in a
  // namespace no map is registered for, one in no namespace, or one whose
  // local name is not in its namespace's map. No map may use it.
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
  kXmlErrorSyntax = -201,        // not well-formed (an unknown entity included)
  kXmlErrorEncoding = -202,      // not UTF-8: bytes, byte-order mark or declared encoding
  kXmlErrorTruncated = -203,     // the input ends before the root element has ended
  kXmlErrorMismatch = -204,      // an end tag that does not match
  kXmlErrorNamespace = -205,     // an undeclared prefix
  kXmlErrorPosition = -206,      // a position the reader did not write
  kXmlErrorMemory = -207,        // no memory
  kXmlErrorRead = -208,          // the HostFile failed to deliver the member
  kXmlErrorState = -209,         // call out of order (no member, bad arguments)
  kXmlErrorLimit = -210,         // nesting, name or member size beyond the limits
};

// Saved reading position; all zeros is the start of the member. The reader
// writes a magic word, the resume offset, the depth, a reference to its own
// saved copy of the open elements, flags, its instance key and a keyed check
// (layout in position.cpp); a block it did not write fails the restore with
// kXmlErrorPosition. Positions stay valid for the reader's lifetime and may
// be restored in any order.
struct XmlPosition {
  uint8_t bytes[48];
};

// Reads the whole member through member->read (member->size, when it
// answers, sizes the buffer, which the host may then lend through request
// 43). The member is not read afterwards, but a lent buffer is used until
// UTXMLDeInit: the member must not be closed before. A failure
// (kXmlErrorRead, kXmlErrorMemory, kXmlErrorLimit) sticks to the reader.
int16_t UTXMLInit(XmlReader* reader, HostFile* member);
// Registers the elements of one namespace: `table` holds `count` local
// names in strictly ascending byte order. The URI and the table are kept,
// not copied: they must outlive the reader. Both numbers name the namespace
// in UTXMLGetAttribute. Up to 16 maps, each URI and number once, all before
// the first read; anything else is kXmlErrorState.
int16_t UTXMLAddTagMap(XmlReader* reader, const char* namespaceUri, uint32_t namespaceNumber,
                       uint32_t namespaceNumberAgain, const TagMapEntry* table, uint32_t count);
// Status 0: the next start or end tag is in *tag (an empty-element tag gives
// both, one call each) and *extra, when given, receives the element's depth.
// Status 101: character data other than white space comes next; *tag is left
// as it was. Character data made only of white space is never reported.
int16_t UTXMLReadNextTag(XmlReader* reader, TagRecord* tag, uint32_t* extra);
// Looks in the start tag read last (still valid after the end tags that
// follow it, until the next start tag; after UTXMLSkipTag, the skipped
// element's). An unprefixed attribute is in no namespace and never matches.
// The value is UTF-16 with a terminating zero unit counted in *length; it
// stays valid until the next call into the reader. When absent (-1),
// *value and *length are left as they were.
int16_t UTXMLGetAttribute(XmlReader* reader, uint32_t namespaceNumber, const char* localName,
                          const uint16_t** value, uint32_t* length);
// With a start tag's record: passes over the rest of that element, its end
// tag included; the element must still be open (else kXmlErrorState). With
// an end tag's record: does nothing and returns 0.
int16_t UTXMLSkipTag(XmlReader* reader, uint32_t reserved0, uint32_t tagId, uint32_t tagFlags,
                     uint32_t reserved3);
// As UTXMLSkipTag, for reading ahead where a fault does not matter: only
// the nesting is followed, at the speed of a byte search, and nothing
// inside the element is checked (a fault in it may go unnoticed, or show
// as a failure of another kind). In a well-formed element the reader ends
// up exactly where UTXMLSkipTag leaves it.
int16_t UTXMLPassTag(XmlReader* reader, uint32_t reserved0, uint32_t tagFlags, uint32_t reserved3);
// After status 101: the next piece of the character content, at most
// `capacity` units (2 or more), never splitting a surrogate pair; *count 0
// when done or when no content was announced. `mode` is not looked at (the
// filter passes 1). A UTXMLReadNextTag passes over what is left unread.
int16_t UTXMLReadContent(XmlReader* reader, uint32_t mode, uint16_t* buffer, uint32_t capacity,
                         uint32_t* count);
int16_t UTXMLGetStateInfo(XmlReader* reader, XmlPosition* position);
// Resumes at a position this reader wrote (all zeros: the start). Success
// clears an earlier fault found in the document (not kXmlErrorMemory,
// kXmlErrorRead or kXmlErrorState): the fault lies ahead and reading on
// meets it again.
int16_t UTXMLRestoreStateInfo(XmlReader* reader, const XmlPosition* position);
int16_t UTXMLDeInit(XmlReader* reader);

#endif
