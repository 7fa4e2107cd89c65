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

void ExpectAsGeneralRoutine(const std::string& text) {
  const std::vector<uint16_t> units = Units(text);
  const double expected = tern::WString::stringToDouble(units.data(), nullptr);
  const double got = CellNumber(units.data(), static_cast<uint32_t>(units.size() - 1));
  EXPECT_TRUE(SameBits(got, expected)) << '"' << text << "\": " << got << " for " << expected;
}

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

TEST(CellNumber, NoTextIsZero) {
  EXPECT_TRUE(SameBits(CellNumber(nullptr, 0), 0.0));
  const std::vector<uint16_t> five = Units("5");
  EXPECT_TRUE(SameBits(CellNumber(five.data(), 0), 0.0));
}

}  // namespace
