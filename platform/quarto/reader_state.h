#ifndef PLATFORM_QUARTO_READER_STATE_H
#define PLATFORM_QUARTO_READER_STATE_H

// The pull reader's working state, shared by its source files. The caller's
// XmlReader block holds a ReaderBlock: a magic word, the sticky status and
// the address of a ReaderState on the process heap, which owns every other
// block the reader uses.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "module/host/process_heap.h"
#include "platform/quarto/byte_search.h"
#include "platform/quarto/quarto.h"

namespace quarto {

constexpr uint32_t kBlockMagic = 0x51524452;  // marks a block UTXMLInit set up
constexpr uint32_t kMaxDepth = 4096;           // open elements at once
constexpr uint32_t kMaxNameLength = 0xFFFF;    // bytes of a qualified name
constexpr uint32_t kMaxMaps = 16;              // tag maps per reader
constexpr uint32_t kPadding = 16;              // zero bytes after the document
// Offsets are 32 bits; the padding and a few bytes of look-ahead must fit too.
constexpr uint32_t kMaxMember = 0xFFFFFF00u;

// The namespace the prefix xml stands for without a declaration.
inline constexpr char kXmlNamespaceUri[] = "http://www.w3.org/XML/1998/namespace";

// Namespace identities below kMaxMaps are tag map indexes.
constexpr uint8_t kNsOther = 0xFE;  // bound to a URI no map names
constexpr uint8_t kNsNone = 0xFF;   // in no namespace

struct ReaderState;

// What the caller's 520-byte block holds. Read and written with memcpy only.
struct ReaderBlock {
  uint32_t magic;
  int16_t status;  // first failure; every later call returns it
  uint16_t reserved;
  ReaderState* state;
};
static_assert(sizeof(ReaderBlock) <= sizeof(XmlReader));

// A growable array on the process heap. Grow() keeps the contents and
// leaves the array unchanged when the heap refuses.
template <typename T>
struct HeapArray {
  T* data = nullptr;
  uint32_t capacity = 0;

