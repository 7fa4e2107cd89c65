// The checking skip (skip_check.h). The fast path takes plain character
// data, end tags that match, and start tags of simple names whose
// attributes are plain, bound and distinct (where AVX2 is there, a tag
// with the bytes outside its values of one taken before is taken by that
// tag's kept shape); it keeps the open-element stack exactly as the
// stepwise read keeps it. At anything else it hands the stepwise read the
// position after the last tag it took, so that read meets the same bytes in
// the same state, and takes over again after one construct.

#include "platform/quarto/skip_check.h"

#include <cstring>

namespace quarto {

namespace {

// More attributes than this on one tag: the stepwise read takes the tag.
constexpr uint32_t kFastAttributes = 16;
// A name's slot: six bits of its head.
inline uint32_t NameSlot(uint64_t head) { return uint32_t((head * 0x9E3779B97F4A7C15ull) >> 58); }
static_assert(kSkipNameSlots == 64);

// The eight bytes of a word loaded at a name with those from `length` on
// cleared: what NameHead gives, without its branches.
struct HeadMasks {
  uint64_t of[9];
};
constexpr HeadMasks BuildHeadMasks() {
  HeadMasks m{};
  for (uint32_t n = 1; n <= 8; ++n) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    m.of[n] = ~(~uint64_t(0) >> (8 * n));
#else
    m.of[n] = ~uint64_t(0) >> (64 - 8 * n);
#endif
  }
  return m;
}
inline constexpr HeadMasks kHeadMasks = BuildHeadMasks();

inline uint64_t WordAt(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}
inline uint64_t HeadOf(uint64_t word, uint32_t length) { return word & kHeadMasks.of[length < 8 ? length : 8]; }

// Makes the slots valid for the bindings in scope now.
inline void Refresh(const ReaderState& s, SkipKnown& known, uint32_t top) {
  if (known.generation == s.bindingGeneration && known.top == top) return;
  known.generation = s.bindingGeneration;
  known.top = top;
  ++known.epoch;
  for (SkipKnown::Slot& slot : known.slot) slot.length = 0;
  for (uint32_t& length : known.nameLength) length = 0;
  for (uint32_t& length : known.elementLength) length = 0;
}

// Whether the prefix (empty: the default namespace) is bound among the
// first `top` bindings, as the stepwise read resolves it; *ns its
// namespace. The slots must be valid for `top` (Refresh).
bool LookUpPrefix(const ReaderState& s, SkipKnown& known, const uint8_t* prefix, uint32_t length,
                  uint32_t top, uint8_t* ns) {
  uint32_t i = top;
  while (i-- > 0) {
    const Binding& b = s.bindings[i];
    if (b.prefixLength == length && SameBytes(s.document + b.prefixOffset, prefix, length)) break;
  }
  if (i != UINT32_MAX) {
    *ns = s.bindings[i].ns;
  } else if (length == 0) {
    *ns = kNsNone;
  } else if (length == 3 && std::memcmp(prefix, "xml", 3) == 0) {
    *ns = s.xmlNs;
  } else {
    return false;
  }
  if (length <= 8) {
    SkipKnown::Slot& slot = known.slot[(prefix[0] + length) % kSkipPrefixSlots];
    slot = SkipKnown::Slot{HeadOf(WordAt(prefix), length), length + 1, *ns};
  }
  return true;
}

// As LookUpPrefix, from the slots first; `word` holds the eight bytes at
// the prefix.
inline bool PrefixBound(const ReaderState& s, SkipKnown& known, const uint8_t* prefix, uint64_t word,
                        uint32_t length, uint32_t top, uint8_t* ns) {
  const SkipKnown::Slot& slot = known.slot[(prefix[0] + length) % kSkipPrefixSlots];
  if (slot.length == length + 1 && slot.head == HeadOf(word, length)) {  // slots hold lengths up to 8
    *ns = slot.ns;
    return true;
  }
  return LookUpPrefix(s, known, prefix, length, top, ns);
}

// xmlns or xmlns:prefix, as the stepwise read tells a declaration.
inline bool IsDeclaration(const uint8_t* name, const SimpleName& n) {
  return (n.length == 5 || n.prefixLength == 5) && std::memcmp(name, "xmlns", 5) == 0;
}

// The attributes of one start tag, for the duplicate check.
struct SeenNames {
  uint64_t heads[kFastAttributes];
  const uint8_t* names[kFastAttributes];
  uint32_t lengths[kFastAttributes];
  uint32_t count;
  uint64_t hashed;  // one bit per name head

  void Clear() {
    count = 0;
    hashed = 0;
  }

