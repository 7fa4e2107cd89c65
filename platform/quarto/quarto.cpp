// The pull reader's entry points: set-up, tag maps, the calls that read,
// and release. Scanning lives in scanner.cpp, positions in position.cpp.

#include "platform/quarto/quarto.h"

#include <cstring>
#include <new>

#include "platform/quarto/reader_state.h"
#include "platform/quarto/skip_check.h"

using namespace quarto;

namespace {

inline bool IsFailure(int16_t status) {
  return status < 0 && status != kXmlAttributeAbsent && status != kXmlEndOfInput;
}

// Failures that lie in the document at the place reading reached.
inline bool IsFaultOfTheDocument(int16_t status) {
  switch (status) {
    case kXmlErrorSyntax:
    case kXmlErrorEncoding:
    case kXmlErrorTruncated:
    case kXmlErrorMismatch:
    case kXmlErrorNamespace:
    case kXmlErrorPosition:
    case kXmlErrorLimit:
      return true;
    default:
      return false;
  }
}

// The first eight bytes of a block that may go on: the magic word, no
// failure, the reserved half zero.
inline uint64_t ReadyHead() {
  const ReaderBlock ready{kBlockMagic, kXmlOk, 0, nullptr};
  uint64_t head;
  std::memcpy(&head, &ready, sizeof head);
  return head;
}

// Whether the reader of the block may go on. The magic word, status and
// reserved half as one word: one comparison.
inline bool IsReady(const ReaderBlock& block) {
  uint64_t head;
  std::memcpy(&head, &block, sizeof head);
  return head == ReadyHead() && block.state != nullptr;
}

// The block's state when the reader may go on; otherwise null and *status
// the answer to give: the sticky failure, or kXmlErrorState for a block
// that UTXMLInit did not set up.
ReaderState* Enter(XmlReader* reader, ReaderBlock* block, int16_t* status) {
  if (reader == nullptr) {
    *status = kXmlErrorState;
    return nullptr;
  }
  std::memcpy(block, reader, sizeof *block);
  if (IsReady(*block)) return block->state;
  if (block->magic != kBlockMagic) {
    *status = kXmlErrorState;
    return nullptr;
  }
  if (block->status != kXmlOk || block->state == nullptr) {
    *status = block->status != kXmlOk ? block->status : int16_t(kXmlErrorState);
    return nullptr;
  }
  return block->state;
}

// The block's state when the reader may go on, else null: Enter's common
// case alone, for the calls whose every other case goes to a general form.
inline ReaderState* ReadyState(const XmlReader* reader) {
  if (reader == nullptr) return nullptr;
  ReaderBlock block;
  std::memcpy(&block, reader, sizeof block);
  return IsReady(block) ? block.state : nullptr;
}

// Passes a status through, making a failure stick to the reader.
int16_t Leave(XmlReader* reader, ReaderBlock* block, int16_t status) {
  if (IsFailure(status)) {
    block->status = status;
    std::memcpy(reader, block, sizeof *block);
  }
  return status;
}

// The answer to a call whose reader cannot go on or whose arguments are
// missing or wrong: the block's own failure, or kXmlErrorState made to
// stick.
[[gnu::noinline]] int16_t Refuse(XmlReader* reader) {
  ReaderBlock block;
  int16_t status;
  if (Enter(reader, &block, &status) == nullptr) return status;
  return Leave(reader, &block, kXmlErrorState);
}

// Makes a failure met by a call that entered a ready block stick: Leave
// for the calls that do not keep the block they entered by.
[[gnu::noinline]] int16_t Stick(XmlReader* reader, int16_t status) {
  ReaderBlock block;
  std::memcpy(&block, reader, sizeof block);
  return Leave(reader, &block, status);
}

void Release(ReaderState* s) {
  if (s == nullptr) return;
  HANDLE heap = GetProcessHeap();
  if (s->document != nullptr && !s->documentLent) HeapFree(heap, 0, s->document);
  s->levels.Release();
  s->bindings.Release();
  s->attributes.Release();
  s->duplicateTable.Release();
  s->value.Release();
  s->frames.Release();
  s->frameIndex.Release();
  s->savedBindings.Release();
  s->tagIndex.Release();
  s->~ReaderState();
  HeapFree(heap, 0, s);
}

// The member's buffer: lent by the host when it answers request 43, else
// a block of the process heap.
struct MemberBuffer {
  uint8_t* bytes = nullptr;
  uint64_t capacity = 0;  // bytes the member may fill, kPadding not counted
  bool lent = false;
};

void DropBuffer(MemberBuffer& b) {
  if (!b.lent) HeapFree(GetProcessHeap(), 0, b.bytes);
  b = MemberBuffer{};
}

bool BorrowBuffer(HostFile* file, uint64_t capacity, MemberBuffer* b) {
  if (file->request == nullptr || capacity + kPadding > UINT32_MAX) return false;
  MemberBufferRequest request = {file, uint32_t(capacity + kPadding), nullptr};
  HostFile* slot = file;
  if (file->request(&slot, kRequestLendBuffer, &request, 0) != 0 || request.buffer == nullptr) return false;
  *b = MemberBuffer{static_cast<uint8_t*>(request.buffer), capacity, true};
  return true;
}

// Room for `grown` bytes of member: a lent buffer that is outgrown (the
// file delivers more than its size said) is left for a heap block that
// takes over the `kept` bytes read so far.
bool GrowBuffer(MemberBuffer& b, uint64_t kept, uint64_t grown) {
  HANDLE heap = GetProcessHeap();
  void* bigger;
  if (b.lent) {
    bigger = HeapAlloc(heap, 0, size_t(grown + kPadding));
    if (bigger != nullptr) std::memcpy(bigger, b.bytes, size_t(kept));
  } else {
    bigger = HeapReAlloc(heap, 0, b.bytes, size_t(grown + kPadding));
  }
  if (bigger == nullptr) return false;
  b = MemberBuffer{static_cast<uint8_t*>(bigger), grown, false};
  return true;
}

// Reads the whole member into one buffer followed by kPadding zero bytes.
// The size, when the file tells it, sets the first capacity and lets the
// host lend the buffer; reading goes on until the file delivers nothing
// more.
int16_t ReadMember(HostFile* file, MemberBuffer* member, uint32_t* size) {
  if (file->read == nullptr) return kXmlErrorRead;
  MemberBuffer b;
  uint64_t capacity = 64 * 1024;
  uint32_t known = 0;
  bool sized = file->size != nullptr && file->size(file, &known) == 0;
  if (sized) {
    if (known > kMaxMember) return kXmlErrorLimit;
    capacity = uint64_t(known) + 1;  // one spare byte, so that the end shows
  }
  if (!sized || !BorrowBuffer(file, capacity, &b)) {
    b.bytes = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, size_t(capacity + kPadding)));
    if (b.bytes == nullptr) return kXmlErrorMemory;
    b.capacity = capacity;
  }
  uint64_t total = 0;
  for (;;) {
    if (total == b.capacity) {
      uint64_t grown = b.capacity * 2;
      if (grown > uint64_t(kMaxMember) + 1) grown = uint64_t(kMaxMember) + 1;
      if (!GrowBuffer(b, total, grown)) {
        DropBuffer(b);
        return kXmlErrorMemory;
      }
    }
    uint32_t want = uint32_t(b.capacity - total);
    uint32_t got = 0;
    if (file->read(file, b.bytes + total, want, &got) != 0 || got > want) {
      DropBuffer(b);
      return kXmlErrorRead;
    }
    if (got == 0) break;
    total += got;
    if (total > kMaxMember) {
      DropBuffer(b);
      return kXmlErrorLimit;
    }
  }
  std::memset(b.bytes + total, 0, kPadding);
  *member = b;
  *size = uint32_t(total);
  return kXmlOk;
}