  // Room for at least `count` elements.
  bool Reserve(uint32_t count) {
    if (count <= capacity) return true;
    uint64_t wanted = capacity < 16 ? 16 : uint64_t(capacity) * 2;
    if (wanted < count) wanted = count;
    if (wanted > 0xFFFFFFFFu) wanted = 0xFFFFFFFFu;
    uint64_t bytes = wanted * sizeof(T);
    if (bytes > SIZE_MAX) return false;
    void* grown = data == nullptr ? HeapAlloc(GetProcessHeap(), 0, size_t(bytes))
                                  : HeapReAlloc(GetProcessHeap(), 0, data, size_t(bytes));
    if (grown == nullptr) return false;
    data = static_cast<T*>(grown);
    capacity = uint32_t(wanted);
    return true;
  }
  void Release() {
    if (data != nullptr) HeapFree(GetProcessHeap(), 0, data);
    data = nullptr;
    capacity = 0;
  }
  T& operator[](uint32_t i) { return data[i]; }
  const T& operator[](uint32_t i) const { return data[i]; }
};

struct TagMap {
  const char* uri;
  uint32_t uriLength;
  uint32_t number;
  uint32_t numberAgain;
  const TagMapEntry* table;  // the caller's, sorted by name bytes
  uint32_t count;
};

// One element name of the tag maps in the hash index that finds TagIds.
struct TagSlot {
  const char* name;  // null: the slot is free
  uint64_t head;     // its first eight bytes, as NameHead gives them
  uint32_t nameLength;
  uint32_t tagId;
  uint8_t ns;
};

// Where the search for a local name starts in the index: its first eight
// bytes, its length and its namespace, mixed by one multiplication, so
// that no loop runs over the name.
inline uint32_t HashName(uint8_t ns, uint64_t head, uint32_t length) {
  const uint64_t h = (head ^ (uint64_t(length) << 48) ^ (uint64_t(ns) << 40)) * 0x9E3779B97F4A7C15u;
  return uint32_t(h >> 32);
}

// A namespace declaration in scope. prefixLength 0 is the default namespace.
struct Binding {
  uint32_t prefixOffset;
  uint32_t prefixLength;
  uint8_t ns;
};

// One open element, or (above the current depth) one closed since the last
// start tag: those entries stay intact until the next start tag.
struct Level {
  uint32_t tagOffset;     // of its '<'
  uint32_t nameLength;    // qualified name
  uint32_t prefixLength;  // 0 when unprefixed
  uint32_t tagId;
  uint32_t bindingTop;    // bindings in scope within the element
  uint32_t frame;         // saved copy of this entry, 0 while there is none
  uint8_t ns;
};

// An attribute of the start tag read last (namespace declarations included,
// flagged, so that duplicates among them are caught too).
struct Attribute {
  uint64_t head;  // the name's first eight bytes (NameHead), for quick comparison
  uint32_t nameOffset;
  uint32_t nameLength;
  uint32_t prefixLength;
  uint32_t valueOffset;
  uint32_t valueLength;
  uint8_t ns;
  uint8_t flags;
};
constexpr uint8_t kAttrDeclaration = 1;  // xmlns or xmlns:prefix
constexpr uint8_t kAttrPlain = 2;        // ASCII without references or tab/CR/LF

// The first eight bytes of a name (fewer, the rest zero, when it is
// shorter). The document's padding makes the 8-byte load safe anywhere
// inside it.
inline uint64_t NameHead(const uint8_t* name, uint32_t length) {
  uint64_t word;
  std::memcpy(&word, name, sizeof word);
  if (length >= 8) return word;
  if (length == 0) return 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return word & ~(~uint64_t(0) >> (8 * length));
#else
  return word & (~uint64_t(0) >> (64 - 8 * length));
#endif
}

// A prefix resolved while the bindings in scope stood as they do now:
// valid while bindingGeneration and the binding count are what they were.
struct PrefixCacheEntry {
  uint64_t head;
  uint32_t length;  // 1 to 8
  uint32_t top;
  uint64_t generation;  // 0: empty
  uint8_t ns;
};
constexpr uint32_t kPrefixCacheSlots = 8;

// A start tag read before in the common shape, as it was resolved, proved
// free of duplicates and declarations: a tag of the same element whose
// bytes outside its values are those of the kept tag, under the same
// bindings, needs only its values scanned. Valid while bindingGeneration
// and the binding count are what they were.
constexpr uint32_t kShapeAttributes = 8;
constexpr uint32_t kShapeSets = 64;  // a power of two; an element name's shapes share one
constexpr uint32_t kShapeWays = 4;   // shapes kept per set
struct ShapeName {
  uint32_t localOffset;  // of its local name in the tag the shape was taken from
  uint32_t localLength;
  // The bytes before its value in that tag: from the '<' (the first
  // attribute) or the previous value's closing quote through its opening
  // quote.
  uint32_t gapOffset;
  uint32_t gapLength;
};
// What a lookup compares first: the namespace and the first byte of the
// local name, where nearly every other name differs.
inline uint16_t LookupKey(uint8_t ns, uint8_t first) { return uint16_t(ns << 8 | first); }
struct TagShape {
  uint64_t generation;  // 0: empty
  uint32_t top;
  uint64_t head;        // the element name's first eight bytes
  uint32_t tagOffset;   // of the '<' of the tag the shape was taken from
  uint32_t nameLength;
  uint32_t prefixLength;
  uint32_t tagId;
  uint32_t attributeCount;
  uint8_t ns;
  uint16_t keys[kShapeAttributes];  // of each attribute, by LookupKey
  ShapeName names[kShapeAttributes];
};

// Where a value of a tag taken by its shape lies.
struct ValueSpan {
  uint32_t offset;
  uint32_t length;
};

// What the checking skip has found good while the bindings stood as they
// do now: prefixes bound, one slot each by first byte and length, the
// default namespace among them; and attribute names (simple, not a
// declaration, the prefix bound) and element names (simple, the prefix
// bound) of up to eight bytes, one slot each by their bytes, so that a name
// met again is one comparison. Kept across skips, as most skips are a few
// tags long: valid while bindingGeneration and the binding count are what
// they were (generation 0: empty).
constexpr uint32_t kSkipPrefixSlots = 8;
constexpr uint32_t kSkipNameSlots = 64;
// And whole start tags taken, by their bytes outside the values: a tag
// whose gaps are those of a kept one (from the '<' or a value's closing
// quote through the next opening quote, and from the last closing quote
// through the tag's end) and whose values are plain is good as that one
// was. Kept in sets by the eight bytes after the '<', two to a set, so
// that two forms of one element (with and without its last attribute,
// say) stay side by side.
constexpr uint32_t kSkipShapeGaps = kShapeAttributes + 1;
constexpr uint32_t kSkipShapeGapBytes = 32;  // a window
constexpr uint32_t kSkipShapeSets = 64;
struct SkipShape {
  uint8_t gap[kSkipShapeGaps][kSkipShapeGapBytes];
  uint64_t epoch;  // SkipKnown's when kept; 0: empty
  Level level;     // the element's, but for its tagOffset
  uint8_t gapLength[kSkipShapeGaps];
  uint8_t gapCount;  // attributes plus one
  uint8_t empty;
};
struct SkipShapeSet {
  SkipShape way[2];
  // The way tried first: the one taken the time before last, as forms of
  // an element often come in turn. The one taken last stays when another
  // shape is kept.
  uint32_t first;
  uint32_t last;
  uint32_t shared;  // how many gaps, from the first, the two ways have alike
};
struct SkipKnown {
  uint64_t generation;
  uint32_t top;
  uint64_t epoch;  // counts the times the bindings changed: shapes of another are stale
  struct Slot {
    uint64_t head;
    uint32_t length;  // plus one; 0 while the slot is free
    uint8_t ns;
  } slot[kSkipPrefixSlots];
  uint64_t nameBytes[kSkipNameSlots];
  uint32_t nameLength[kSkipNameSlots];  // 0 while the slot is free
  uint64_t elementBytes[kSkipNameSlots];
  uint32_t elementLength[kSkipNameSlots];  // 0 while the slot is free
  uint32_t elementPrefix[kSkipNameSlots];
  uint8_t elementNs[kSkipNameSlots];
  SkipShapeSet shapes[kSkipShapeSets];
};

// A Level kept for positions. Frames are never removed while the reader
// lives, and there is at most one per start tag of the document, so a
// position stays valid for the reader's lifetime.
struct Frame {
  uint32_t tagOffset;
  uint32_t parent;  // frame of the parent element, 0 for the root
  uint32_t depth;   // 1 for the root
  uint32_t nameLength;
  uint32_t prefixLength;
  uint32_t tagId;
  uint32_t bindingFirst;  // into savedBindings: what this tag declares
  uint32_t bindingCount;
  uint8_t ns;
};

struct ReaderState {
  uint8_t* document;  // size bytes, then kPadding zero bytes
  bool documentLent;  // the host's memory (request 43), not the heap's
  uint32_t size;
  uint64_t key;  // distinguishes this reader's positions from any other's