  // Adds a name; false when it is there already or there are too many.
  // Only when its bit is set already are the names compared (a name of
  // eight bytes or fewer is its head).
  bool Add(const uint8_t* name, uint64_t head, uint32_t length, uint32_t slot) {  // slot: NameSlot(head)
    if (count == kFastAttributes) return false;
    const uint64_t bit = uint64_t(1) << slot;
    if (hashed & bit) {
      for (uint32_t i = 0; i < count; ++i) {
        if (heads[i] == head && lengths[i] == length && (length <= 8 || SameBytes(names[i] + 8, name + 8, length - 8))) {
          return false;
        }
      }
    }
    hashed |= bit;
    heads[count] = head;
    names[count] = name;
    lengths[count] = length;
    ++count;
    return true;
  }
};

// An attribute name as the stepwise read checks it, but for duplicates:
// not a declaration, its prefix bound. `word` holds its first eight bytes.
inline bool AttributeNameGood(const ReaderState& s, SkipKnown& known, const uint8_t* name, uint64_t word,
                              const SimpleName& n, uint32_t top) {
  uint8_t ns;
  if (name[0] == 'x' && IsDeclaration(name, n)) return false;
  return n.prefixLength == 0 || PrefixBound(s, known, name, word, n.prefixLength, top, &ns);
}

// ... and not there already.
inline bool TakeAttributeName(const ReaderState& s, SkipKnown& known, SeenNames& seen, const uint8_t* name,
                              const SimpleName& n, uint32_t top) {
  const uint64_t word = WordAt(name);
  const uint64_t head = HeadOf(word, n.length);
  return AttributeNameGood(s, known, name, word, n, top) && seen.Add(name, head, n.length, NameSlot(head));
}

// Opens the element of a start tag taken, unless it is empty.
inline void OpenElement(ReaderState& s, const uint8_t* p, const SimpleName& element, uint32_t top, uint8_t ns,
                        bool empty) {
  if (empty) return;
  Level& level = s.levels[s.depth++];
  level.tagOffset = uint32_t(p - s.document);
  level.nameLength = element.length;
  level.prefixLength = element.prefixLength;
  level.tagId = kTagIdUnknown;
  level.bindingTop = top;
  level.frame = 0;
  level.ns = ns;
}

// What every start tag of the fast path needs first: room for one more
// level within the limit.
inline bool RoomForLevel(ReaderState& s) { return s.depth < kMaxDepth && s.levels.Reserve(s.depth + 1); }

// p at the '<' of a start tag: takes it token by token when it is one the
// fast path takes, opening its element unless it is empty; *next is after
// its '>'.
bool TakeStartTagByToken(ReaderState& s, SkipKnown& known, SeenNames& seen, const uint8_t* p,
                         const uint8_t** next) {
  if (!RoomForLevel(s)) return false;
  SimpleName element;
  const uint8_t* q = ScanSimpleName(p + 1, &element);
  if (q == nullptr) return false;
  const uint32_t top = known.top;  // the bindings in scope, which SkipFast made the slots valid for
  seen.Clear();
  bool empty;
  for (;;) {
    const bool white = ClassOf(*q) & kClassWhite;
    q = SkipWhite(q);
    uint8_t c = *q;
    if (c == '>') {
      empty = false;
      ++q;
      break;
    }
    if (c == '/') {
      if (q[1] != '>') return false;
      empty = true;
      q += 2;
      break;
    }
    if (!white) return false;
    const uint8_t* name = q;
    SimpleName attribute;
    if ((q = ScanSimpleName(q, &attribute)) == nullptr) return false;
    if (!TakeAttributeName(s, known, seen, name, attribute, top)) return false;
    q = SkipWhite(q);
    if (*q != '=') return false;
    q = SkipWhite(q + 1);
    const uint8_t quote = *q;
    if (quote != '"' && quote != '\'') return false;
    // Tab, LF, CR and the other quote stand in a value as they are; a
    // reference, a byte from 0x80, a control byte or '<' goes stepwise.
    for (++q;; ++q) {
      q = SkipAttrText(q);
      c = *q;
      if (c == quote) break;
      if (c != '"' && c != '\'' && c != '\t' && c != '\n' && c != '\r') return false;
    }
    ++q;
  }
  uint8_t ns;
  if (!PrefixBound(s, known, p + 1, WordAt(p + 1), element.prefixLength, top, &ns)) return false;
  OpenElement(s, p, element, top, ns, empty);
  *next = q;
  return true;
}

#ifdef QUARTO_SSE2
// A name that ends within the block at q: its length (bits before the first
// clear one of nameBytes) and prefix, as the fast path takes it; false for
// anything else. The first byte is checked by the caller.
inline bool NameInBlock(uint32_t nameBytes, uint32_t colons, uint32_t* length, uint32_t* prefixLength) {
  const uint32_t end = ~nameBytes & (nameBytes + 1);  // the bit of the byte after the name; bit 16 past the block
  colons &= end - 1;
  if (end > 0xFFFF || (colons & (colons - 1)) != 0 || (colons & (end >> 1)) != 0) return false;
  *length = uint32_t(__builtin_ctz(end));
  *prefixLength = colons != 0 ? uint32_t(__builtin_ctz(colons)) : 0;
  return true;
}

enum NameTaking { kNameTaken, kNameByToken, kNameFault };

// The element name of the start tag at p, from the block `first` loaded at
// p + 1: a name kept as good when its head and length match (nameEnd is
// where the block's first space, '>' or '/' stands), else checked and kept.
inline NameTaking TakeElementName(ReaderState& s, SkipKnown& known, const uint8_t* p, uint32_t top, __m128i first,
                                  uint64_t elementWord, uint32_t nameEnd, uint64_t elementHead,
                                  SimpleName* element, uint8_t* ns) {
  const uint32_t elementSlot = NameSlot(elementHead);
  if (nameEnd != 0 && known.elementLength[elementSlot] == nameEnd && known.elementBytes[elementSlot] == elementHead) {
    element->length = nameEnd;
    element->prefixLength = known.elementPrefix[elementSlot];
    *ns = known.elementNs[elementSlot];
    return kNameTaken;
  }
  if (!IsSimpleNameStart(p[1]) ||
      (!NameInBlock(SimpleNameBytes(first), MaskOf(first, ':'), &element->length, &element->prefixLength) &&
       ScanSimpleName(p + 1, element) == nullptr)) {
    return kNameByToken;
  }
  if (!PrefixBound(s, known, p + 1, elementWord, element->prefixLength, top, ns)) return kNameFault;
  if (element->length == nameEnd && nameEnd <= 8) {
    known.elementBytes[elementSlot] = elementHead;
    known.elementLength[elementSlot] = nameEnd;
    known.elementPrefix[elementSlot] = element->prefixLength;
    known.elementNs[elementSlot] = *ns;
  }
  return kNameTaken;
}

// q at the byte after an element name or a value: whether '>' or "/>"
// ends the tag there; then q is moved past it and *empty tells which.
inline bool TakeTagClose(const uint8_t** q, bool* empty) {
  const uint8_t* at = *q;
  if (at[0] == '>') {
    *empty = false;
    *q = at + 1;
    return true;
  }
  if (at[0] == '/' && at[1] == '>') {
    *empty = true;
    *q = at + 2;
    return true;
  }
  return false;
}

// As TakeStartTagByToken, for the form nearly every tag has: names shorter
// than sixteen bytes, one space before each attribute, '=' right between
// name and value, values quoted with '"'. One load at each name classifies
// the name, the '="' after it and the start of the value at once. Anything
// else is left to TakeStartTagByToken. Every load starts at a byte that is
// not the zero padding, or after sixteen that are not.
bool TakeStartTagInBlocks(ReaderState& s, SkipKnown& known, SeenNames& seen, const uint8_t* p,
                         const uint8_t** next) {
  if (!RoomForLevel(s)) return false;
  const uint32_t top = known.top;  // the bindings in scope, which SkipFast made the slots valid for
  // An element name kept as good: the bytes before the first space, '>' or
  // '/' of the block.
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  const uint64_t elementWord = WordAt(p + 1);
  const uint32_t nameEnd =
      uint32_t(__builtin_ctz(MaskOf(first, ' ') | MaskOf(first, '>') | MaskOf(first, '/') | 0x10000));
  const uint64_t elementHead = HeadOf(elementWord, nameEnd);
  SimpleName element;
  uint8_t ns;
  switch (TakeElementName(s, known, p, top, first, elementWord, nameEnd, elementHead, &element, &ns)) {
    case kNameTaken: break;
    case kNameByToken: return TakeStartTagByToken(s, known, seen, p, next);
    case kNameFault: return false;
  }
  seen.Clear();
  const uint8_t* q = p + 1 + element.length;
  bool empty;
  for (;;) {
    if (TakeTagClose(&q, &empty)) break;
    if (*q != ' ') return TakeStartTagByToken(s, known, seen, p, next);
    const uint8_t* name = ++q;
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const uint64_t word = WordAt(q);
    // A name kept as good: the bytes before the first '=' of the block.
    const uint32_t equals = uint32_t(__builtin_ctz(MaskOf(x, '=') | 0x10000));
    const uint64_t head = HeadOf(word, equals);
    const uint32_t slot = NameSlot(head);
    uint32_t length = equals;
    if (equals == 0 || known.nameLength[slot] != equals || known.nameBytes[slot] != head || q[equals + 1] != '"') {
      SimpleName attribute;
      if (!IsSimpleNameStart(*q) ||
          (!NameInBlock(SimpleNameBytes(x), MaskOf(x, ':'), &attribute.length, &attribute.prefixLength) &&
           ScanSimpleName(q, &attribute) == nullptr) ||
          q[attribute.length] != '=' || q[attribute.length + 1] != '"') {
        return TakeStartTagByToken(s, known, seen, p, next);
      }
      if (!AttributeNameGood(s, known, name, word, attribute, top)) return false;
      // The first '=' is right after the name, so the head and slot stand,
      // eight bytes of them when the name is longer than `equals` tells.
      length = attribute.length;
      if (length <= 8) {
        known.nameBytes[slot] = head;
        known.nameLength[slot] = length;
      }
    }
    if (!seen.Add(name, head, length, slot)) return false;
    // The value's first bytes are in the block already when the name is short.
    const uint32_t valueStart = length + 2;
    const uint32_t stops = valueStart < 16 ? AttrStops(x) >> valueStart : 0;
    q = stops != 0 ? q + valueStart + __builtin_ctz(stops)
                   : FirstMasked(q + (valueStart < 16 ? 16 : valueStart), &AttrStops);
    if (*q != '"') return TakeStartTagByToken(s, known, seen, p, next);
    ++q;
  }
  OpenElement(s, p, element, top, ns, empty);
  *next = q;
  return true;
}
#endif

#ifdef QUARTO_AVX2
// Thirty-two bytes from an attribute's name classified at once: where '='
// and '"' stand, and what but '"' ends a value quoted with '"'
// (AttrStops).
struct Window {
  uint32_t equals;
  uint32_t quotes;
  uint32_t otherStops;
};

// HeadOf for lengths below 32, without the table.
QUARTO_AVX2_TARGET inline uint64_t ShortHeadOf(uint64_t word, uint32_t length) { return _bzhi_u64(word, length * 8); }

// A byte in every lane, written so that GCC broadcasts it from memory in
// one instruction rather than building it in three where it is not kept
// in a register.
QUARTO_AVX2_TARGET inline __m256i Splat32(char c) { return _mm256_broadcastb_epi8(_mm_cvtsi32_si128(c)); }

QUARTO_AVX2_TARGET inline uint32_t MaskOf16(__m128i x, char c) {
  return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_broadcastb_epi8(_mm_cvtsi32_si128(c)))));
}

