#include "platform/loam/wstring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/winheap/winheap.h"
#include "tests/support/fixture.h"

namespace {

using tern::WString;

// ASCII text as UTF-16 in a heap buffer that ends right after its zero
// unit, so that a read past the terminator is an AddressSanitizer report.
struct Units {
  explicit Units(const std::string& ascii) : size(ascii.size()), units(new uint16_t[ascii.size() + 1]) {
    for (size_t i = 0; i < size; ++i) units[i] = static_cast<unsigned char>(ascii[i]);
    units[size] = 0;
  }
  const uint16_t* get() const { return units.get(); }
  size_t size;
  std::unique_ptr<uint16_t[]> units;
};

struct LongCase {
  const char* text;
  int base;
  int32_t value;
  size_t consumed;  // 0: *end is the text itself
};

TEST(WStringToLong, ReadsTheLongestIntegerPrefix) {
  const LongCase cases[] = {
      {"89.935211181640625", 10, 89, 2},
      {"-12x", 10, -12, 3},
      {"  +7", 10, 7, 4},
      {"\t\n42", 10, 42, 4},
      {"abc", 10, 0, 0},
      {"", 10, 0, 0},
      {"-", 10, 0, 0},
      {"+ 5", 10, 0, 0},
      {"2147483647", 10, INT32_MAX, 10},
      {"2147483648", 10, INT32_MAX, 10},
      {"-2147483648", 10, INT32_MIN, 11},
      {"-2147483649", 10, INT32_MIN, 11},
      {"99999999999999999999999 ", 10, INT32_MAX, 23},
      {"ff", 16, 255, 2},
      {"0x1A", 16, 0, 1},  // no prefix is read: "0" then stop
      {"777", 8, 511, 3},
      {"789", 8, 7, 1},
      {"12", 99, 12, 2},  // a base out of range reads decimal
      {"z", 36, 35, 1},
  };
  for (const LongCase& c : cases) {
    Units text(c.text);
    const uint16_t* end = nullptr;
    EXPECT_EQ(WString::stringToLong(text.get(), &end, c.base), c.value) << '"' << c.text << '"';
    EXPECT_EQ(end, text.get() + c.consumed) << '"' << c.text << '"';
  }
}

TEST(WStringToLong, TakesOnlyAsciiDigits) {
  const uint16_t fullWidthOne[] = {0xFF11, 0};
  const uint16_t arabicIndicOne[] = {0x0661, 0};
  EXPECT_EQ(WString::stringToLong(fullWidthOne, nullptr, 10), 0);
  EXPECT_EQ(WString::stringToLong(arabicIndicOne, nullptr, 10), 0);
  EXPECT_EQ(WString::stringToLong(nullptr, nullptr, 10), 0);
}

struct DoubleCase {
  const char* text;
  double value;
  size_t consumed;
};

TEST(WStringToDouble, ReadsTheLongestDecimalPrefix) {
  const double inf = std::numeric_limits<double>::infinity();
  const DoubleCase cases[] = {
      {"3.5", 3.5, 3},
      {"89.935211181640625", 89.935211181640625, 18},
      {"-0.25e2", -25.0, 7},
      {"  +1E-3x", 0.001, 7},
      {".5", 0.5, 2},
      {"5.", 5.0, 2},
      {"1e", 1.0, 1},
      {"1e+", 1.0, 1},
      {"2E+2", 200.0, 4},
      {"1e400", inf, 5},
      {"-1e400", -inf, 6},
      {"1e-400", 0.0, 6},
      {"1e99999999999999999999", inf, 22},
      {"4.9406564584124654e-324", 4.9406564584124654e-324, 23},
      {"0.1", 0.1, 3},
      {"9007199254740993", 9007199254740992.0, 16},  // halfway: to even
      {"00012", 12.0, 5},
      {"-36891", -36891.0, 6},
      {".", 0.0, 0},
      {"-.", 0.0, 0},
      {"e5", 0.0, 0},
      {"abc", 0.0, 0},
      {"", 0.0, 0},
      {"inf", 0.0, 0},
      {"nan", 0.0, 0},
      {"0x10", 0.0, 1},
      {"1,5", 1.0, 1},  // never a decimal comma, whatever the locale
  };
  for (const DoubleCase& c : cases) {
    Units text(c.text);
    const uint16_t* end = nullptr;
    EXPECT_EQ(WString::stringToDouble(text.get(), &end), c.value) << '"' << c.text << '"';
    EXPECT_EQ(end, text.get() + c.consumed) << '"' << c.text << '"';
  }
}

TEST(WStringToDouble, RoundsCorrectlyBeyondTheDigitsItKeeps) {
  // Just above a halfway point, but only in a digit far beyond the first
  // hundreds: the value rounds up, not to even.
  std::string justAbove = "9007199254740993." + std::string(900, '0') + "1";
  EXPECT_EQ(WString::stringToDouble(Units(justAbove).get(), nullptr), 9007199254740994.0);
  // Many integer digits: 1 followed by 1000 zeros, scaled back down.
  std::string big = "1" + std::string(1000, '0') + "e-1000";
  const uint16_t* end = nullptr;
  Units bigText(big);
  EXPECT_EQ(WString::stringToDouble(bigText.get(), &end), 1.0);
  EXPECT_EQ(end, bigText.get() + big.size());
  std::string tiny = "0." + std::string(1000, '0') + "25e1002";
  EXPECT_EQ(WString::stringToDouble(Units(tiny).get(), nullptr), 25.0);
}

// The C library's reading of a whole decimal text, correctly rounded.
double Strtod(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

bool SameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Short numbers take a quicker way than long ones; on both sides of each
// of its bounds (15 digits, 10^22 either way, the digits kept after
// leading and before trailing zeros) the result is the correctly rounded
// one.
TEST(WStringToDouble, AgreesWithTheCLibraryAroundTheShortNumberBounds) {
  const char* cases[] = {
      "0", "-0", "0.0", "1", "-1", "300", "17", "37.615997", "4489.1000000000004", "278726400", "0.1", "0.3",
      "4.35", "2.675", "1.005", "123456789012345", "999999999999999", "1234567890123456", "9007199254740993",
      "9007199254740992", "900719925474099.3", "0.000123456789012345", "1e22", "1e23", "1e-22", "1e-23",
      "123456789012345e22", "123456789012345e23", "123456789012345e-22", "123456789012345e-23",
      "1000000000000000000000", "10000000000000000000000", "0.0000000000000000000001",
      "100000000000000000000000e-2", "000000000000000000012.5", "12.50000000000000000000",
      "1.7976931348623157e308", "2.2250738585072014e-308", "4.9406564584124654e-324", "5e-324",
      "3.0517578125e-05", "7.450580596923828125e-9", "0.1e1", "1.e2", ".25e1", "-36891", "86400",
  };
  for (const char* text : cases) {
    const double got = WString::stringToDouble(Units(text).get(), nullptr);
    EXPECT_TRUE(SameDouble(got, Strtod(text))) << text << ": " << got;
  }
}

// Every decimal attribute value of the corpus documents reads as the C
// library reads it.
TEST(WStringToDouble, AgreesWithTheCLibraryOnEveryNumberOfTheCorpus) {
  int compared = 0;
  for (const char* name : {"testNumbers.numbers", "tableNames.numbers"}) {
    const std::string path = testing_support::CorpusPath(name);
    std::string xml;
    if (path.empty() || !ReadZipMember(path, "index.xml", &xml)) continue;
    for (size_t at = xml.find("=\""); at != std::string::npos; at = xml.find("=\"", at + 1)) {
      const size_t end = xml.find('"', at + 2);
      if (end == std::string::npos) break;
      const std::string value = xml.substr(at + 2, end - at - 2);
      if (value.empty() || value.find_first_not_of("0123456789.eE+-") != std::string::npos) continue;
      char* stop = nullptr;
      const double expected = std::strtod(value.c_str(), &stop);
      if (*stop != 0) continue;  // not a number as a whole
      EXPECT_TRUE(SameDouble(WString::stringToDouble(Units(value).get(), nullptr), expected)) << value;
      ++compared;
    }
  }
  if (compared == 0) GTEST_SKIP() << "no corpus document at " << testing_support::CorpusDir();
  std::printf("%d numbers compared\n", compared);
}

TEST(WStringConversions, NeverReadPastTheTerminator) {
  // Each text stops where a reader could be tempted to look one unit
  // further: after a sign, a point, an exponent letter or its sign.
  for (const char* text : {"", " ", "-", "+", "1", "1.", "1e", "1E-", ".", "12345678901234567890", "0x"}) {
    Units units(text);
    WString::stringToDouble(units.get(), nullptr);
    WString::stringToLong(units.get(), nullptr, 10);
    WString::stringToLong(units.get(), nullptr, 36);
    WString string(units.get(), units.size);
    string.toLong(0);
  }
}

TEST(WString, ToLongReadsFromAPosition) {
  Units id("SFTCellStyle-17");
  WString string(id.get());
  EXPECT_EQ(string.toLong(13), 17);
  EXPECT_EQ(string.toLong(14), 7);
  EXPECT_EQ(string.toLong(12), -17);
  EXPECT_EQ(string.toLong(15), 0);  // at the end
  EXPECT_EQ(string.toLong(1000), 0);
  EXPECT_EQ(string.toLong(0), 0);
}

TEST(WString, StartsWithComparesUnitForUnit) {
  WString string(Units("SFTCellStyle-7").get());
  EXPECT_TRUE(string.startsWith("SFTCellStyle-"));
  EXPECT_TRUE(string.startsWith(""));
  EXPECT_TRUE(string.startsWith("SFTCellStyle-7"));
  EXPECT_FALSE(string.startsWith("SFTCellStyle-77"));
  EXPECT_FALSE(string.startsWith("sft"));
  EXPECT_FALSE(WString().startsWith("a"));
}

std::u16string Text(const WString& s) { return std::u16string(s.data(), s.data() + s.length()); }

TEST(WString, CopiesShortAndLongTexts) {
  // 39 units fit inside the object, 40 need a heap buffer.
  for (size_t length : {0, 1, 39, 40, 1000}) {
    std::u16string source(length, u'x');
    for (size_t i = 0; i < length; ++i) source[i] = static_cast<char16_t>('a' + i % 26);
    WString a(reinterpret_cast<const uint16_t*>(source.data()), length);
    ASSERT_EQ(a.length(), length);
    EXPECT_EQ(a.data()[length], 0);
    WString copy(a);
    WString moved(std::move(copy));
    EXPECT_EQ(Text(moved), source);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(copy.data()[0], 0);
    WString assigned;
    assigned = moved;
    EXPECT_EQ(Text(assigned), source);
    WString moveAssigned(Units("old").get());
    moveAssigned = std::move(assigned);
    EXPECT_EQ(Text(moveAssigned), source);
    moveAssigned = moveAssigned;  // self-assignment keeps the text
    EXPECT_EQ(Text(moveAssigned), source);
  }
}

TEST(WString, KeepsEmbeddedZerosAndHandlesNull) {
  const uint16_t withZero[] = {'a', 0, 'b'};
  WString s(withZero, 3);
  EXPECT_EQ(s.length(), 3u);
  EXPECT_EQ(s.data()[2], 'b');
  EXPECT_EQ(s.data()[3], 0);
  EXPECT_TRUE(WString(nullptr, 5).empty());
  EXPECT_TRUE(WString(static_cast<const uint16_t*>(nullptr)).empty());
}

TEST(WString, AssignsFromItsOwnText) {
  std::u16string source(60, u'q');
  source[1] = u'r';
  WString s(reinterpret_cast<const uint16_t*>(source.data()), source.size());
  s.assign(s.data() + 1, 50);  // overlapping, within the buffer
  EXPECT_EQ(Text(s), source.substr(1, 50));
  WString small(Units("abcdef").get());
  small.assign(small.data() + 2, 3);
  EXPECT_EQ(Text(small), u"cde");
}

TEST(WString, FailedAllocationThrowsAndLeavesTheStringAsItWas) {
  std::u16string longText(100, u'z');
  const uint16_t* units = reinterpret_cast<const uint16_t*>(longText.data());
  int64_t liveBefore = winheap::LiveBlocks();
  winheap::FailAllocation(1);
  EXPECT_THROW(WString(units, longText.size()), std::bad_alloc);
  EXPECT_EQ(winheap::LiveBlocks(), liveBefore);

  WString s(Units("kept").get());
  winheap::FailAllocation(1);
  EXPECT_THROW(s.assign(units, longText.size()), std::bad_alloc);
  EXPECT_EQ(Text(s), u"kept");
  winheap::FailAllocation(0);
  {
    WString grown(units, longText.size());
    EXPECT_EQ(winheap::LiveBlocks(), liveBefore + 1);
  }
  EXPECT_EQ(winheap::LiveBlocks(), liveBefore);
}

}  // namespace