  // Where reading stands.
  uint32_t pos;        // next byte to look at
  uint32_t depth;      // open elements
  uint32_t lastDepth;  // depth of the start tag read last; 0 before the root
  bool pendingEnd;     // an empty-element tag whose end is still to report
  bool inContent;      // status 101 given; pos is inside that character data
  bool inCdata;        // ... and inside a CDATA section of it
  bool rootClosed;
  bool started;           // reading has begun; tag maps are closed
  bool attributesStale;   // rebuild the attribute list from the last start tag

  HeapArray<Level> levels;
  HeapArray<Binding> bindings;
  uint64_t bindingGeneration;  // moves on whenever a binding is written
  PrefixCacheEntry prefixCache[kPrefixCacheSlots];
  TagShape shapes[kShapeSets][kShapeWays];
  uint8_t shapeVictim[kShapeSets];  // the way each set replaces next
  SkipKnown skipKnown;
  HeapArray<Attribute> attributes;
  uint32_t attributeCount;
  // The shape the start tag read last was taken by, its values in
  // shapeValues; null when the attribute list holds that tag, and from a
  // restore (and so whenever lastDepth is 0) until a start tag is read.
  const TagShape* lastShape;
  ValueSpan shapeValues[kShapeAttributes];
  // The namespace number a lookup named last and its identity (kNsNone
  // while there is none).
  uint32_t lookupNumber;
  uint8_t lookupNs;
  HeapArray<uint32_t> duplicateTable;  // scratch of the duplicate check
  HeapArray<uint16_t> value;           // the attribute value handed out

