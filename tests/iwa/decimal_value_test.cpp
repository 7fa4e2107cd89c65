// Decimal128 cell values against the C library's correctly rounded decimal
// conversion: the edges of the exact path, subnormals, the ends of the
// range, and coefficients and exponents of every size.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "iwa/cells/decimal_value.h"

namespace {

using Coefficient = unsigned __int128;

// Packs the value into 16 little-endian bytes: coefficient bits 0 to 111 in bytes 0 to 13, bit 112
// in the lowest bit of byte 14, then the 14-bit biased exponent, with the sign on top. Exponent 0
// is biased to 0x1820, which makes byte 14 0x40 and byte 15 0x30.
std::string Bytes(Coefficient c, int exponent, bool negative) {
  std::string b(16, '\0');
  for (int i = 0; i < 14; ++i) b[i] = static_cast<char>(static_cast<uint8_t>(c >> (8 * i)));
  const int biased = exponent + 0x1820;
  b[14] = static_cast<char>(((biased & 0x7F) << 1) | static_cast<int>((c >> 112) & 1));
  b[15] = static_cast<char>(((biased >> 7) & 0x7F) | (negative ? 0x80 : 0));
  return b;
}

// The digits are taken off by hand because std::to_string has no 128-bit overload; testing after
// the first pass gives "0" for a zero coefficient.
std::string Text(Coefficient c, int exponent, bool negative) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(c % 10)));
    c /= 10;
  } while (c != 0);
  return (negative ? "-" : "") + digits + "e" + std::to_string(exponent);
}

void ExpectNearest(Coefficient c, int exponent, bool negative) {
  const std::string bytes = Bytes(c, exponent, negative);
  const double mine = Decimal128ToDouble(reinterpret_cast<const uint8_t*>(bytes.data()));
  const std::string text = Text(c, exponent, negative);
  const double nearest = std::strtod(text.c_str(), nullptr);
  // Comparing the bytes tells -0 from 0, which == would treat as equal.
  EXPECT_EQ(std::memcmp(&mine, &nearest, sizeof mine), 0) << text << ": " << mine << " not " << nearest;
}

TEST(Decimal128, EdgesOfEachPath) {
  const Coefficient big = (Coefficient{1} << 113) - 1;
  const Coefficient two53 = Coefficient{1} << 53;
  // 2^53 + 1 lies halfway between two doubles and rounds to the even 2^53, while 2^53 + 3 rounds
  // up to 2^53 + 4. 17976931348623157e292 is the largest finite double, and the same digits ending
  // in 9 overflow to infinity.
  const struct {
    Coefficient c;
    int exponent;
  } cases[] = {
      {0, 0},          {0, -6000},       {1, 0},          {25759, -1},     {7, -1},         {two53 - 1, -22},
      {two53 - 1, 22}, {two53, 0},       {two53 + 1, 0},  {two53 + 3, 0},  {two53 + 1, -3}, {1, 23},         {1, -23},
      {7, -30},        {7, -40},         {1, 308},        {17976931348623157, 292},  {17976931348623159, 292},
      {1, 309},        {1, 310},         {big, 275},      {big, 6000},     {1, -307},       {22250738585072011, -324},
      {49406564584124654, -340},         {24703282292062327, -340},          {24703282292062328, -340},
      {1, -400},       {big, -400},      {big, -401},     {big, -6000},    {big, 0},        {big, -34},
      {123456789012345678, -5},          {9007199254740993, -15},            {9999999999999999, 22},
  };
  for (const auto& c : cases) {
    ExpectNearest(c.c, c.exponent, false);
    ExpectNearest(c.c, c.exponent, true);
  }
}

TEST(Decimal128, CoefficientsAndExponentsOfEverySize) {
  // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
  std::mt19937_64 random(11);
  for (int i = 0; i < 20000; ++i) {
    const int bits = 1 + static_cast<int>(random() % 113);
    Coefficient c = (Coefficient{random()} << 64) | random();
    // Keeps at most `bits` bits, 1 to 113, so short coefficients come up as often as long ones.
    c &= (Coefficient{1} << bits) - 1;
    const int exponent = static_cast<int>(random() % 760) - 420;
    ExpectNearest(c, exponent, random() & 1);
  }
}

}  // namespace
