#include "filter/cells/cell_number.h"

#include <bit>
#include <cfloat>
#include <charconv>
#include <cstring>

#include "platform/loam/wstring.h"

namespace {

// Where doubles are evaluated in their own precision, a plain decimal is
// read here and rounds once to the nearest double, as in the general
// routine; elsewhere every value takes that routine.
constexpr bool kPlainPathOn = FLT_EVAL_METHOD == 0;
// At most this many digits make an exact double, and a division by an
// exact power of ten rounds once.
constexpr uint32_t kExactDigits = 15;
// Longer values are left to the general routine, so that none read here
// comes near the ends of the double range.
constexpr uint32_t kPlainUnits = 40;
constexpr double kPowersOfTen[kExactDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

inline uint32_t DigitOf(uint16_t unit) { return uint32_t{unit} - '0'; }

// Four units read as one word, the first in the low lane: only where that
// is the machine's own order.
constexpr bool kFourAtOnce = std::endian::native == std::endian::little;
constexpr uint64_t Lanes(uint16_t unit) { return uint64_t{unit} * 0x0001000100010001u; }

// The number the four units at `p` spell when all four are decimal digits;
// false when any is not. Each lane holds one unit: masking off its low
// nibble leaves '0' only for '0' to '?', and adding 6 carries out of that
// nibble exactly for ':' to '?'.
inline bool FourDigits(const uint16_t* p, uint32_t* number) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if ((w & Lanes(0xFFF0)) != Lanes('0') || ((w + Lanes(6)) & Lanes(0x00F0)) != Lanes('0')) return false;
  uint64_t d = w - Lanes('0');
  d = (d * 10 + (d >> 16)) & 0x0000FFFF0000FFFFu;  // two lanes of two digits each
  *number = static_cast<uint32_t>((d * 100 + (d >> 32)) & 0xFFFFFFFFu);
  return true;
}

// Reads on over digits from `p`, adding them to `*digits`; returns where
// they end.
inline const uint16_t* ReadDigits(const uint16_t* p, const uint16_t* end, uint64_t* digits) {
  uint64_t n = *digits;
  if constexpr (kFourAtOnce) {
    uint32_t four;
    while (end - p >= 4 && FourDigits(p, &four)) {
      n = n * 10000 + four;
      p += 4;
    }
  }
  for (; p < end && DigitOf(*p) <= 9; ++p) n = n * 10 + DigitOf(*p);
  *digits = n;
  return p;
}

// The value of units that are an optional minus sign, digits and at most
// one point with digits around it: from the digits themselves when they
// are few, else by std::from_chars, which rounds correctly too. False for
// anything else.
bool ReadPlain(const uint16_t* text, uint32_t count, double* value) {
  if (count > kPlainUnits) return false;
  const uint16_t* p = text;
  const uint16_t* const end = text + count;
  const bool negative = *p == '-';
  if (negative) ++p;
  const uint16_t* const first = p;
  uint64_t digits = 0;
  p = ReadDigits(p, end, &digits);
  const uint32_t wholeDigits = static_cast<uint32_t>(p - first);
  uint32_t fraction = 0;
  if (p < end && *p == '.') {
    const uint16_t* const afterPoint = ++p;
    p = ReadDigits(p, end, &digits);
    fraction = static_cast<uint32_t>(p - afterPoint);
  }
  const uint32_t digitCount = wholeDigits + fraction;
  if (p != end || digitCount == 0) return false;
  if (digitCount <= kExactDigits) {
    const double magnitude = static_cast<double>(digits) / kPowersOfTen[fraction];
    *value = negative ? -magnitude : magnitude;
    return true;
  }
  char narrow[kPlainUnits];
  for (uint32_t i = 0; i < count; ++i) narrow[i] = static_cast<char>(text[i]);
  const std::from_chars_result read = std::from_chars(narrow, narrow + count, *value, std::chars_format::fixed);
  return read.ec == std::errc{} && read.ptr == end - text + narrow;
}

}  // namespace

double CellNumber(const uint16_t* text, uint32_t count) {
  if (text == nullptr || count == 0) return 0.0;
  double value;
  if (kPlainPathOn && ReadPlain(text, count, &value)) return value;
  return tern::WString::stringToDouble(text, nullptr);
}