  HeapArray<Frame> frames;  // frame 0 is unused
  uint32_t frameCount;
  HeapArray<uint32_t> frameIndex;  // open addressing, tagOffset -> frame
  uint32_t frameIndexUsed;
  HeapArray<Binding> savedBindings;
  uint32_t savedBindingCount;

  TagMap maps[kMaxMaps];
  uint32_t mapCount;
  HeapArray<TagSlot> tagIndex;  // open addressing over every map's names
  uint32_t tagIndexSlots;       // a power of two
  uint8_t xmlNs;  // identity of the xml prefix's namespace

  const uint8_t* End() const { return document + size; }
};

// Character classes: one table drives every scanning loop.
enum : uint16_t {
  kClassWhite = 0x01,      // space, tab, LF, CR
  kClassNameStart = 0x02,  // letters, '_', ':', and every byte of 0x80 and up
  kClassName = 0x04,       // name start plus digits, '-', '.'
  kClassTextStop = 0x08,   // ends plain character data
  kClassAttrStop = 0x10,   // ends plain attribute-value bytes
  kClassCdataStop = 0x20,  // ends plain CDATA bytes
  kClassCommentStop = 0x40,
  kClassPiStop = 0x80,
  kClassNameRun = 0x100,  // ASCII name characters other than ':'
};

struct CharClassTable {
  uint16_t of[256];
};

constexpr CharClassTable BuildCharClasses() {
  CharClassTable t{};
  // Characters XML does not allow (the zero byte among them, which also
  // ends the document) stop every loop, and so does every byte of a
  // multi-byte sequence, which the slow paths check as UTF-8.
  constexpr uint16_t kAllStops = kClassTextStop | kClassAttrStop | kClassCdataStop |
                                kClassCommentStop | kClassPiStop;
  for (int c = 0; c < 0x20; ++c) {
    if (c != '\t' && c != '\n' && c != '\r') t.of[c] = kAllStops;
  }
  for (int c = 0x80; c < 0x100; ++c) t.of[c] = kAllStops | kClassNameStart | kClassName;
  t.of[uint8_t(' ')] |= kClassWhite;
  t.of[uint8_t('\t')] |= kClassWhite | kClassAttrStop;
  t.of[uint8_t('\n')] |= kClassWhite | kClassAttrStop;
  t.of[uint8_t('\r')] |= kClassWhite | kClassAttrStop | kClassTextStop | kClassCdataStop;
  for (int c = 'a'; c <= 'z'; ++c) t.of[c] |= kClassNameStart | kClassName | kClassNameRun;
  for (int c = 'A'; c <= 'Z'; ++c) t.of[c] |= kClassNameStart | kClassName | kClassNameRun;
  for (int c = '0'; c <= '9'; ++c) t.of[c] |= kClassName | kClassNameRun;
  t.of[uint8_t('_')] |= kClassNameStart | kClassName | kClassNameRun;
  t.of[uint8_t(':')] |= kClassNameStart | kClassName;
  t.of[uint8_t('-')] |= kClassName | kClassNameRun | kClassCommentStop;
  t.of[uint8_t('.')] |= kClassName | kClassNameRun;
  t.of[uint8_t('<')] |= kClassTextStop | kClassAttrStop;
  t.of[uint8_t('&')] |= kClassTextStop | kClassAttrStop;
  t.of[uint8_t(']')] |= kClassTextStop | kClassCdataStop;
  t.of[uint8_t('"')] |= kClassAttrStop;
  t.of[uint8_t('\'')] |= kClassAttrStop;
  t.of[uint8_t('?')] |= kClassPiStop;
  return t;
}
inline constexpr CharClassTable kCharClass = BuildCharClasses();

inline uint16_t ClassOf(uint8_t c) { return kCharClass.of[c]; }

// Advances p while the byte's class has none of `stop`, four bytes a round.
// Every stop set holds the zero byte, so the padding ends the loop.
inline const uint8_t* SkipUntil(const uint8_t* p, uint16_t stop) {
  for (;;) {
    if (ClassOf(p[0]) & stop) return p;
    if (ClassOf(p[1]) & stop) return p + 1;
    if (ClassOf(p[2]) & stop) return p + 2;
    if (ClassOf(p[3]) & stop) return p + 3;
    p += 4;
  }
}

// The scans that carry most bytes, sixteen at a time where SSE2 is
// there; each gives what SkipUntil with its class gives (the
// tests hold them against each other). A load is made only where the bytes
// before it all went on, none of them the zero padding, so no load starts
// beyond the document.
#ifdef QUARTO_SSE2
inline const uint8_t* FirstMasked(const uint8_t* p, uint32_t (*stops)(__m128i)) {
  for (;; p += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (uint32_t mask = stops(x)) return p + __builtin_ctz(mask);
  }
}

// The bytes of x equal to c, as a vector: the masks of a scan are joined
// before the one movemask.
inline __m128i BytesOf(__m128i x, char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); }

