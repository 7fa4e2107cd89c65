// The nesting-only pass. The block form classifies 64 bytes at a time into
// bit masks and follows the tags through them with a few word operations,
// for as long as a block holds only start tags, end tags, values quoted
// with '"' and character data without '"': the masks are read as if every
// '"' opened or closed a value, and a block is taken only when that reading
// proves true of it (every '"' inside a start tag, the tags' '<' and '>'
// in turn, no "<!", "<?", apostrophe in a tag or zero byte) and it cannot
// close the last open element. Any other block, and the end of the
// document, goes to the construct-by-construct scan from the state the
// blocks before it left, up to the end of the block.

#include "platform/quarto/nesting_pass.h"

#include <cstring>

namespace quarto {

namespace {

// The failure for a zero or unexpected byte at p: the end of the document
// there means the input was cut off.
inline int16_t FailureAt(const uint8_t* p, const uint8_t* end) {
  return p >= end ? kXmlErrorTruncated : kXmlErrorSyntax;
}

inline int16_t Fail(const uint8_t* p, const uint8_t* end, const uint8_t** at) {
  *at = p;
  return FailureAt(p, end);
}

// p inside a construct that `terminator` (two or three bytes) ends: the
// byte after it. Null when a zero byte comes first (the document's end).
const uint8_t* PassTo(const uint8_t* p, const char* terminator) {
  const uint8_t* t = reinterpret_cast<const uint8_t*>(terminator);
  const uint32_t length = t[2] == 0 ? 2 : 3;
  for (;; ++p) {
    p = FindByte(p, t[0]);
    if (*p == 0) return nullptr;
    if (p[1] == t[1] && (length == 2 || p[2] == t[2])) return p + length;
  }
}

// Construct by construct from *at, outside every tag, while elements are
// open and the construct starts before `limit`. kXmlOk with *at and *open
// where it stopped, or the failure with *at at its byte.
int16_t PassConstructs(const uint8_t** at, uint32_t* open, const uint8_t* end, const uint8_t* limit) {
  const uint8_t* p = *at;
  uint32_t n = *open;
  while (n > 0 && p < limit) {
    p = FindByte(p, '<');
    if (*p == 0) return Fail(p, end, at);
    const uint8_t c = p[1];
    if (c == '/') {
      p = FindByte(p + 2, '>');
      if (*p == 0) return Fail(p, end, at);
      ++p;
      --n;
    } else if (c == '!' || c == '?') {
      const uint8_t* q = nullptr;
      if (c == '?') {
        q = PassTo(p + 2, "?>");
      } else if (p[2] == '-' && p[3] == '-') {
        q = PassTo(p + 4, "-->");
      } else if (std::memcmp(p + 2, "[CDATA[", 7) == 0) {
        q = PassTo(p + 9, "]]>");
      } else {
        return Fail(p + 2, end, at);
      }
      if (q == nullptr) return Fail(FindByte(p, 0), end, at);
      p = q;
    } else {
      const uint8_t* q = FindByte(p + 1, '>');
      if (*q != '>' || !EndsAtFirstClose(p + 1, q)) q = FindTagEnd(p + 1);
      if (*q == 0) return Fail(q, end, at);
      if (q[-1] != '/') ++n;
      p = q + 1;
    }
  }
  *at = p;
  *open = n;
  return kXmlOk;
}

#ifdef QUARTO_AVX2

// Where the bytes the pass looks at stand in a block of 64: bit i for the
// block's byte i, or for the byte after it.
struct BlockMasks {
  uint64_t lt;           // '<'
  uint64_t gt;           // '>'
  uint64_t dquote;       // '"'
  uint64_t slashAfter;   // '/' at byte i+1
};

QUARTO_AVX2_TARGET inline __m256i Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

QUARTO_AVX2_TARGET inline __m256i Equals(__m256i x, char c) { return _mm256_cmpeq_epi8(x, _mm256_set1_epi8(c)); }

QUARTO_AVX2_TARGET inline uint64_t Mask64(__m256i low, __m256i high) {
  return uint64_t(uint32_t(_mm256_movemask_epi8(low))) | uint64_t(uint32_t(_mm256_movemask_epi8(high))) << 32;
}

QUARTO_AVX2_TARGET inline uint64_t Mask64(__m256i low, __m256i high, char c) {
  return Mask64(Equals(low, c), Equals(high, c));
}

// The unusual bytes have low halves of their own (0x00, 0x21 '!', 0x27 '\'',
// 0x3F '?'), so a byte is one of them when the table entry at its low half
// is the byte itself; the other entries hold a byte of another low half,
// and a byte from 0x80 looks up zero, which it is not.
QUARTO_AVX2_TARGET inline __m256i Unusual(__m256i x) {
  const __m256i table = _mm256_setr_epi8(0x00, 0x21, 0, 0, 0, 0, 0, 0x27, 0, 0, 0, 0, 0, 0, 0, 0x3F,  //
                                         0x00, 0x21, 0, 0, 0, 0, 0, 0x27, 0, 0, 0, 0, 0, 0, 0, 0x3F);
  return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, x), x);
}

