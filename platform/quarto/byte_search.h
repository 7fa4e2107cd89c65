#ifndef PLATFORM_QUARTO_BYTE_SEARCH_H
#define PLATFORM_QUARTO_BYTE_SEARCH_H

// Byte searches of the nesting-only pass, sixteen bytes at a time with SSE2
// on x86-64 and a byte at a time elsewhere (the 32-bit Windows build among
// them). Every search stops at a zero byte too, so that the zero padding
// after the document ends it; the padding is at least 16 bytes and a
// 16-byte load is made only where no zero byte came before it, that is no
// later than the document's end, so no load leaves the buffer. The scalar
// forms are always built: tests hold the two against each other.

#include <cstdint>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define QUARTO_SSE2 1
#endif

namespace quarto {

// The first byte from p that is `a` or zero.
inline const uint8_t* FindByteScalar(const uint8_t* p, uint8_t a) {
  while (*p != a && *p != 0) ++p;
  return p;
}

// p inside a start tag: its closing '>', the first one outside quoted
// attribute values, or the first zero byte.
inline const uint8_t* FindTagEndScalar(const uint8_t* p) {
  uint8_t quote = 0;
  for (;; ++p) {
    uint8_t c = *p;
    if (c == 0) return p;
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '>') {
      return p;
    } else if (c == '"' || c == '\'') {
      quote = c;
    }
  }
}

// p inside a start tag, g the first '>' from p: whether no single quote
// and an even number of double quotes stand in [p, g), so that g lies
// outside every value and is the tag's end FindTagEnd would give. False
// says nothing: FindTagEnd decides then.
inline bool EndsAtFirstCloseScalar(const uint8_t* p, const uint8_t* g) {
  bool inside = false;
  for (; p < g; ++p) {
    if (*p == '\'') return false;
    if (*p == '"') inside = !inside;
  }
  return !inside;
}

#ifdef QUARTO_SSE2
inline uint32_t MaskOf(__m128i block, char c) {
  return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(c))));
}

inline const uint8_t* FindByte(const uint8_t* p, uint8_t a) {
  for (;; p += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (uint32_t mask = MaskOf(x, char(a)) | MaskOf(x, 0)) return p + __builtin_ctz(mask);
  }
}

// The quote state runs on within each block's masks, so a tag costs one
// load per sixteen bytes however many values it has.
inline const uint8_t* FindTagEnd(const uint8_t* p) {
  uint32_t quote = 0;  // mask of the open quote's byte, 0 outside values
  for (;; p += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const uint32_t zero = MaskOf(x, 0), close = MaskOf(x, '>');
    const uint32_t dquote = MaskOf(x, '"'), squote = MaskOf(x, '\'');
    uint32_t done = 0;  // bits already looked at
    for (;;) {
      uint32_t events = (quote != 0 ? (quote == 1 ? dquote : squote) : close | dquote | squote) | zero;
      events &= ~done;
      if (events == 0) break;
      const uint32_t bit = uint32_t(__builtin_ctz(events));
      const uint32_t at = 1u << bit;
      if ((at & zero) || (quote == 0 && (at & close))) return p + bit;
      quote = quote != 0 ? 0 : (at & dquote) ? 1 : 2;
      done = (at << 1) - 1;
    }
  }
}
// Two searches of a block each (the '>', then the quotes before it) cost
// less than following every quote of a tag with values. p < g and g inside
// the document, so the loads end within its padding.
inline bool EndsAtFirstClose(const uint8_t* p, const uint8_t* g) {
  uint32_t parity = 0;
  for (; p < g; p += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const uint32_t live = g - p >= 16 ? 0xFFFFu : (1u << (g - p)) - 1;
    if (MaskOf(x, '\'') & live) return false;
    parity ^= uint32_t(__builtin_parity(MaskOf(x, '"') & live));
  }
  return parity == 0;
}
#else
inline const uint8_t* FindByte(const uint8_t* p, uint8_t a) { return FindByteScalar(p, a); }
inline const uint8_t* FindTagEnd(const uint8_t* p) { return FindTagEndScalar(p); }
inline bool EndsAtFirstClose(const uint8_t* p, const uint8_t* g) { return EndsAtFirstCloseScalar(p, g); }
#endif

}  // namespace quarto

#endif