// kClassAttrStop: every control byte, every byte from 0x80, < & " '. Bytes
// below 0x20 and from 0x80 up are one signed comparison.
inline uint32_t AttrStops(__m128i x) {
  const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(x, _mm_set1_epi8(0x20)), BytesOf(x, '<')),
                                     _mm_or_si128(_mm_or_si128(BytesOf(x, '&'), BytesOf(x, '"')), BytesOf(x, '\'')));
  return uint32_t(_mm_movemask_epi8(stops));
}

// kClassTextStop: control bytes but tab and LF, bytes from 0x80, < & ].
inline uint32_t TextStops(__m128i x) {
  const __m128i controls = _mm_andnot_si128(_mm_or_si128(BytesOf(x, '\t'), BytesOf(x, '\n')),
                                            _mm_cmplt_epi8(x, _mm_set1_epi8(0x20)));
  const __m128i stops = _mm_or_si128(_mm_or_si128(controls, BytesOf(x, '<')), _mm_or_si128(BytesOf(x, '&'), BytesOf(x, ']')));
  return uint32_t(_mm_movemask_epi8(stops));
}

inline const uint8_t* SkipAttrText(const uint8_t* p) { return FirstMasked(p, &AttrStops); }
inline const uint8_t* SkipText(const uint8_t* p) { return FirstMasked(p, &TextStops); }
#else
inline const uint8_t* SkipAttrText(const uint8_t* p) { return SkipUntil(p, kClassAttrStop); }
inline const uint8_t* SkipText(const uint8_t* p) { return SkipUntil(p, kClassTextStop); }
#endif

inline const uint8_t* SkipWhiteScalar(const uint8_t* p) {
  while (ClassOf(*p) & kClassWhite) ++p;
  return p;
}

// White space between tags comes in runs of a few dozen bytes, inside tags
// mostly as one space: past the first two bytes it is taken sixteen at a
// time where SSE2 is there. Such runs are mostly spaces after a line end,
// so a block is first compared with spaces alone; the other white space
// bytes are looked for only in a block that holds one. The zero padding
// is not white space, so no load starts beyond the document.
inline const uint8_t* SkipWhite(const uint8_t* p) {
  if (!(ClassOf(*p) & kClassWhite)) return p;
#ifdef QUARTO_SSE2
  if (!(ClassOf(p[1]) & kClassWhite)) return p + 1;
  for (p += 2;; p += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const uint32_t spaces = uint32_t(_mm_movemask_epi8(BytesOf(x, ' ')));
    if (spaces == 0xFFFF) continue;
    const uint8_t* first = p + __builtin_ctz(~spaces);
    if (!(ClassOf(*first) & kClassWhite)) return first;
    const __m128i other = _mm_or_si128(_mm_or_si128(BytesOf(x, '\n'), BytesOf(x, '\t')), BytesOf(x, '\r'));
    const uint32_t white = spaces | uint32_t(_mm_movemask_epi8(other));
    if (white != 0xFFFF) return p + __builtin_ctz(~white);
  }
#else
  return SkipWhiteScalar(p);
#endif
}

// Widens `n` ASCII bytes from p to UTF-16 units at out. The SSE2 form
// loads and stores whole blocks of sixteen, the first whatever n is (most
// values are shorter): it reads up to 16 bytes from p + n on (the
// document's padding covers them when p + n lies inside it) and writes up
// to 16 units from out + n on, which `out` must have room for: n + 1 +
// kWidenSlack units in all.
inline void WidenAsciiScalar(const uint8_t* p, uint32_t n, uint16_t* out) {
  for (uint32_t i = 0; i < n; ++i) out[i] = p[i];
}
constexpr uint32_t kWidenSlack = 15;  // units written beyond the n-th