QUARTO_AVX2_TARGET inline uint32_t MaskOf32(__m256i x, char c) {
  return uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, Splat32(c))));
}

// What but '"' ends a value quoted with '"' (AttrStops): bytes below 0x20
// and from 0x80 up, < & '. The constants are given, each caller holding
// them where it can.
QUARTO_AVX2_TARGET inline __m256i OtherValueStops(__m256i x, __m256i space, __m256i less, __m256i amp, __m256i apos) {
  return _mm256_or_si256(_mm256_cmpgt_epi8(space, x),
                         _mm256_or_si256(_mm256_cmpeq_epi8(x, less),
                                         _mm256_or_si256(_mm256_cmpeq_epi8(x, amp), _mm256_cmpeq_epi8(x, apos))));
}

// name lies in the document at least sixteen bytes before its end, so the
// padding covers the load.
QUARTO_AVX2_TARGET inline Window Classify(const uint8_t* name) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(name));
  const __m256i stops = OtherValueStops(x, Splat32(0x20), Splat32('<'), Splat32('&'), Splat32('\''));
  return Window{MaskOf32(x, '='), MaskOf32(x, '"'), uint32_t(_mm256_movemask_epi8(stops))};
}

// The attribute names of one start tag for the windows form's duplicate
// check: one bit for each name's slot. Names in different slots are
// distinct; two in one slot (the same name, or rarely two names that share
// it) leave the tag to the token-by-token form, which compares the names.
struct SeenSlots {
  uint64_t bits = 0;