// Whether a skip or pass record names an element that is open: its depth
// and the offset of its start tag.
bool NamesOpenElement(const ReaderState& s, uint32_t tagOffset, uint32_t depth) {
  return depth != 0 && depth <= s.depth && s.levels[depth - 1].tagOffset == tagOffset;
}

// Whether a local name of `length` bytes (1 or more) at `local`, whose
// first byte is known to be wanted[0], is the zero-terminated `wanted`,
// compared without measuring it.
inline bool IsRestOfLocalName(const uint8_t* local, uint32_t length, const uint8_t* wanted) {
  const uint8_t* const end = local + length;
  const uint8_t* q = local + 1;
  const uint8_t* w = wanted + 1;
  while (q != end && *q == *w) {
    ++q;
    ++w;
  }
  return q == end && *w == 0;
}

// The identity of the namespace a lookup names by number, kNsNone when no
// map has the number. The number named last is remembered with it.
inline uint8_t LookupNamespace(ReaderState& s, uint32_t number) {
  if (number == s.lookupNumber && s.lookupNs != kNsNone) return s.lookupNs;
  // No two maps share a number, so the first that has it is the one.
  uint32_t i = 0;
  while (i < s.mapCount && s.maps[i].number != number && s.maps[i].numberAgain != number) ++i;
  if (i == s.mapCount) return kNsNone;
  s.lookupNumber = number;
  s.lookupNs = uint8_t(i);
  return s.lookupNs;
}

