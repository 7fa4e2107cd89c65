#include "filter/cells/cell_number.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/loam/wstring.h"

namespace {

std::vector<uint16_t> Units(const std::string& text) {
  std::vector<uint16_t> units(text.begin(), text.end());
  units.push_back(0);
  return units;
}

// The same bits, so that -0.0 and 0.0 differ.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectAsGeneralRoutine(const std::vector<uint16_t>& units, const std::string& what) {
  const double expected = tern::WString::stringToDouble(units.data(), nullptr);
  const double got = CellNumber(units.data(), static_cast<uint32_t>(units.size() - 1));
  EXPECT_TRUE(SameBits(got, expected)) << '"' << what << "\": " << got << " for " << expected;
}

void ExpectAsGeneralRoutine(const std::string& text) { ExpectAsGeneralRoutine(Units(text), text); }

TEST(CellNumber, ReadsEveryValueAsTheGeneralRoutine) {
  const char* const cases[] = {
      "3875", "-775", "0", "-0", "0.0", "-0.000", "5.", ".5", "-.5", "-", ".", "-.", "",
      "5101.6000000000004", "-97.400000000000006", "0.1", "0.30000000000000004", "276048000",
      "123456789012345", "1234567890123456", "12345678901234567890123", "9007199254740993",
      "0.000000000000000000000000000000000001", "00000000000000000000000000000000000000012",
      "1e5", "1E-3", "+5", " 5", "5 ", "5x", "1.2.3", "1-2", "--1", "5/2", "inf", "nan", "0x10",
      "1234567890123456789012345678901234567890.5", "99999999999999999999999999999999999999",
  };
  for (const char* text : cases) ExpectAsGeneralRoutine(text);
}

// Decimals of every length up to beyond the plain range, the point
// anywhere, leading and trailing zeros, signs.
TEST(CellNumber, ReadsGeneratedDecimalsAsTheGeneralRoutine) {
  std::mt19937 random(14);
  for (int n = 0; n < 20000; ++n) {
    const int length = 1 + static_cast<int>(random() % 42);
    std::string text = random() % 3 == 0 ? "-" : "";
    const int point = static_cast<int>(random() % (length + 2)) - 1;
    for (int i = 0; i < length; ++i) {
      if (i == point) text += '.';
      const unsigned kind = random() % 8;
      text += static_cast<char>('0' + (kind == 0 ? 0 : kind == 1 ? 9 : random() % 10));
    }
    ExpectAsGeneralRoutine(text);
  }
}

// Digits are read several units at a time: a unit next to the digits, or
// one whose low byte is a digit, at every place of values of every length
// up to 12 digits, with and without a point.
TEST(CellNumber, ReadsUnitsNearTheDigitsAsTheGeneralRoutine) {
  const uint16_t near[] = {'/', ':', '?', '0' - 16, '0' + 16, 0x0130, 0x0139, 0x3000 + '5', 0xFF10, 0xFF15, 0x0660};
  for (int length = 1; length <= 12; ++length) {
    for (int point = -1; point < length; ++point) {
      std::string text;
      for (int i = 0; i < length; ++i) text += i == point ? '.' : static_cast<char>('1' + i % 9);
      for (int place = 0; place < length; ++place) {
        for (uint16_t unit : near) {
          std::vector<uint16_t> units = Units(text);
          units[place] = unit;
          ExpectAsGeneralRoutine(units, text + " with " + std::to_string(unit) + " at " + std::to_string(place));
        }
      }
    }
  }
}

TEST(CellNumber, NoTextIsZero) {
  EXPECT_TRUE(SameBits(CellNumber(nullptr, 0), 0.0));
  const std::vector<uint16_t> five = Units("5");
  EXPECT_TRUE(SameBits(CellNumber(five.data(), 0), 0.0));
}

}  // namespace
