#include "platform/loam/wstring.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <new>

#include "module/host/process_heap.h"

namespace tern {

namespace {

bool IsBlank(uint16_t unit) { return unit == ' ' || (unit >= '\t' && unit <= '\r'); }

bool IsDecimalDigit(uint16_t unit) { return unit >= '0' && unit <= '9'; }

// Value of an ASCII digit or letter as a digit; 99 for anything else.
int DigitValue(uint16_t unit) {
  if (unit >= '0' && unit <= '9') return unit - '0';
  if (unit >= 'a' && unit <= 'z') return unit - 'a' + 10;
  if (unit >= 'A' && unit <= 'Z') return unit - 'A' + 10;
  return 99;
}

// Past the blanks and the one optional sign that lead a number; `*negative`
// tells whether the sign was '-'.
const uint16_t* SkipBlanksAndSign(const uint16_t* p, bool* negative) {
  while (IsBlank(*p)) ++p;
  *negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  return p;
}

size_t ZeroTerminatedLength(const uint16_t* text) {
  size_t n = 0;
  if (text != nullptr) {
    while (text[n] != 0) ++n;
  }
  return n;
}

}  // namespace

WString::WString() : data_(inline_), length_(0), capacity_(kInline) { inline_[0] = 0; }

WString::WString(const uint16_t* text, size_t length) : WString() { assign(text, length); }

WString::WString(const uint16_t* zeroTerminated) : WString() {
  assign(zeroTerminated, ZeroTerminatedLength(zeroTerminated));
}

WString::WString(const WString& other) : WString() { assign(other.data_, other.length_); }

WString::WString(WString&& other) noexcept : WString() { take(other); }

WString& WString::operator=(const WString& other) {
  if (this != &other) assign(other.data_, other.length_);
  return *this;
}

WString& WString::operator=(WString&& other) noexcept {
  if (this != &other) {
    if (data_ != inline_) HeapFree(GetProcessHeap(), 0, data_);
    data_ = inline_;
    capacity_ = kInline;
    take(other);
  }
  return *this;
}

// Moves `other`'s text into this string, which holds no heap buffer, and
// leaves `other` empty.
void WString::take(WString& other) noexcept {
  if (other.data_ == other.inline_) {
    std::memcpy(inline_, other.inline_, (other.length_ + 1) * sizeof(uint16_t));
  } else {
    data_ = other.data_;
    capacity_ = other.capacity_;
    other.data_ = other.inline_;
    other.capacity_ = kInline;
  }
  length_ = other.length_;
  other.length_ = 0;
  other.inline_[0] = 0;
}

WString::~WString() {
  if (data_ != inline_) HeapFree(GetProcessHeap(), 0, data_);
}

// Copies `length` units (null: the empty string). Throws std::bad_alloc when
// a longer buffer cannot be had; the string is then unchanged.
void WString::assign(const uint16_t* text, size_t length) {
  if (text == nullptr) length = 0;
  if (length > capacity_) {
    if (length > (std::numeric_limits<size_t>::max() / sizeof(uint16_t)) - 1) throw std::bad_alloc();
    void* block = HeapAlloc(GetProcessHeap(), 0, (length + 1) * sizeof(uint16_t));
    if (block == nullptr) throw std::bad_alloc();
    // The text may lie inside this string's old buffer: copy before freeing.
    std::memcpy(block, text, length * sizeof(uint16_t));
    if (data_ != inline_) HeapFree(GetProcessHeap(), 0, data_);
    data_ = static_cast<uint16_t*>(block);
    capacity_ = length;
  } else if (length > 0) {
    std::memmove(data_, text, length * sizeof(uint16_t));
  }
  length_ = length;
  data_[length_] = 0;
}

bool WString::startsWith(const char* prefix) const {
  if (prefix == nullptr) return true;
  size_t i = 0;
  for (; prefix[i] != 0; ++i) {
    if (i >= length_ || data_[i] != static_cast<unsigned char>(prefix[i])) return false;
  }
  return true;
}

int32_t WString::toLong(size_t position, int base) const {
  if (position >= length_) return 0;
  return stringToLong(data_ + position, nullptr, base);
}

int32_t WString::stringToLong(const uint16_t* text, const uint16_t** end, int base) {
  if (end != nullptr) *end = text;
  if (text == nullptr) return 0;
  if (base < 2 || base > 36) base = 10;
  bool negative;
  const uint16_t* p = SkipBlanksAndSign(text, &negative);
  // Accumulate the magnitude up to just beyond the int32 range, then hold:
  // the digits that follow are still consumed, as strtol does.
  const int64_t limit = negative ? int64_t{2147483648} : int64_t{2147483647};
  int64_t magnitude = 0;
  bool overflow = false;
  const uint16_t* digits = p;
  for (int d; (d = DigitValue(*p)) < base; ++p) {
    if (!overflow) {
      magnitude = magnitude * base + d;
      if (magnitude > limit) overflow = true;
    }
  }
  if (p == digits) return 0;
  if (end != nullptr) *end = p;
  if (overflow) return negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

double WString::stringToDouble(const uint16_t* text, const uint16_t** end) {
  if (end != nullptr) *end = text;
  if (text == nullptr) return 0.0;
  bool negative;
  const uint16_t* p = SkipBlanksAndSign(text, &negative);

  // The significant digits go into a fixed buffer, leading zeros dropped.
  // 780 digits are more than any double needs to round correctly; digits
  // beyond them only matter as "something non-zero follows", kept as one
  // sticky digit.
  constexpr size_t kMaxDigits = 780;
  char buffer[kMaxDigits + 32];
  size_t kept = 0;
  bool dropped = false;          // a non-zero digit beyond kMaxDigits
  int64_t pointShift = 0;        // decimal exponent of the digits kept
  int mantissaDigits = 0;
  auto take = [&](uint16_t unit, bool afterPoint) {
    ++mantissaDigits;
    if (kept == 0 && unit == '0') {
      if (afterPoint) --pointShift;
      return;
    }
    if (kept < kMaxDigits) {
      buffer[kept++] = static_cast<char>(unit);
      if (afterPoint) --pointShift;
    } else {
      if (unit != '0') dropped = true;
      if (!afterPoint) ++pointShift;
    }
  };
  while (IsDecimalDigit(*p)) take(*p++, false);
  if (*p == '.') {
    const uint16_t* afterPoint = p + 1;
    if (mantissaDigits > 0 || IsDecimalDigit(*afterPoint)) {
      p = afterPoint;
      while (IsDecimalDigit(*p)) take(*p++, true);
    }
  }
  if (mantissaDigits == 0) return 0.0;

  // An exponent counts only when digits follow its letter and sign.
  int64_t exponent = 0;
  if (*p == 'e' || *p == 'E') {
    const uint16_t* q = p + 1;
    bool expNegative = false;
    if (*q == '+' || *q == '-') {
      expNegative = *q == '-';
      ++q;
    }
    if (IsDecimalDigit(*q)) {
      while (IsDecimalDigit(*q)) {
        if (exponent < 100000000) exponent = exponent * 10 + (*q - '0');
        ++q;
      }
      if (expNegative) exponent = -exponent;
      p = q;
    }
  }
  if (end != nullptr) *end = p;

  double value = 0.0;
  if (kept > 0) {
    if (dropped) buffer[kept++] = '1', --pointShift;
    int64_t scale = exponent + pointShift;
    // Far outside the double range either way; keeps the text short.
    const int64_t magnitudeOrder = scale + static_cast<int64_t>(kept);
    if (magnitudeOrder > 400) {
      value = std::numeric_limits<double>::infinity();
    } else if (magnitudeOrder < -400) {
      value = 0.0;
    } else {
      char* out = buffer + kept;
      *out++ = 'e';
      auto [ptr, ec] = std::to_chars(out, buffer + sizeof(buffer), scale);
      (void)ec;
      auto result = std::from_chars(buffer, ptr, value);
      if (result.ec == std::errc::result_out_of_range) {
        value = magnitudeOrder > 0 ? std::numeric_limits<double>::infinity() : 0.0;
      }
    }
  }
  return negative ? -value : value;
}

}  // namespace tern