constexpr uint32_t kNotInShape = ~0u;

// The kept attribute of `shape` that is (ns, wanted), or kNotInShape.
// Unprefixed attributes are in no namespace, so a match has a prefix.
inline uint32_t FindInShape(const ReaderState& s, const TagShape& shape, uint8_t ns, const uint8_t* wanted) {
  const uint16_t key = LookupKey(ns, wanted[0]);
  for (uint32_t i = 0; i < shape.attributeCount; ++i) {
    const ShapeName& n = shape.names[i];
    if (shape.keys[i] == key && IsRestOfLocalName(s.document + n.localOffset, n.localLength, wanted)) return i;
  }
  return kNotInShape;
}

// Every lookup but the common one, which UTXMLGetAttribute answers itself.
[[gnu::noinline]] int16_t GetAttributeInGeneral(XmlReader* reader, uint32_t namespaceNumber, const char* localName,
                                                const uint16_t** value, uint32_t* length) {
  ReaderBlock block;
  int16_t status;
  ReaderState* s = Enter(reader, &block, &status);
  if (s == nullptr) return status;
  if (localName == nullptr || value == nullptr || length == nullptr) {
    return Leave(reader, &block, kXmlErrorState);
  }
  if (s->lastDepth == 0) return kXmlAttributeAbsent;
  const uint8_t ns = LookupNamespace(*s, namespaceNumber);
  if (ns == kNsNone) return kXmlAttributeAbsent;
  if (s->attributesStale) {
    if ((status = RebuildAttributes(*s)) != kXmlOk) return Leave(reader, &block, status);
  }
  const uint8_t* wanted = reinterpret_cast<const uint8_t*>(localName);
  uint32_t units;
  if (const TagShape* shape = s->lastShape) {
    const uint32_t i = FindInShape(*s, *shape, ns, wanted);
    if (i == kNotInShape) return kXmlAttributeAbsent;
    const ValueSpan v = s->shapeValues[i];
    if ((status = WidenPlainValue(*s, v.offset, v.length, &units)) != kXmlOk) return Leave(reader, &block, status);
    *value = s->value.data;
    *length = units;
    return kXmlOk;
  }
  for (uint32_t i = 0; i < s->attributeCount; ++i) {
    const Attribute& a = s->attributes[i];
    if (a.ns != ns || (a.flags & kAttrDeclaration)) continue;
    const uint8_t* local = s->document + a.nameOffset + a.prefixLength + 1;
    if (local[0] != wanted[0] || !IsRestOfLocalName(local, a.nameLength - a.prefixLength - 1, wanted)) continue;
    if ((status = DecodeValue(*s, a.valueOffset, a.valueLength, a.flags & kAttrPlain, &units)) != kXmlOk) {
      return Leave(reader, &block, status);
    }
    *value = s->value.data;
    *length = units;
    return kXmlOk;
  }
  return kXmlAttributeAbsent;
}

}  // namespace