  // False when the slot is taken already.
  bool Add(uint32_t slot) {
    const uint64_t bit = uint64_t(1) << slot;
    if (bits & bit) return false;
    bits |= bit;
    return true;
  }
};

// The set a start tag's shapes are kept in: by the eight bytes after its '<'.
inline uint32_t ShapeSetOf(const uint8_t* p) { return NameSlot(WordAt(p + 1)); }
static_assert(kSkipShapeSets == kSkipNameSlots);

// The bytes a value is read for, made once a run. Their values are hidden
// from the compiler, which would otherwise build each constant anew in every
// loop that uses it (GCC does: two or three instructions a use).
struct ValueBytes {
  __m256i quote, space, less, amp, apos;
};
QUARTO_AVX2_TARGET inline __m256i Opaque(__m256i x) {
  asm("" : "+x"(x));
  return x;
}
QUARTO_AVX2_TARGET inline ValueBytes MakeValueBytes() {
  return ValueBytes{Opaque(_mm256_set1_epi8('"')), Opaque(_mm256_set1_epi8(0x20)), Opaque(_mm256_set1_epi8('<')),
                    Opaque(_mm256_set1_epi8('&')), Opaque(_mm256_set1_epi8('\''))};
}
// What ends a value quoted with '"' (AttrStops): where a value must end at
// its closing quote, a gap that starts with it follows, and the comparison
// of that gap fails at any other byte.
QUARTO_AVX2_TARGET inline uint32_t ValueEnds(const ValueBytes& b, __m256i x) {
  const __m256i ends = _mm256_or_si256(_mm256_cmpeq_epi8(x, b.quote), OtherValueStops(x, b.space, b.less, b.amp, b.apos));
  return uint32_t(_mm256_movemask_epi8(ends));
}