QUARTO_AVX2_TARGET inline bool AnyUnusual(__m256i low, __m256i high) {
  const __m256i unusual = _mm256_or_si256(Unusual(low), Unusual(high));
  return !_mm256_testz_si256(unusual, unusual);
}

inline bool Unusual(uint8_t b) { return b == 0 || b == '!' || b == '\'' || b == '?'; }

// The masks every block has, from its two halves and the 64 bytes from its
// second on.
QUARTO_AVX2_TARGET inline BlockMasks UsualMasks(__m256i low, __m256i high, __m256i low1, __m256i high1) {
  const uint64_t lt = Mask64(low, high, '<'), gt = Mask64(low, high, '>'), dquote = Mask64(low, high, '"');
  const uint64_t slashAfter = Mask64(low1, high1, '/');
  return BlockMasks{lt, gt, dquote, slashAfter};
}

// Bit i of the result: the parity of bits 0 to i of x, which a carry-less
// product with all ones gives.
QUARTO_AVX2_TARGET inline uint64_t PrefixXor(uint64_t x) {
  const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi64_si128(int64_t(x)), _mm_set1_epi8(-1), 0);
  return uint64_t(_mm_cvtsi128_si64(product));
}

QUARTO_AVX2_TARGET inline uint32_t CountOnes(uint64_t x) { return uint32_t(__builtin_popcountll(x)); }

// The state in which a block starts, left by the blocks before it.
struct Carry {
  uint64_t inValue;   // all ones inside a value quoted with '"'
  uint64_t inTag;     // 1 inside a tag
  uint64_t inEndTag;  // 1 inside an end tag
  uint64_t slash;     // 1 after a '/'
};

// A block's masks read from the state `c`, as if every '"' opened or
// closed a value, the '>' left over and every '<' marked where tags start
// and end. When they come in turn, as they must for the reading to hold,
// each tag's run of ones from its '<' to the byte before its '>' is the
// '>' less the '<'. (A '<' in a value, which well-formed documents never
// have, breaks the turns.) Adding an end tag's first bit carries through
// its run and stops at the '>' that closes it: the sum loses the end tags'
// runs (the one the block starts in included) and gains their '>'; the
// start tags' runs stay.
struct TagRuns {
  uint64_t inValue;  // bits inside values
  uint64_t gt;       // '>' outside them
  uint64_t inTag;
  uint64_t sum;
};

QUARTO_AVX2_TARGET inline TagRuns RunsOf(const BlockMasks& m, const Carry& c) {
  const uint64_t inValue = PrefixXor(m.dquote) ^ c.inValue;
  const uint64_t gt = m.gt & ~inValue;
  const uint64_t inTag = gt - m.lt - c.inTag;
  return TagRuns{inValue, gt, inTag, inTag + (m.lt & m.slashAfter) + c.inEndTag};
}

// Non-zero unless every '<' falls in a tag and no '>' does, and every '"'
// in a start tag.
inline uint64_t Misread(const BlockMasks& m, const TagRuns& t) {
  return ((m.lt | t.gt) & (t.inTag ^ m.lt)) | (m.dquote & ~(t.inTag & t.sum));
}

