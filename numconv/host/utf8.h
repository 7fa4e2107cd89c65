#ifndef NUMCONV_HOST_UTF8_H
#define NUMCONV_HOST_UTF8_H

// UTF-8 encoding of one code point, header-only so that hosts built from a
// few of these sources alone (the parity trace host) can use it too.

#include <cstdint>
#include <string>

namespace numconv {

// Appends one code point (at most U+10FFFF) as UTF-8. Surrogates are not
// refused: callers decide what a lone one becomes.
inline void AppendCodePoint(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace numconv

#endif