// Whether a gap kept with `length` bytes is at the start of x.
QUARTO_AVX2_TARGET inline bool SameGap(__m256i x, const uint8_t* gap, uint32_t length) {
  const __m256i kept = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(gap));
  return _bzhi_u32(~uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, kept))), length) == 0;
}

// The shape of `set` kept under the bindings in scope (`epoch`) whose bytes
// the start tag at p has outside its values, values of plain ASCII that
// nothing but their closing quote ends; then *end is after its '>'. The
// set's first way is tried first; where the tag leaves it at a gap the two
// ways have alike up to there, the other goes on from that gap, so no
// window is read twice. The padding covers a window that starts before
// `limit`; a tag that reaches past it is left to the other forms.
QUARTO_AVX2_TARGET inline const SkipShape* FindShape(const ValueBytes& b, SkipShapeSet& set, uint64_t epoch,
                                                      const uint8_t* p, const uint8_t* limit, const uint8_t** end) {
  uint32_t w = set.first;
  bool switched = set.way[w].epoch != epoch;
  if (switched && set.way[w ^= 1].epoch != epoch) return nullptr;
  const SkipShape* shape = &set.way[w];
  // Each gap by its bytes and its length, side by side.
  const uint8_t* gap = shape->gap[0];
  const uint8_t* length = shape->gapLength;
  const uint8_t* last = length + shape->gapCount - 1;
  const uint8_t* q = p;
  for (;; gap += kSkipShapeGapBytes, ++length) {
    if (q >= limit) return nullptr;
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    if (!SameGap(x, gap, *length)) {
      const uint32_t i = uint32_t(length - shape->gapLength);
      if (switched || i > set.shared || set.way[w ^ 1].epoch != epoch) return nullptr;
      switched = true;
      shape = &set.way[w ^= 1];
      gap = shape->gap[i];
      length = shape->gapLength + i;
      last = shape->gapLength + shape->gapCount - 1;
      if (!SameGap(x, gap, *length)) return nullptr;
    }
    if (length == last) {
      *end = q + *length;
      set.first = set.last;
      set.last = w;
      return shape;
    }
    // The value, from q + *length to what ends it, in this window or a later one.
    const uint8_t* value = q + *length;
    uint64_t ends = uint64_t(ValueEnds(b, x)) >> *length;
    while (ends == 0) {
      value = q += kSkipShapeGapBytes;
      if (q >= limit) return nullptr;
      ends = ValueEnds(b, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)));
    }
    q = value + _tzcnt_u64(ends);
  }
}

// Opens the element of a start tag taken by its shape: the level is
// written either way (RoomForLevel made room for it) and kept unless the
// element is empty, which is no branch to mispredict.
inline void OpenShapedElement(ReaderState& s, const uint8_t* p, const SkipShape& shape) {
  Level& level = s.levels[s.depth];
  level = shape.level;
  level.tagOffset = uint32_t(p - s.document);
  s.depth += 1u - shape.empty;
}

// Takes the start tag at p when a shape kept under the bindings in scope
// has its bytes outside the values.
QUARTO_AVX2_TARGET inline bool TakeShapedStartTag(ReaderState& s, SkipKnown& known, const ValueBytes& b,
                                                  const uint8_t* p, const uint8_t** next) {
  const SkipShape* shape = FindShape(b, known.shapes[ShapeSetOf(p)], known.epoch, p, s.End() - 16, next);
  if (shape == nullptr) return false;
  OpenShapedElement(s, p, *shape);
  return true;
}