#ifdef QUARTO_SSE2
inline void WidenAscii(const uint8_t* p, uint32_t n, uint16_t* out) {
  const __m128i zero = _mm_setzero_si128();
  uint32_t i = 0;
  do {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(x, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(x, zero));
    i += 16;
  } while (i < n);
}
#else
inline void WidenAscii(const uint8_t* p, uint32_t n, uint16_t* out) { WidenAsciiScalar(p, n, out); }
#endif

// Whether s.value has room for a plain value of `length` bytes widened.
inline bool ValueFits(const ReaderState& s, uint32_t length) { return length + 1 + kWidenSlack <= s.value.capacity; }

// Widens a plain value into s.value, which has room for it, zero unit
// included; the units it counts.
inline uint32_t WidenIntoValue(ReaderState& s, uint32_t offset, uint32_t length) {
  // The units taken once: block stores may alias anything, so the field
  // would be read again after them.
  uint16_t* const out = s.value.data;
  WidenAscii(s.document + offset, length, out);
  out[length] = 0;
  return length + 1;
}

// Widens a plain value into s.value, zero unit included; *units counts it.
inline int16_t WidenPlainValue(ReaderState& s, uint32_t offset, uint32_t length, uint32_t* units) {
  if (!s.value.Reserve(length + 1 + kWidenSlack)) return kXmlErrorMemory;
  *units = WidenIntoValue(s, offset, length);
  return kXmlOk;
}

// Byte comparisons of names, which are short: plain loops beat calls.
inline bool SameBytes(const void* a, const void* b, uint32_t n) {
  const uint8_t* x = static_cast<const uint8_t*>(a);
  const uint8_t* y = static_cast<const uint8_t*>(b);
  for (uint32_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

// Orders a zero-terminated name against `length` bytes as strcmp would.
inline int CompareName(const char* name, uint32_t nameLength, const uint8_t* bytes, uint32_t length) {
  const uint8_t* x = reinterpret_cast<const uint8_t*>(name);
  uint32_t n = nameLength < length ? nameLength : length;
  for (uint32_t i = 0; i < n; ++i) {
    if (x[i] != bytes[i]) return x[i] < bytes[i] ? -1 : 1;
  }
  return nameLength < length ? -1 : nameLength > length ? 1 : 0;
}

// Closes the innermost element. Always inlined: the skip's loop is at the
// compiler's inlining limits, where one more call level changes its code.
[[gnu::always_inline]] inline void CloseInnermost(ReaderState& s) {
  if (--s.depth == 0) s.rootClosed = true;
}

// CloseInnermost, giving the closed element's Level, which stays intact
// for the caller.
inline const Level* CloseElement(ReaderState& s) {
  const Level* level = &s.levels[s.depth - 1];
  CloseInnermost(s);
  return level;
}

// Scanning and decoding (scanner.cpp).
// Reads on to the next start tag, end tag or (unless skipping) character
// content. Status 0 with *event the element's Level and *isEnd; 101 for
// content; -101 after the root; or a failure.
int16_t ReadNext(ReaderState& s, bool skipping, const Level** event, bool* isEnd);
// Lists the attributes of the start tag read last again.
int16_t RebuildAttributes(ReaderState& s);
// Decodes the value of `length` bytes at `offset` into s.value, zero unit
// included; *units counts it. A plain value (kAttrPlain) is only widened.
int16_t DecodeValue(ReaderState& s, uint32_t offset, uint32_t length, bool plain, uint32_t* units);
int16_t ReadContentPiece(ReaderState& s, uint16_t* buffer, uint32_t capacity, uint32_t* count);

// The nesting-only pass (nesting_pass.cpp).
// Closes the open elements from the innermost down to the one at `depth`,
// tracking only nesting: tags, comments, CDATA sections, PIs and quoted
// attribute values are found, nothing inside them is checked. In a
// well-formed document it leaves the reader exactly where a checking skip
// would.
int16_t PassOver(ReaderState& s, uint32_t depth);

// Positions (position.cpp).
int16_t SavePosition(ReaderState& s, XmlPosition* position);
int16_t LoadPosition(ReaderState& s, const XmlPosition* position);
uint64_t NewKey(const void* salt);

}  // namespace quarto

#endif
