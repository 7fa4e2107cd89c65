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
// block's byte i.
struct BlockMasks {
  uint64_t lt;      // '<'
  uint64_t gt;      // '>'
  uint64_t dquote;  // '"'
  uint64_t slash;   // '/'
  uint64_t squote;  // '\''
  uint64_t mark;    // '!' or '?'
};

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

// The bytes every block has: sets lt, gt, dquote and slash, clears squote
// and mark, and tells whether the block holds any of the unusual bytes
// ('\'', '!', '?' or a zero byte).
QUARTO_AVX2_TARGET inline bool ClassifyUsual(const uint8_t* p, BlockMasks* m) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  m->lt = Mask64(low, high, '<');
  m->gt = Mask64(low, high, '>');
  m->dquote = Mask64(low, high, '"');
  m->slash = Mask64(low, high, '/');
  m->squote = m->mark = 0;
  const __m256i unusual = _mm256_or_si256(Unusual(low), Unusual(high));
  return !_mm256_testz_si256(unusual, unusual);
}

// The unusual bytes: sets squote and mark; false when there is a zero byte.
QUARTO_AVX2_TARGET inline bool ClassifyUnusual(const uint8_t* p, BlockMasks* m) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  if (Mask64(low, high, 0) != 0) return false;
  m->squote = Mask64(low, high, '\'');
  m->mark = Mask64(_mm256_or_si256(Equals(low, '!'), Equals(low, '?')),
                   _mm256_or_si256(Equals(high, '!'), Equals(high, '?')));
  return true;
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

// A block the masks were read for: whether they hold, and if so the state
// after it and the elements left open.
struct BlockReading {
  bool taken;
  uint32_t open;
  Carry after;
};

// The masks of a block read from the state `c` with `open` elements open.
// slashAfter and markAfter: bit i for a '/', or a '!' or '?', at byte i+1;
// kUnusual when the block may hold '\'', '!' or '?'.
template <bool kUnusual>
QUARTO_AVX2_TARGET __attribute__((always_inline)) inline BlockReading Read(const BlockMasks& m,
                                                                                uint64_t slashAfter,
                                                                                uint64_t markAfter, const Carry& c,
                                                                                uint32_t open) {
  // Read as if every '"' opened or closed a value, the '>' left over and
  // every '<' mark where tags start and end; when they come in turn, as
  // they must for the reading to hold, each tag's run of ones from its '<'
  // to the byte before its '>' is the '>' less the '<'. (A '<' in a value,
  // which well-formed documents never have, breaks the turns.)
  const uint64_t inValue = PrefixXor(m.dquote) ^ c.inValue;
  const uint64_t lt = m.lt, gt = m.gt & ~inValue;
  const uint64_t inTag = gt - lt - c.inTag;
  // Adding an end tag's first bit carries through its run and stops at the
  // '>' that closes it: the sum loses the end tags' runs (the one the block
  // starts in included) and gains their '>'.
  const uint64_t sum = inTag + (lt & slashAfter) + c.inEndTag;
  const uint64_t inEndTag = inTag & ~sum;
  const uint64_t endCloses = sum & ~inTag;
  // The reading is the pass's own when every '<' and '"' falls in a tag and
  // no '>' does, no '"' in an end tag and nothing asks for the pass's other
  // paths.
  const uint64_t inside = lt | m.dquote;
  uint64_t misread = ((inside | gt) & (inTag ^ inside)) | (m.dquote & inEndTag);
  if (kUnusual) misread |= (lt & markAfter) | (m.squote & inTag & ~inEndTag & ~inValue);
  const uint32_t closed = CountOnes(endCloses);
  // The start tags' '>' (all the others, when the reading holds) but those
  // after a '/'.
  const uint32_t opened = CountOnes((gt ^ endCloses) & ~(m.slash << 1 | c.slash));
  return BlockReading{misread == 0 && closed < open, open + opened - closed,
                      Carry{uint64_t(int64_t(inValue) >> 63), inTag >> 63, inEndTag >> 63, m.slash >> 63}};
}

// A block with unusual bytes, or a '<' as its last byte, so that the byte
// after it tells what that opens.
QUARTO_AVX2_TARGET __attribute__((noinline)) BlockReading ReadUnusual(const uint8_t* p, Carry c, uint32_t open) {
  BlockMasks m;
  ClassifyUsual(p, &m);
  if (!ClassifyUnusual(p, &m)) return BlockReading{false, open, c};
  const uint64_t next = m.lt >> 63 ? p[64] : 0;
  return Read<true>(m, m.slash >> 1 | uint64_t(next == '/') << 63,
                    m.mark >> 1 | uint64_t(next == '!' || next == '?') << 63, c, open);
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
// padding. A function of its own that calls nothing, so that its state
// and constants stay in registers.
QUARTO_AVX2_TARGET __attribute__((noinline)) BlockStop FollowBlocks(const uint8_t* p, uint32_t open, Carry c,
                                                                         const uint8_t* end) {
  uint64_t inValue = c.inValue, inTag = c.inTag, inEndTag = c.inEndTag, slash = c.slash;
  bool unusual = false;
  for (uint64_t blocks = (uint64_t(end - p) + kPadding - 1) / 64; blocks > 0; --blocks, p += 64) {
    BlockMasks m;
    if (ClassifyUsual(p, &m) || (m.lt >> 63) != 0) {
      unusual = true;
      break;
    }
    const BlockReading r = Read<false>(m, m.slash >> 1, 0, Carry{inValue, inTag, inEndTag, slash}, open);
    if (!r.taken) break;
    open = r.open;
    inValue = r.after.inValue;
    inTag = r.after.inTag;
    inEndTag = r.after.inEndTag;
    slash = r.after.slash;
  }
  return BlockStop{p, open, Carry{inValue, inTag, inEndTag, slash}, unusual};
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