// Keeps the shape of the start tag from p to end, just taken with values
// quoted by '"' only, in place of the way of its set not taken last; a tag
// with more attributes than a shape holds or a gap longer than a window is
// not kept.
void KeepShape(SkipKnown& known, const uint8_t* p, const uint8_t* end, const SimpleName& element, uint8_t ns,
               bool empty) {
  SkipShapeSet& set = known.shapes[ShapeSetOf(p)];
  const uint32_t kept = set.last ^ 1;
  SkipShape& shape = set.way[kept];
  shape.epoch = 0;
  const uint8_t* from = p;
  uint32_t count = 0;
  for (;; ++count) {
    const uint8_t* search = count == 0 ? from : from + 1;  // past the closing quote the gap starts with
    const void* open = std::memchr(search, '"', size_t(end - search));
    const uint8_t* gapEnd = open == nullptr ? end : static_cast<const uint8_t*>(open) + 1;
    if (count == kSkipShapeGaps || gapEnd - from > kSkipShapeGapBytes) return;
    std::memcpy(shape.gap[count], from, size_t(gapEnd - from));
    shape.gapLength[count] = uint8_t(gapEnd - from);
    if (open == nullptr) break;
    from = static_cast<const uint8_t*>(std::memchr(gapEnd, '"', size_t(end - gapEnd)));
  }
  shape.gapCount = uint8_t(count + 1);
  const SkipShape& other = set.way[set.last];
  uint32_t shared = 0;
  if (other.epoch == known.epoch) {
    while (shared < shape.gapCount && shared < other.gapCount && other.gapLength[shared] == shape.gapLength[shared] &&
           std::memcmp(other.gap[shared], shape.gap[shared], shape.gapLength[shared]) == 0) {
      ++shared;
    }
  }
  set.shared = shared;
  shape.level = Level{0, element.length, element.prefixLength, kTagIdUnknown, known.top, 0, ns};
  shape.empty = empty;
  shape.epoch = known.epoch;
  set.first = set.last;
  set.last = kept;
}

// As TakeStartTagInBlocks, each attribute taken from a window of
// thirty-two bytes at its name. Windows at every name, not one for as many
// attributes as it holds: telling whether the last window serves the next
// name too is a branch mispredicted more often than the load it saves, and
// a window at the name makes every place in it a constant offset. A known
// name's value is taken as what lies between the window's first two '"',
// then checked, so that where the next attribute starts does not wait for
// the checks. Near the end of the document the tag is left to
// TakeStartTagInBlocks.
[[gnu::always_inline]] QUARTO_AVX2_TARGET inline bool TakeStartTagInWindows(ReaderState& s, SkipKnown& known,
                                                                            SeenNames& seen, const uint8_t* p,
                                                                            const uint8_t** next) {
  if (!RoomForLevel(s)) return false;
  const uint32_t top = known.top;  // the bindings in scope, which SkipFast made the slots valid for
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  const uint64_t elementWord = WordAt(p + 1);
  const uint32_t nameEnd =
      uint32_t(__builtin_ctz(MaskOf16(first, ' ') | MaskOf16(first, '>') | MaskOf16(first, '/') | 0x10000));
  const uint64_t elementHead = ShortHeadOf(elementWord, nameEnd);
  SimpleName element;
  uint8_t ns;
  switch (TakeElementName(s, known, p, top, first, elementWord, nameEnd, elementHead, &element, &ns)) {
    case kNameTaken: break;
    case kNameByToken: return TakeStartTagByToken(s, known, seen, p, next);
    case kNameFault: return false;
  }
  SeenSlots slots;
  const uint8_t* q = p + 1 + element.length;
  bool empty;
  for (;;) {
    if (TakeTagClose(&q, &empty)) break;
    if (*q != ' ') return TakeStartTagByToken(s, known, seen, p, next);
    const uint8_t* name = ++q;
    if (s.End() - name < 16) return TakeStartTagInBlocks(s, known, seen, p, next);
    const Window window = Classify(name);
    const uint64_t word = WordAt(name);
    // A name kept as good: the bytes before the first '=' of the window.
    const uint32_t equals = _tzcnt_u32(window.equals | 0x80000000u);
    const uint64_t head = ShortHeadOf(word, equals);
    const uint32_t slot = NameSlot(head);
    const bool nameKnown = equals != 0 && known.nameLength[slot] == equals && known.nameBytes[slot] == head;
    // The name has no '"', so its '="' is there when the first '"' comes
    // right after the '='; the value is good when nothing else that may end
    // it lies between that '"' and the next.
    const uint32_t open = _tzcnt_u32(window.quotes);
    const uint32_t close = _tzcnt_u32(_blsr_u32(window.quotes));
    if (nameKnown && open == equals + 1 && close < 32 && _bzhi_u32(window.otherStops, close) >> open == 0) {
      if (!slots.Add(slot)) return TakeStartTagByToken(s, known, seen, p, next);
      q = name + close + 1;
      continue;
    }
    uint32_t length = equals;
    if (!nameKnown || name[equals + 1] != '"') {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(name));
      SimpleName attribute;
      if (!IsSimpleNameStart(*name) ||
          (!NameInBlock(SimpleNameBytes(x), MaskOf(x, ':'), &attribute.length, &attribute.prefixLength) &&
           ScanSimpleName(name, &attribute) == nullptr) ||
          name[attribute.length] != '=' || name[attribute.length + 1] != '"') {
        return TakeStartTagByToken(s, known, seen, p, next);
      }
      if (!AttributeNameGood(s, known, name, word, attribute, top)) return false;
      // The first '=' is right after the name, so the head and slot stand,
      // eight bytes of them when the name is longer than `equals` tells.
      length = attribute.length;
      if (length <= 8) {
        known.nameBytes[slot] = head;
        known.nameLength[slot] = length;
      }
    }
    if (!slots.Add(slot)) return TakeStartTagByToken(s, known, seen, p, next);
    const uint32_t valueStart = length + 2;  // from the name
    const uint32_t stops = valueStart < 32 ? (window.otherStops | window.quotes) >> valueStart : 0;
    q = stops != 0 ? name + valueStart + _tzcnt_u32(stops)
                   : FirstMasked(name + (valueStart < 32 ? 32 : valueStart), &AttrStops);
    if (*q != '"') return TakeStartTagByToken(s, known, seen, p, next);
    ++q;
  }
  OpenElement(s, p, element, top, ns, empty);
  KeepShape(known, p, q, element, ns, empty);
  *next = q;
  return true;
}
#endif

