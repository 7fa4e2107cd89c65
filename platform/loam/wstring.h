#ifndef PLATFORM_LOAM_WSTRING_H
#define PLATFORM_LOAM_WSTRING_H

// UTF-16 string with the conversions the filter needs. Short strings (the
// style IDs of cells) live inside the object, so making one per cell costs
// no allocation. Conversions are locale-independent and never read past the
// text; results are 32-bit on every platform. Longer texts take a buffer
// from the process heap; when none can be had, the operation that copies
// throws std::bad_alloc and leaves the string as it was.

#include <cstddef>
#include <cstdint>

namespace tern {

class WString {
 public:
  WString();
  // Copies `length` units; a null text gives the empty string.
  WString(const uint16_t* text, size_t length);
  // Copies up to the first zero unit.
  explicit WString(const uint16_t* zeroTerminated);
  WString(const WString& other);
  WString(WString&& other) noexcept;
  WString& operator=(const WString& other);
  WString& operator=(WString&& other) noexcept;
  ~WString();

  // Copies `length` units; the text may lie inside this string.
  void assign(const uint16_t* text, size_t length);

  // Always followed by a zero unit.
  const uint16_t* data() const { return data_; }
  size_t length() const { return length_; }
  bool empty() const { return length_ == 0; }

  // Compares unit for unit with an ASCII prefix; the empty prefix (or null)
  // is a prefix of every string.
  bool startsWith(const char* prefix) const;
  // Integer prefix from `position` on, as stringToLong reads it; 0 when
  // position is at or past the end or no digit stands there.
  int32_t toLong(size_t position, int base = 10) const;

  // Reads optional blanks (space, tab, line feed, vertical tab, form feed,
  // carriage return), a sign and the longest run of ASCII digits of `base`
  // (2 to 36, letters of either case for digits above 9; 10 when another
  // base is asked; no "0x" prefix) from a zero-terminated text.
  // Not a number (no digit after the blanks and sign, null text): 0, and
  // *end (when asked) is the text itself. Out of range: INT32_MAX or
  // INT32_MIN, all digits consumed. "89.935" gives 89, "abc" 0, "-12x" -12,
  // "" and "-" 0.
  static int32_t stringToLong(const uint16_t* text, const uint16_t** end, int base);
  // Reads optional blanks and the longest decimal prefix, as a C-locale
  // strtod: sign, digits, a point and digits (at least one digit in all),
  // then an exponent only when digits follow its letter and sign. The value
  // is correctly rounded however many digits there are.
  // Not a number (".", "e5", "abc", "", null): 0.0 and *end is the text.
  // "1e400" gives infinity, "1e-400" 0, "1e" 1 with *end after the "1".
  // Never "inf", "nan", hexadecimal or a decimal comma: those give 0.0 (or
  // the digits before them).
  static double stringToDouble(const uint16_t* text, const uint16_t** end);

 private:
  void take(WString& other) noexcept;

  static const size_t kInline = 39;
  uint16_t* data_;
  size_t length_;
  size_t capacity_;
  uint16_t inline_[kInline + 1];
};

}  // namespace tern

#endif
