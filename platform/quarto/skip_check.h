#ifndef PLATFORM_QUARTO_SKIP_CHECK_H
#define PLATFORM_QUARTO_SKIP_CHECK_H

// The checking skip of an element the caller does not read. The plain
// markup that fills a document goes by in blocks of sixteen bytes (of 32,
// where the processor has AVX2); whatever
// else comes (references, bytes from 0x80, comments, PIs, CDATA sections,
// namespace declarations, anything that may be a fault) is read by the
// stepwise reader, one construct at a time, from the very place and in the
// very state in which reading tag by tag would meet it. So the skip reports
// every fault the stepwise read reports, with the same status, and ends
// where it ends.

#include <cstdint>

#include "platform/quarto/avx2.h"
#include "platform/quarto/byte_search.h"
#include "platform/quarto/reader_state.h"

namespace quarto {

// A qualified name the fast path takes: ASCII, starting with a letter or
// '_', at most one colon and not the last byte, and followed by an ASCII
// byte.
struct SimpleName {
  uint32_t length;
  uint32_t prefixLength;  // 0 when unprefixed
};

// Letters and '_': the bytes that have both classes.
inline bool IsSimpleNameStart(uint8_t c) {
  return (ClassOf(c) & (kClassNameStart | kClassNameRun)) == (kClassNameStart | kClassNameRun);
}

// p at a name: the byte after it, with *name filled; null when the name
// is not one the fast path takes (the stepwise read decides it then).
inline const uint8_t* ScanSimpleNameScalar(const uint8_t* p, SimpleName* name) {
  if (!IsSimpleNameStart(*p)) return nullptr;
  const uint8_t* q = p;
  uint32_t colon = 0;
  for (;; ++q) {
    const uint8_t c = *q;
    if (c == ':') {
      if (colon != 0) return nullptr;
      colon = uint32_t(q - p);
    } else if (!(ClassOf(c) & kClassNameRun)) {
      break;
    }
  }
  const uint64_t length = uint64_t(q - p);
  if (*q >= 0x80 || length > kMaxNameLength || (colon != 0 && colon + 1 == length)) return nullptr;
  name->length = uint32_t(length);
  name->prefixLength = colon;
  return q;
}

// The first byte from p that is neither a space nor LF: most character
// data between tags is a line break and indentation.
inline const uint8_t* SkipIndentationScalar(const uint8_t* p) {
  while (*p == ' ' || *p == '\n') ++p;
  return p;
}

#ifdef QUARTO_SSE2
// Sixteen bytes a step; the zero padding ends it.
inline const uint8_t* SkipIndentation(const uint8_t* p) {
  for (;; p += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (const uint32_t other = ~(MaskOf(x, ' ') | MaskOf(x, '\n')) & 0xFFFF) return p + __builtin_ctz(other);
  }
}

// Bytes of names the fast path takes: letters, digits, '_', '-', '.', ':'.
inline uint32_t SimpleNameBytes(__m128i x) {
  const __m128i lower = _mm_or_si128(x, _mm_set1_epi8(0x20));
  const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                       _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
  // '-' '.' '/' the digits and ':' lie in one range; '/' is taken out again.
  const __m128i range = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(',')), _mm_cmplt_epi8(x, _mm_set1_epi8(';')));
  const __m128i any = _mm_or_si128(_mm_or_si128(letter, range), _mm_cmpeq_epi8(x, _mm_set1_epi8('_')));
  return uint32_t(_mm_movemask_epi8(any)) & ~MaskOf(x, '/');
}

// A block is loaded only after sixteen name bytes, none of them the zero
// padding, so no load starts beyond the document.
inline const uint8_t* ScanSimpleName(const uint8_t* p, SimpleName* name) {
  if (!IsSimpleNameStart(*p)) return nullptr;
  const uint8_t* q = p;
  uint32_t colon = 0;
  for (;; q += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const uint32_t stop = ~SimpleNameBytes(x) & 0xFFFF;
    const uint32_t before = stop != 0 ? (stop & (0u - stop)) - 1 : 0xFFFF;  // bits ahead of the stop
    if (const uint32_t colons = MaskOf(x, ':') & before) {
      if (colon != 0 || (colons & (colons - 1)) != 0) return nullptr;
      colon = uint32_t(q - p) + uint32_t(__builtin_ctz(colons));
    }
    if (stop != 0) {
      q += __builtin_ctz(stop);
      break;
    }
  }
  const uint64_t length = uint64_t(q - p);
  if (*q >= 0x80 || length > kMaxNameLength || (colon != 0 && colon + 1 == length)) return nullptr;
  name->length = uint32_t(length);
  name->prefixLength = colon;
  return q;
}

// Whether the n bytes at a and b are the same; both lie in the document
// with at least n bytes before its end, so the padding covers the loads.
inline bool SameName(const uint8_t* a, const uint8_t* b, uint32_t n) {
  if (n > 16) return std::memcmp(a, b, n) == 0;
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  const uint32_t wanted = (1u << n) - 1;
  return (uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & wanted) == wanted;
}
#else
inline const uint8_t* SkipIndentation(const uint8_t* p) { return SkipIndentationScalar(p); }
inline const uint8_t* ScanSimpleName(const uint8_t* p, SimpleName* name) { return ScanSimpleNameScalar(p, name); }
inline bool SameName(const uint8_t* a, const uint8_t* b, uint32_t n) { return SameBytes(a, b, n); }
#endif

// Passes over the rest of the open element at `depth` (1 for the root),
// its end tag included. *startSeen is set when a start tag came inside.
// Statuses are those of ReadNext.
int16_t SkipChecked(ReaderState& s, uint32_t depth, bool* startSeen);
#ifdef QUARTO_SSE2
// SkipChecked as it runs where SSE2 is there but AVX2 is not: start tags
// classified from blocks of sixteen bytes.
int16_t SkipCheckedInBlocks(ReaderState& s, uint32_t depth, bool* startSeen);
#endif
// SkipChecked as it is built where SSE2 is not there: every start tag
// taken token by token (with SSE2, a start tag's names and the values after
// them are classified from one block load each first). Always built: the
// tests hold the two against each other.
int16_t SkipCheckedByToken(ReaderState& s, uint32_t depth, bool* startSeen);
// The same, every construct read by the stepwise reader: the reference the
// tests and the fuzz target hold SkipChecked against.
int16_t SkipStepwise(ReaderState& s, uint32_t depth, bool* startSeen);

}  // namespace quarto

#endif