// p at the '<' of an end tag: takes it when it closes the innermost
// element; *next is after its '>'.
inline bool TakeEndTag(ReaderState& s, const uint8_t* p, const uint8_t** next) {
  const Level& open = s.levels[s.depth - 1];
  const uint8_t* q = p + 2;
  if (uint64_t(s.End() - q) < open.nameLength ||
      !SameName(q, s.document + open.tagOffset + 1, open.nameLength)) {
    return false;
  }
  // A longer name goes on with a name byte, which is not white space or '>'.
  q = SkipWhite(q + open.nameLength);
  if (*q != '>') return false;
  CloseInnermost(s);
  *next = q + 1;
  return true;
}

// Where a run of the fast path stands.
struct Run {
  const uint8_t* p;  // after the last construct taken
  uint32_t lowest;   // the lowest depth since the run began
  bool started;      // a start tag has been taken
  bool closed;       // the element skipped has been closed
};

using TakeStartTag = bool (*)(ReaderState&, SkipKnown&, SeenNames&, const uint8_t*, const uint8_t**);
using PassIndentation = const uint8_t* (*)(const ReaderState&, const uint8_t*);
using TakeRun = void (*)(ReaderState&, SkipKnown&, uint32_t, Run&);

inline const uint8_t* PassIndentationInBlocks(const ReaderState&, const uint8_t* p) { return SkipIndentation(p); }
inline void NoRun(ReaderState&, SkipKnown&, uint32_t, Run&) {}

// The depth is one less after an end tag was taken: the element skipped is
// closed, or the bindings in scope may be those of an element open before
// the run began.
inline void Closed(ReaderState& s, SkipKnown& known, uint32_t depth, Run& run) {
  if (s.depth < depth) {
    run.closed = true;
  } else if (s.depth < run.lowest) {
    run.lowest = s.depth;
    Refresh(s, known, s.levels[run.lowest - 1].bindingTop);
  }
}

// Takes the end tag at q when it closes the innermost element; false when
// it does not, or when it closed the element skipped.
inline bool TakeRunEndTag(ReaderState& s, SkipKnown& known, uint32_t depth, Run& run, const uint8_t* q) {
  const uint8_t* next;
  if (!TakeEndTag(s, q, &next)) return false;
  run.p = next;
  Closed(s, known, depth, run);
  return !run.closed;
}

#ifdef QUARTO_AVX2
// Thirty-two bytes a step while the padding covers the load, sixteen after.
QUARTO_AVX2_TARGET inline const uint8_t* PassIndentationInWindows(const ReaderState& s, const uint8_t* p) {
  const __m256i space = _mm256_set1_epi8(' '), lf = _mm256_set1_epi8('\n');
  for (; s.End() - p >= 16; p += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const uint32_t indentation = uint32_t(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(x, space), _mm256_cmpeq_epi8(x, lf))));
    if (indentation != 0xFFFFFFFF) return p + _tzcnt_u32(~indentation);
  }
  return SkipIndentation(p);
}

// What nearly all of a long skip is: indentation, end tags that close the
// innermost element and start tags of kept shapes. A function of its own,
// so that its few values stay in registers; it stops before anything
// else, which SkipFast takes.
[[gnu::noinline]] QUARTO_AVX2_TARGET void TakeShapedRun(ReaderState& s, SkipKnown& known, uint32_t depth,
                                                        Run& run) {
  const ValueBytes b = MakeValueBytes();
  Run r = run;
  for (;;) {
    const uint8_t* q = PassIndentationInWindows(s, r.p);
    if (*q != '<') break;
    if (q[1] == '/') {
      if (!TakeRunEndTag(s, known, depth, r, q)) break;
      continue;
    }
    const uint8_t* next;
    if (!RoomForLevel(s) || !TakeShapedStartTag(s, known, b, q, &next)) break;
    r.started = true;
    r.p = next;
  }
  run = r;
}
#endif