// Where the reading holds: the '>' of the end tags, and of the start tags
// (all the others) that no '/' comes before.
inline uint64_t EndCloses(const TagRuns& t) { return t.sum & ~t.inTag; }
// `slashes`: bit 0 for a '/' at the byte before the block, bit 1 at its
// first byte.
inline uint64_t StartOpens(const BlockMasks& m, const TagRuns& t, uint64_t slashes) {
  return (t.gt ^ EndCloses(t)) & ~(m.slashAfter << 2 | slashes);
}

inline Carry After(const BlockMasks& m, const TagRuns& t) {
  return Carry{uint64_t(int64_t(t.inValue) >> 63), t.inTag >> 63, (t.inTag & ~t.sum) >> 63, m.slashAfter >> 62 & 1};
}

// A block the masks were read for: whether they hold, and if so the state
// after it and the elements left open.
struct BlockReading {
  bool taken;
  uint32_t open;
  Carry after;
};

// A block with unusual bytes. Its byte after lies within the padding.
QUARTO_AVX2_TARGET __attribute__((noinline)) BlockReading ReadUnusual(const uint8_t* p, Carry c, uint32_t open) {
  const __m256i low = Load(p), high = Load(p + 32), low1 = Load(p + 1), high1 = Load(p + 33);
  if (Mask64(low, high, 0) != 0) return BlockReading{false, open, c};
  const BlockMasks m = UsualMasks(low, high, low1, high1);
  const uint64_t squote = Mask64(low, high, '\'');
  const uint64_t markAfter = Mask64(_mm256_or_si256(Equals(low1, '!'), Equals(low1, '?')),
                                    _mm256_or_si256(Equals(high1, '!'), Equals(high1, '?')));
  const TagRuns t = RunsOf(m, c);
  // Nor a '<' before '!' or '?', or a '\'' in a start tag outside values.
  const uint64_t misread = Misread(m, t) | (m.lt & markAfter) | (squote & t.inTag & t.sum & ~t.inValue);
  const uint32_t closed = CountOnes(EndCloses(t));
  const uint32_t opened = CountOnes(StartOpens(m, t, c.slash | uint64_t(*p == '/') << 1));
  return BlockReading{misread == 0 && closed < open, open + opened - closed, After(m, t)};
}

// Where the blocks stopped: at the first block the masks did not take,
// with the elements open before it and the state it starts in; `unusual`
// when that block is one for ReadUnusual.
struct BlockStop {
  const uint8_t* p;
  uint32_t open;
  Carry c;
  bool unusual;
};

// Follows blocks of 64 bytes from p in the state `c` for as long as the
// masks take them and the block and the byte after it lie within the
// padding. Each block's unusual bytes are looked for from its second byte
// to the byte after it, in the bytes that give the '/' after each byte, so
// a block's first byte was looked at with the block before; the first
// block's is looked at here. A function of its own that calls nothing, so
// that its state and constants stay in registers.
QUARTO_AVX2_TARGET __attribute__((noinline)) BlockStop FollowBlocks(const uint8_t* p, uint32_t open, Carry c,
                                                                         const uint8_t* end) {
  const uint8_t* const last = p + (uint64_t(end - p) + kPadding - 1) / 64 * 64;
  if (p == last || Unusual(*p)) return BlockStop{p, open, c, p != last};
  // The state in words of their own, which GCC keeps in registers where it
  // would keep a record's in memory; the '/' before the block and at its
  // first byte, of which the carry keeps the first.
  uint64_t inValue = c.inValue, inTag = c.inTag, inEndTag = c.inEndTag;
  uint64_t slashes = c.slash | uint64_t(*p == '/') << 1;
  bool unusual = false;
  for (; p != last; p += 64) {
    const __m256i low1 = Load(p + 1), high1 = Load(p + 33);
    if (AnyUnusual(low1, high1)) {
      unusual = true;
      break;
    }
    const BlockMasks m = UsualMasks(Load(p), Load(p + 32), low1, high1);
    const TagRuns t = RunsOf(m, Carry{inValue, inTag, inEndTag, 0});
    if (Misread(m, t) != 0) break;
    const uint32_t closed = CountOnes(EndCloses(t));
    if (closed >= open) break;
    open += CountOnes(StartOpens(m, t, slashes)) - closed;
    const Carry after = After(m, t);
    inValue = after.inValue;
    inTag = after.inTag;
    inEndTag = after.inEndTag;
    slashes = m.slashAfter >> 62;
  }
  return BlockStop{p, open, Carry{inValue, inTag, inEndTag, slashes & 1}, unusual};
}