int16_t UTXMLInit(XmlReader* reader, HostFile* member) {
  if (reader == nullptr) return kXmlErrorState;
  ReaderBlock block{kBlockMagic, kXmlOk, 0, nullptr};
  std::memcpy(reader, &block, sizeof block);
  if (member == nullptr) return Leave(reader, &block, kXmlErrorState);
  void* memory = HeapAlloc(GetProcessHeap(), 0, sizeof(ReaderState));
  if (memory == nullptr) return Leave(reader, &block, kXmlErrorMemory);
  ReaderState* s = new (memory) ReaderState();
  s->frameCount = 1;  // frame 0 means "none"
  s->bindingGeneration = 1;  // cache entries of generation 0 are empty
  s->xmlNs = kNsOther;
  s->lookupNs = kNsNone;
  MemberBuffer buffer;
  if (int16_t status = ReadMember(member, &buffer, &s->size)) {
    Release(s);
    return Leave(reader, &block, status);
  }
  s->document = buffer.bytes;
  s->documentLent = buffer.lent;
  s->key = NewKey(s);
  block.state = s;
  std::memcpy(reader, &block, sizeof block);
  return kXmlOk;
}

int16_t UTXMLAddTagMap(XmlReader* reader, const char* namespaceUri, uint32_t namespaceNumber,
                       uint32_t namespaceNumberAgain, const TagMapEntry* table, uint32_t count) {
  ReaderBlock block;
  int16_t status;
  ReaderState* s = Enter(reader, &block, &status);
  if (s == nullptr) return status;
  if (s->started || s->mapCount == kMaxMaps || namespaceUri == nullptr || namespaceUri[0] == 0 ||
      (table == nullptr && count != 0)) {
    return Leave(reader, &block, kXmlErrorState);
  }
  size_t uriLength = std::strlen(namespaceUri);
  if (uriLength > kMaxMember) return Leave(reader, &block, kXmlErrorLimit);
  for (uint32_t i = 0; i < s->mapCount; ++i) {
    const TagMap& m = s->maps[i];
    bool sameNumber = m.number == namespaceNumber || m.number == namespaceNumberAgain ||
                      m.numberAgain == namespaceNumber || m.numberAgain == namespaceNumberAgain;
    if (sameNumber || std::strcmp(m.uri, namespaceUri) == 0) return Leave(reader, &block, kXmlErrorState);
  }
  // Names must be present, in strictly ascending byte order, and no TagId
  // may be the one reserved for unknown elements.
  uint64_t total = count;
  for (uint32_t i = 0; i < s->mapCount; ++i) total += s->maps[i].count;
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = table[i].name;
    bool ok = name != nullptr && name[0] != 0 && table[i].tagId != kTagIdUnknown &&
              std::strlen(name) <= kMaxNameLength;
    if (ok && i > 0) ok = std::strcmp(table[i - 1].name, name) < 0;
    if (!ok) return Leave(reader, &block, kXmlErrorState);
  }
  if (total > (1u << 20)) return Leave(reader, &block, kXmlErrorLimit);
  // The index that finds TagIds is made anew over all maps, half full at most.
  uint32_t slots = 16;
  while (slots < total * 2) slots *= 2;
  HeapArray<TagSlot> index;
  if (!index.Reserve(slots)) return Leave(reader, &block, kXmlErrorMemory);
  std::memset(static_cast<void*>(index.data), 0, slots * sizeof(TagSlot));
  uint32_t mapIndex = s->mapCount;
  s->maps[mapIndex] = TagMap{namespaceUri, uint32_t(uriLength), namespaceNumber, namespaceNumberAgain, table, count};
  for (uint32_t m = 0; m <= mapIndex; ++m) {
    for (uint32_t i = 0; i < s->maps[m].count; ++i) {
      const char* name = s->maps[m].table[i].name;
      uint32_t length = uint32_t(std::strlen(name));
      // The head byte by byte: the name may be shorter than eight bytes.
      uint64_t head = 0;
      std::memcpy(&head, name, length < 8 ? length : 8);
      uint32_t slot = HashName(uint8_t(m), head, length) & (slots - 1);
      while (index[slot].name != nullptr) slot = (slot + 1) & (slots - 1);
      index[slot] = TagSlot{name, head, length, s->maps[m].table[i].tagId, uint8_t(m)};
    }
  }
  s->tagIndex.Release();
  s->tagIndex = index;
  s->tagIndexSlots = slots;
  s->mapCount = mapIndex + 1;
  if (std::strcmp(namespaceUri, kXmlNamespaceUri) == 0) s->xmlNs = uint8_t(mapIndex);
  return kXmlOk;
}