// Takes constructs from s.pos for as long as the fast path can. True when
// the element at `depth` has been closed; false when the construct at
// s.pos is for the stepwise read. The fast path takes no declaration, so
// the bindings in scope change only where an end tag closes an element
// open before it began.
[[gnu::always_inline]] inline bool SkipFast(ReaderState& s, uint32_t depth, SkipKnown& known, bool* startSeen,
                                            TakeStartTag takeStartTag, PassIndentation passIndentation,
                                            TakeRun takeRun) {
  SeenNames seen;  // here, not in each tag function, so that they inline into the loop
  Run run{s.document + s.pos, s.depth, false, false};
  Refresh(s, known, s.levels[run.lowest - 1].bindingTop);
  for (;;) {
    takeRun(s, known, depth, run);
    if (run.closed) break;
    const uint8_t* q = passIndentation(s, run.p);
    while (*q != '<') {
      q = SkipText(q);
      const uint8_t c = *q;
      if (c == '<') break;
      if (c != '\r' && !(c == ']' && !(q[1] == ']' && q[2] == '>'))) goto stop;
      ++q;
    }
    if (q[1] == '/') {
      if (!TakeRunEndTag(s, known, depth, run, q)) break;
      continue;
    }
    const uint8_t* next;
    if (!takeStartTag(s, known, seen, q, &next)) break;
    run.started = true;
    run.p = next;
  }
stop:
  s.pos = uint32_t(run.p - s.document);
  if (run.started) *startSeen = true;
  return run.closed;
}

// One construct by the stepwise read: character data and the tag after it.
int16_t Step(ReaderState& s, bool* startSeen) {
  const Level* event;
  bool isEnd;
  if (int16_t status = ReadNext(s, true, &event, &isEnd)) return status;
  if (!isEnd) *startSeen = true;
  return kXmlOk;
}

// Always inlined, so that it takes on the instruction set of the function
// it is built into and the start tag function can be inlined into it.
[[gnu::always_inline]] inline int16_t Skip(ReaderState& s, uint32_t depth, bool* startSeen, TakeStartTag takeStartTag,
                                           PassIndentation passIndentation = &PassIndentationInBlocks,
                                           TakeRun takeRun = &NoRun) {
  while (s.depth >= depth) {
    if (s.pendingEnd) {  // an empty element's end: closing it is all the stepwise read does
      s.pendingEnd = false;
      CloseInnermost(s);
      continue;
    }
    if (!s.inContent && SkipFast(s, depth, s.skipKnown, startSeen, takeStartTag, passIndentation, takeRun)) break;
    if (int16_t status = Step(s, startSeen)) return status;
  }
  return kXmlOk;
}

#ifdef QUARTO_AVX2
QUARTO_AVX2_TARGET int16_t SkipInWindows(ReaderState& s, uint32_t depth, bool* startSeen) {
  return Skip(s, depth, startSeen, &TakeStartTagInWindows, &PassIndentationInWindows, &TakeShapedRun);
}
#endif

// The skip as a conversion mostly asks for it, taken before the skip loop
// is set up: the rest of a small element, that is an empty child's pending
// end, indentation and the element's own end tag. True when that closed
// the element; anything else is left as it was for the loop, which takes
// these the same way.
inline bool CloseShortly(ReaderState& s, uint32_t depth) {
  if (s.pendingEnd) {
    s.pendingEnd = false;
    CloseInnermost(s);
  }
  if (s.depth < depth) return true;
  if (s.inContent) return false;
  const uint8_t* q = SkipIndentation(s.document + s.pos);
  const uint8_t* next;
  if (q[0] != '<' || q[1] != '/' || !TakeEndTag(s, q, &next)) return false;
  s.pos = uint32_t(next - s.document);
  return s.depth < depth;
}

}  // namespace

int16_t SkipChecked(ReaderState& s, uint32_t depth, bool* startSeen) {
  if (CloseShortly(s, depth)) return kXmlOk;
#ifdef QUARTO_AVX2
  if (HasAvx2()) return SkipInWindows(s, depth, startSeen);
#endif
#ifdef QUARTO_SSE2
  return Skip(s, depth, startSeen, &TakeStartTagInBlocks);
#else
  return Skip(s, depth, startSeen, &TakeStartTagByToken);
#endif
}

#ifdef QUARTO_SSE2
int16_t SkipCheckedInBlocks(ReaderState& s, uint32_t depth, bool* startSeen) {
  if (CloseShortly(s, depth)) return kXmlOk;
  return Skip(s, depth, startSeen, &TakeStartTagInBlocks);
}
#endif

int16_t SkipCheckedByToken(ReaderState& s, uint32_t depth, bool* startSeen) {
  if (CloseShortly(s, depth)) return kXmlOk;
  return Skip(s, depth, startSeen, &TakeStartTagByToken);
}

int16_t SkipStepwise(ReaderState& s, uint32_t depth, bool* startSeen) {
  while (s.depth >= depth) {
    if (int16_t status = Step(s, startSeen)) return status;
  }
  return kXmlOk;
}

}  // namespace quarto