// Where a construct-by-construct scan takes over from the blocks.
enum class Within : uint8_t { kText, kStartTag, kValue, kEndTag };

inline Within WithinOf(const Carry& c) {
  if (c.inTag == 0) return Within::kText;
  if (c.inEndTag != 0) return Within::kEndTag;
  return c.inValue != 0 ? Within::kValue : Within::kStartTag;
}

// From the block start *at, `within` what the blocks before it left: to the
// end of the tag it is in, if any, then construct by construct to the end
// of the block.
int16_t FollowByConstruct(const uint8_t** at, Within within, uint32_t* open, const uint8_t* end) {
  const uint8_t* p = *at;
  const uint8_t* limit = p + 64;
  if (within != Within::kText) {
    const uint8_t* q = p;
    if (within == Within::kEndTag) {
      q = FindByte(q, '>');
    } else {
      if (within == Within::kValue) {
        q = FindByte(q, '"');
        if (*q == 0) return Fail(q, end, at);
        ++q;
      }
      q = FindTagEnd(q);
    }
    if (*q == 0) return Fail(q, end, at);
    if (within == Within::kEndTag) {
      --*open;
    } else if (q[-1] != '/') {
      ++*open;
    }
    p = q + 1;
  }
  *at = p;
  return PassConstructs(at, open, end, limit);
}

#endif  // QUARTO_AVX2

}  // namespace

int16_t ScanNestingByConstruct(const uint8_t* p, uint32_t open, const uint8_t* end, const uint8_t** stop) {
  *stop = p;
  return PassConstructs(stop, &open, end, end + kPadding);
}

#ifdef QUARTO_AVX2
int16_t ScanNestingWithAvx2(const uint8_t* p, uint32_t open, const uint8_t* end, const uint8_t** stop) {
  Carry c = {};
  while (open > 0) {
    const BlockStop blocks = FollowBlocks(p, open, c, end);
    p = blocks.p;
    open = blocks.open;
    c = blocks.c;
    if (blocks.unusual) {
      const BlockReading r = ReadUnusual(p, c, open);
      if (r.taken) {
        p += 64;
        open = r.open;
        c = r.after;
        continue;
      }
    }
    if (int16_t status = FollowByConstruct(&p, WithinOf(c), &open, end)) {
      *stop = p;
      return status;
    }
    c = Carry{};
  }
  *stop = p;
  return kXmlOk;
}

#endif

int16_t PassOverWith(ReaderState& s, uint32_t depth, NestingScan scan) {
  const uint8_t* p = s.document + s.pos;
  uint32_t open = s.depth - depth + 1;  // elements still to close
  if (s.pendingEnd) {
    s.pendingEnd = false;
    --open;
  } else if (s.inContent && s.inCdata) {
    const uint8_t* q = PassTo(p, "]]>");
    if (q == nullptr) return FailureAt(FindByte(p, 0), s.End());
    p = q;
  }
  s.inContent = false;
  s.inCdata = false;
  if (open > 0) {
    if (int16_t status = scan(p, open, s.End(), &p)) return status;
  }
  s.depth = depth - 1;
  if (s.depth == 0) s.rootClosed = true;
  s.pos = uint32_t(p - s.document);
  return kXmlOk;
}

int16_t PassOver(ReaderState& s, uint32_t depth) {
#ifdef QUARTO_AVX2
  if (HasAvx2()) return PassOverWith(s, depth, &ScanNestingWithAvx2);
#endif
  return PassOverWith(s, depth, &ScanNestingByConstruct);
}

}  // namespace quarto