// The ready block taken as it is, without Enter's copy; a call that cannot
// go on and a failure to make stick are answered out of line.
int16_t UTXMLReadNextTag(XmlReader* reader, TagRecord* tag, uint32_t* extra) {
  ReaderState* s = ReadyState(reader);
  if (s == nullptr || tag == nullptr) return Refuse(reader);
  const Level* event;
  bool isEnd;
  const int16_t status = ReadNext(*s, false, &event, &isEnd);
  if (status != kXmlOk) return IsFailure(status) ? Stick(reader, status) : status;
  // A start tag's element is the innermost open one, an end tag's the one
  // just closed.
  const uint32_t depth = s->depth + uint32_t(isEnd);
  tag->reserved0 = event->tagOffset;
  tag->tagId = event->tagId;
  static_assert(kTagFlagEnd == 1u << 12);
  tag->tagFlags = uint32_t(isEnd) << 12;
  tag->reserved3 = depth;
  if (extra != nullptr) *extra = depth;
  return kXmlOk;
}

// The common lookup answered on a path of its own, without Enter's copy of
// the block: a block that may go on, the outputs given, the start tag read
// last taken by its kept shape and listed no other way since, and a value
// that fits the value buffer. Anything else goes to GetAttributeInGeneral,
// which answers every lookup.
int16_t UTXMLGetAttribute(XmlReader* reader, uint32_t namespaceNumber, const char* localName,
                          const uint16_t** value, uint32_t* length) {
  ReaderState* s = ReadyState(reader);
  if (s == nullptr || localName == nullptr || value == nullptr || length == nullptr) {
    return GetAttributeInGeneral(reader, namespaceNumber, localName, value, length);
  }
  // No shape while no start tag is read (lastDepth 0).
  const TagShape* shape = s->lastShape;
  if (s->attributesStale || shape == nullptr) {
    return GetAttributeInGeneral(reader, namespaceNumber, localName, value, length);
  }
  const uint8_t ns = LookupNamespace(*s, namespaceNumber);
  if (ns == kNsNone) return kXmlAttributeAbsent;
  const uint32_t i = FindInShape(*s, *shape, ns, reinterpret_cast<const uint8_t*>(localName));
  if (i == kNotInShape) return kXmlAttributeAbsent;
  const ValueSpan v = s->shapeValues[i];
  if (!ValueFits(*s, v.length)) return GetAttributeInGeneral(reader, namespaceNumber, localName, value, length);
  const uint16_t* const units = s->value.data;
  *length = WidenIntoValue(*s, v.offset, v.length);
  *value = units;
  return kXmlOk;
}

