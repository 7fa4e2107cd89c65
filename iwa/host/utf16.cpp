/*
 * Converts UTF-8 to UTF-16 in one forward pass. WriteUtf16 takes runs of ASCII eight bytes at a
 * time, single ASCII bytes one by one, and leaves the rest to NextCodePoint, which moves the
 * shared index on. AppendUtf16 does the same at the end of a vector.
 */
#include "iwa/host/utf16.h"

#include <cstring>

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// The code point starting at text[*i]; *i moves past it.
uint32_t NextCodePoint(std::string_view text, size_t* i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(*i);
  ++*i;
  if (lead < 0x80) return lead;
  unsigned extra;
  uint32_t cp;
  uint32_t least;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, least = 0x10000;
  } else {
    return kReplacement;
  }
  for (unsigned k = 0; k < extra; ++k) {
    // The offending byte is not consumed, so it starts the next code point: E2 41 gives U+FFFD and
    // then 'A'.
    if (*i >= text.size() || (byte(*i) & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (byte(*i) & 0x3F);
    ++*i;
  }
  // Refuses overlong forms, surrogates and values past U+10FFFF. C0 80 decodes to 0, below the
  // least of 0x80 for two bytes, and gives U+FFFD.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return kReplacement;
  return cp;
}

bool IsAscii8(const char* p) {
  uint64_t word;
  // Copied because p may have any alignment.
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080u) == 0;
}

}  // namespace

uint16_t* WriteUtf16(std::string_view text, uint16_t* to) {
  size_t i = 0;
  while (i < text.size()) {
    // Plain ASCII, eight bytes at a time.
    while (text.size() - i >= 8 && IsAscii8(text.data() + i)) {
      for (size_t k = 0; k < 8; ++k) to[k] = static_cast<uint8_t>(text[i + k]);
      to += 8;
      i += 8;
    }
    if (i == text.size()) break;
    const uint8_t b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      *to++ = b;
      ++i;
      continue;
    }
    const uint32_t cp = NextCodePoint(text, &i);
    // Code points from 0x10000 up take a surrogate pair: U+1F600 leaves 0xF600, which gives D83D
    // and DE00.
    if (cp < 0x10000) {
      *to++ = static_cast<uint16_t>(cp);
    } else {
      *to++ = static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10));
      *to++ = static_cast<uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return to;
}

void AppendUtf16(std::vector<uint16_t>& out, std::string_view text) {
  const size_t base = out.size();
  // Grows to the upper bound first, then cuts back to the units written. The data pointer is taken
  // after this growth, which may move the buffer.
  out.resize(base + text.size());
  out.resize(static_cast<size_t>(WriteUtf16(text, out.data() + base) - out.data()));
}
