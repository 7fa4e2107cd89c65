// The vector searches against the byte-at-a-time ones, on texts that put
// every byte of interest at every offset of a 16-byte block and near the
// zero padding.

#include "platform/quarto/byte_search.h"
#include "platform/quarto/reader_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using quarto::FindByte;
using quarto::FindByteScalar;
using quarto::FindTagEnd;
using quarto::FindTagEndScalar;

// The text followed by 16 zero bytes, as the reader holds a document.
std::vector<uint8_t> Padded(const std::string& text) {
  // Made at its final size, so that the allocation ends with the padding.
  std::vector<uint8_t> bytes(text.size() + 16, 0);
  std::copy(text.begin(), text.end(), bytes.begin());
  return bytes;
}

TEST(ByteSearch, VectorAndScalarAgree) {
  std::mt19937 random(14);
  const char alphabet[] = {'a', ' ', '<', '>', '"', '\'', '/', '=', '\n', char(0xC3), '\0'};
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const size_t length = random() % 70;
    for (size_t i = 0; i < length; ++i) {
      // Mostly plain bytes, so that matches fall at every distance.
      text += random() % 4 != 0 ? 'x' : alphabet[random() % sizeof alphabet];
    }
    std::vector<uint8_t> bytes = Padded(text);
    for (size_t start = 0; start <= text.size(); ++start) {
      const uint8_t* p = bytes.data() + start;
      ASSERT_EQ(FindTagEnd(p), FindTagEndScalar(p)) << text << " from " << start;
      // The quick tag end: where it answers, the vector and scalar forms
      // agree, and the first '>' is the tag's end.
      const uint8_t* close = FindByteScalar(p, '>');
      if (*close == '>') {
        const bool quick = quarto::EndsAtFirstCloseScalar(p, close);
        ASSERT_EQ(quarto::EndsAtFirstClose(p, close), quick) << text << " from " << start;
        if (quick) {
          ASSERT_EQ(FindTagEndScalar(p), close) << text << " from " << start;
        }
      }
      for (uint8_t target : {uint8_t('<'), uint8_t('>'), uint8_t('-')}) {
        ASSERT_EQ(FindByte(p, target), FindByteScalar(p, target)) << text << " from " << start;
      }
    }
  }
}

// The reader's vector scans against the class table they stand for: every
// byte value at every offset of a block, after runs of every length, of
// plain bytes, of spaces, and of white space that is not all spaces (a
// line end first, a tab among spaces, every kind in turn).
TEST(ByteSearch, ReaderScansAgreeWithTheClassTable) {
  using namespace quarto;
  for (uint32_t runLength = 0; runLength < 40; ++runLength) {
    for (int value = 0; value < 256; ++value) {
      for (const char* filler : {"a", " ", "\n                 ", "      \t", " \t\n\r"}) {
        std::string text;
        for (uint32_t i = 0; i < runLength; ++i) text += filler[i % std::strlen(filler)];
        text += char(value);
        text += "xyz";
        std::vector<uint8_t> bytes = Padded(text);
        const uint8_t* p = bytes.data();
        const std::string what = "run " + std::to_string(runLength) + " of '" + filler + "' then " + std::to_string(value);
        ASSERT_EQ(SkipAttrText(p), SkipUntil(p, kClassAttrStop)) << what;
        ASSERT_EQ(SkipText(p), SkipUntil(p, kClassTextStop)) << what;
        ASSERT_EQ(SkipWhite(p), SkipWhiteScalar(p)) << what;
      }
    }
  }
}

TEST(ByteSearch, TagEndOutsideQuotes) {
  struct Case {
    std::string text;
    size_t expected;  // offset found
  };
  const Case cases[] = {
      {"a b='>' c=\"'>\">x", 14},
      {std::string(15, 'a') + "'" + std::string(20, '>') + "'>", 37},
      {"a='>", 4},  // the padding ends the search
      {"", 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = Padded(c.text);
    EXPECT_EQ(size_t(FindTagEnd(bytes.data()) - bytes.data()), c.expected) << c.text;
    EXPECT_EQ(size_t(FindTagEndScalar(bytes.data()) - bytes.data()), c.expected) << c.text;
  }
}

// Widening in blocks gives the units a byte at a time gives, and writes
// nothing beyond the room it is allowed (the zero unit's and the slack):
// the last unit, one beyond, stays as it was. The bytes end the document,
// so the address sanitizer sees a read beyond its padding.
TEST(ByteSearch, WideningAgrees) {
  using namespace quarto;
  std::string text;
  for (int i = 0; i < 100; ++i) text += char(' ' + i % 95);
  std::vector<uint8_t> bytes = Padded(text);
  for (uint32_t n = 0; n <= text.size(); ++n) {
    std::vector<uint16_t> vector(n + 1 + kWidenSlack + 1, 0xBEEF), scalar(n + 1 + kWidenSlack + 1, 0xBEEF);
    WidenAscii(bytes.data() + text.size() - n, n, vector.data());
    WidenAsciiScalar(bytes.data() + text.size() - n, n, scalar.data());
    ASSERT_TRUE(std::equal(vector.begin(), vector.begin() + n, scalar.begin())) << n;
    ASSERT_EQ(vector.back(), 0xBEEF) << n;
  }
}

}  // namespace
