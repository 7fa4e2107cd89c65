/*
 * Checks UTF-8 strictly and builds displayable text on that check. Utf8SequenceLength decides what
 * is well formed, AppendUtf8Sequence copies or replaces one sequence, and AppendValidUtf8 repeats
 * this over a whole text. PrintableText runs that pass first and then escapes control characters
 * in the result.
 */
#include "numconv/host/shown_text.h"

namespace numconv {

namespace {

constexpr const char kReplacement[] = "\xEF\xBF\xBD";

}  // namespace

// `i` must be less than s.size(), because the first byte is read before any length check.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = byte(0);
  if (c < 0x80) return 1;
  size_t n;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    // E0 9F BF would encode U+07FF, which fits in two bytes, so the second byte must be at least
    // A0. ED A0 80 would be the surrogate U+D800, hence the upper bound of 9F.
    if (c == 0xE0) low = 0xA0;   // overlong
    if (c == 0xED) high = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  // Must precede the reads of later bytes, which a sequence cut short does not have.
  if (i + n > s.size()) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t k = 2; k < n; ++k)
    if ((byte(k) & 0xC0) != 0x80) return 0;
  return n;
}

size_t AppendUtf8Sequence(std::string& out, std::string_view text, size_t i) {
  const size_t n = Utf8SequenceLength(text, i);
  if (n == 0) {
    out += kReplacement;
    // Only one byte is consumed, so the scan resumes at the very next one: E2 82 41 gives two
    // replacements and then "A".
    return 1;
  }
  out.append(text.data() + i, n);
  return n;
}

void AppendValidUtf8(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size();) i += AppendUtf8Sequence(out, text, i);
}

std::string PrintableText(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string valid;
  AppendValidUtf8(valid, text);
  std::string out;
  for (size_t i = 0; i < valid.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(valid[i]);
    // C1 controls are U+0080..U+009F: C2 80..C2 9F.
    const bool c1 = c == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) < 0xA0;
    if (c >= 0x20 && c != 0x7F && !c1) {
      out += valid[i];
      continue;
    }
    // For C2 80 to C2 9F the second byte equals the code point, so C2 85 yields 85. The increment
    // consumes that byte.
    unsigned code = c1 ? static_cast<unsigned char>(valid[++i]) : c;
    switch (code) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // `code` is at most 9F, so two hex digits after the zeros are enough.
        out += "\\u00";
        out += kHex[code >> 4];
        out += kHex[code & 0xF];
    }
  }
  return out;
}

}  // namespace numconv
