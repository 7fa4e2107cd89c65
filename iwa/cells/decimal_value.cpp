#include "iwa/cells/decimal_value.h"

#include <cstring>

namespace {

// Large enough for 10^400 shifted left by 113 bits and one more.
constexpr int kLimbs = 48;

// A non-negative integer, least significant 32-bit limb first; `used`
// limbs are significant.
struct BigInt {
  uint32_t limb[kLimbs];
  int used;
};

void MultiplySmall(BigInt& n, uint32_t factor) {
  uint64_t carry = 0;
  for (int i = 0; i < n.used; ++i) {
    const uint64_t v = uint64_t{n.limb[i]} * factor + carry;
    n.limb[i] = static_cast<uint32_t>(v);
    carry = v >> 32;
  }
  if (carry != 0) n.limb[n.used++] = static_cast<uint32_t>(carry);
}

// n * 10^k.
void MultiplyPow10(BigInt& n, int k) {
  static const uint32_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
  for (; k > 0; k -= 9) MultiplySmall(n, kPow10[k < 9 ? k : 9]);
}

int BitLength(const BigInt& n) {
  if (n.used == 0) return 0;
  int bits = 32 * (n.used - 1);
  for (uint32_t top = n.limb[n.used - 1]; top != 0; top >>= 1) ++bits;
  return bits;
}

bool Bit(const BigInt& n, int i) { return i >= 0 && i / 32 < n.used && (n.limb[i / 32] >> (i % 32)) & 1; }

bool AnyBitBelow(const BigInt& n, int i) {
  for (int k = 0; k < i / 32 && k < n.used; ++k)
    if (n.limb[k] != 0) return true;
  return i / 32 < n.used && i % 32 != 0 && (n.limb[i / 32] & ((uint32_t{1} << (i % 32)) - 1)) != 0;
}

void ShiftLeft(BigInt& n, int bits) {
  if (n.used == 0 || bits == 0) return;
  const int limbs = bits / 32, rest = bits % 32;
  const int used = n.used + limbs + 1;
  for (int i = used - 1; i >= 0; --i) {
    const int from = i - limbs;
    uint32_t v = 0;
    if (from >= 0 && from < n.used) v = rest == 0 ? n.limb[from] : n.limb[from] << rest;
    if (rest != 0 && from - 1 >= 0 && from - 1 < n.used) v |= n.limb[from - 1] >> (32 - rest);
    n.limb[i] = v;
  }
  n.used = used;
  while (n.used > 0 && n.limb[n.used - 1] == 0) --n.used;
}

int Compare(const BigInt& a, const BigInt& b) {
  if (a.used != b.used) return a.used < b.used ? -1 : 1;
  for (int i = a.used - 1; i >= 0; --i)
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
  return 0;
}

// a - b, where a >= b.
void Subtract(BigInt& a, const BigInt& b) {
  uint64_t borrow = 0;
  for (int i = 0; i < a.used; ++i) {
    const uint64_t v = uint64_t{a.limb[i]} - (i < b.used ? b.limb[i] : 0) - borrow;
    a.limb[i] = static_cast<uint32_t>(v);
    borrow = (v >> 32) & 1;
  }
  while (a.used > 0 && a.limb[a.used - 1] == 0) --a.used;
}

BigInt FromBits(uint64_t v) {
  BigInt n{};
  while (v != 0) {
    n.limb[n.used++] = static_cast<uint32_t>(v);
    v >>= 32;
  }
  return n;
}

constexpr uint64_t kInfinity = uint64_t{0x7FF} << 52;

// The bits of the double nearest to n * 2^scale (n > 0); `inexact` says
// that the true value lies a little above n * 2^scale.
uint64_t RoundToDouble(const BigInt& n, int scale, bool inexact) {
  const int length = BitLength(n);
  const int exponent = length - 1 + scale;
  // Subnormal results keep fewer bits, down to none.
  const int keep = exponent >= -1022 ? 53 : 53 - (-1022 - exponent);
  const int drop = length - keep;
  uint64_t m = 0;
  if (drop <= 0) {
    m = (uint64_t{n.used > 1 ? n.limb[1] : 0} << 32 | n.limb[0]) << -drop;
  } else {
    for (int i = length - 1; i >= drop; --i) m = m << 1 | Bit(n, i);
    const bool half = Bit(n, drop - 1);
    const bool above = inexact || AnyBitBelow(n, drop - 1);
    if (half && (above || (m & 1))) ++m;
  }
  if (keep < 53) return m;  // a subnormal; rounding up to 2^52 makes the least normal
  int biased = exponent + 1023;
  if (m == uint64_t{1} << 53) {
    m >>= 1;
    ++biased;
  }
  if (biased >= 0x7FF) return kInfinity;
  return uint64_t(biased) << 52 | (m & ((uint64_t{1} << 52) - 1));
}

// coefficient / 10^k, k > 0, in integers: 55 bits of the quotient and
// whether anything is left over.
uint64_t DivideByPow10(BigInt n, int k) {
  BigInt d = FromBits(1);
  MultiplyPow10(d, k);
  // Scale so that 1 <= n / d < 2; the value is then (n / d) * 2^-t.
  int t = BitLength(d) - BitLength(n);
  if (t > 0) ShiftLeft(n, t);
  if (t < 0) ShiftLeft(d, -t);
  if (Compare(n, d) < 0) {
    ShiftLeft(n, 1);
    ++t;
  }
  uint64_t q = 0;
  for (int i = 0; i < 55; ++i) {
    q <<= 1;
    if (Compare(n, d) >= 0) {
      Subtract(n, d);
      q |= 1;
    }
    ShiftLeft(n, 1);
  }
  return RoundToDouble(FromBits(q), -54 - t, n.used != 0);
}

}  // namespace

double Decimal128ToDouble(const uint8_t* b) {
  const bool negative = (b[15] & 0x80) != 0;
  const int exponent = (((b[15] & 0x7F) << 7) | (b[14] >> 1)) - 0x1820;
  uint64_t low = 0, high = b[14] & 1;
  for (int i = 7; i >= 0; --i) low = low << 8 | b[i];
  for (int i = 13; i >= 8; --i) high = high << 8 | b[i];
  double value = 0;
  // A coefficient of at most 53 bits and a power of ten of at most 10^22
  // are both exact doubles, so one IEEE operation rounds correctly.
  static const double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (high == 0 && low < (uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
    const double c = static_cast<double>(low);
    value = exponent < 0 ? c / kExact[-exponent] : c * kExact[exponent];
    return negative ? -value : value;
  }
  BigInt n{};
  n.limb[0] = static_cast<uint32_t>(low);
  n.limb[1] = static_cast<uint32_t>(low >> 32);
  n.limb[2] = static_cast<uint32_t>(high);
  n.limb[3] = static_cast<uint32_t>(high >> 32);
  n.used = 4;
  while (n.used > 0 && n.limb[n.used - 1] == 0) --n.used;
  uint64_t bits = 0;
  if (n.used == 0 || exponent < -400) {
    bits = 0;  // below half the least subnormal even for the largest coefficient
  } else if (exponent > 309) {
    bits = kInfinity;
  } else if (exponent >= 0) {
    MultiplyPow10(n, exponent);
    bits = RoundToDouble(n, 0, false);
  } else {
    bits = DivideByPow10(n, -exponent);
  }
  if (negative) bits |= uint64_t{1} << 63;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