int16_t UTXMLSkipTag(XmlReader* reader, uint32_t reserved0, uint32_t tagId, uint32_t tagFlags,
                     uint32_t reserved3) {
  (void)tagId;
  ReaderState* s = ReadyState(reader);
  if (s == nullptr) return Refuse(reader);
  if (tagFlags & kTagFlagEnd) return kXmlOk;
  const uint32_t depth = reserved3;
  if (!NamesOpenElement(*s, reserved0, depth)) return Refuse(reader);
  bool listChanged = s->lastDepth != depth;
  if (const int16_t status = SkipChecked(*s, depth, &listChanged)) {
    // Inside an element the member cannot end properly.
    return Stick(reader, status == kXmlEndOfInput ? int16_t(kXmlErrorTruncated) : status);
  }
  // The skipped element's start tag counts as the one read last again.
  s->lastDepth = depth;
  if (listChanged) s->attributesStale = true;
  return kXmlOk;
}

int16_t UTXMLPassTag(XmlReader* reader, uint32_t reserved0, uint32_t tagFlags, uint32_t reserved3) {
  ReaderState* s = ReadyState(reader);
  if (s == nullptr) return Refuse(reader);
  if (tagFlags & kTagFlagEnd) return kXmlOk;
  const uint32_t depth = reserved3;
  if (!NamesOpenElement(*s, reserved0, depth)) return Refuse(reader);
  if (const int16_t status = PassOver(*s, depth)) return Stick(reader, status);
  // The attribute list is untouched: it is still the skipped element's
  // when that was the start tag read last.
  if (s->lastDepth != depth) s->attributesStale = true;
  s->lastDepth = depth;
  return kXmlOk;
}

int16_t UTXMLReadContent(XmlReader* reader, uint32_t mode, uint16_t* buffer, uint32_t capacity,
                         uint32_t* count) {
  (void)mode;
  ReaderBlock block;
  int16_t status;
  ReaderState* s = Enter(reader, &block, &status);
  if (s == nullptr) return status;
  if (buffer == nullptr || count == nullptr || capacity < 2) {
    return Leave(reader, &block, kXmlErrorState);
  }
  *count = 0;
  if (!s->inContent) return kXmlOk;
  return Leave(reader, &block, ReadContentPiece(*s, buffer, capacity, count));
}

int16_t UTXMLGetStateInfo(XmlReader* reader, XmlPosition* position) {
  ReaderBlock block;
  int16_t status;
  ReaderState* s = Enter(reader, &block, &status);
  if (s == nullptr) return status;
  if (position == nullptr) return Leave(reader, &block, kXmlErrorState);
  return Leave(reader, &block, SavePosition(*s, position));
}

// A position the reader wrote stays good after reading failed further on:
// the fault lies ahead of it, and reading on from there meets it again. So
// a restore that succeeds clears the failure, and a caller that looked
// ahead and hit a fault goes on from where it was. Running out of memory
// is not such a fault (what was being built may be half made), and a
// reader whose member never loaded has nothing to go back to.
int16_t UTXMLRestoreStateInfo(XmlReader* reader, const XmlPosition* position) {
  ReaderBlock block;
  int16_t status;
  ReaderState* s = Enter(reader, &block, &status);
  if (s == nullptr) {
    if (reader == nullptr || block.magic != kBlockMagic || block.state == nullptr ||
        !IsFaultOfTheDocument(block.status)) {
      return status;
    }
    s = block.state;
  }
  if (position == nullptr) return Leave(reader, &block, kXmlErrorPosition);
  status = LoadPosition(*s, position);
  if (status == kXmlOk && block.status != kXmlOk) {
    block.status = kXmlOk;
    std::memcpy(reader, &block, sizeof block);
  }
  return Leave(reader, &block, status);
}

int16_t UTXMLDeInit(XmlReader* reader) {
  if (reader == nullptr) return kXmlErrorState;
  ReaderBlock block;
  std::memcpy(&block, reader, sizeof block);
  if (block.magic != kBlockMagic) return kXmlErrorState;
  Release(block.state);
  block = ReaderBlock{0, kXmlErrorState, 0, nullptr};
  std::memcpy(reader, &block, sizeof block);
  return kXmlOk;
}
