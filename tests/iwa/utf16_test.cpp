// The archives' UTF-8 texts as UTF-16 units: each sequence length, the
// surrogate pairs, and malformed sequences as U+FFFD.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iwa/host/utf16.h"

namespace {

TEST(Utf16, EachSequenceAndEachMalformedOne) {
  // Each malformed sequence gives one U+FFFD however many bytes it has, and a good character that
  // cuts it short is kept, as the 'b' after 0xE2. For a pair, U+1F600 less 0x10000 is 0xF600: its
  // top ten bits, 0x3D, give 0xD83D and its low ten, 0x200, give 0xDE00.
  const struct {
    const char* what;
    std::string text;
    std::vector<uint16_t> units;
  } cases[] = {
      {"ASCII", "Ab 1", {'A', 'b', ' ', '1'}},
      {"long ASCII runs around a two-byte sequence", "abcdefghi\xC3\xA9jklmnopqrs",
       {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0xE9, 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's'}},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {0xE9, 0x20AC, 0xD83D, 0xDE00}},
      {"a four-byte sequence alone", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
      {"a lone continuation byte", "a\x80z", {'a', 0xFFFD, 'z'}},
      {"a sequence cut at the end", "a\xE2\x82", {'a', 0xFFFD}},
      {"a sequence cut by ASCII", "\xE2" "b", {0xFFFD, 'b'}},
      {"an overlong form", "\xC0\xAF", {0xFFFD}},
      {"an encoded surrogate", "\xED\xA0\x80", {0xFFFD}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    // The 7 is earlier content: the function must append and leave it in place, even for empty
    // text.
    std::vector<uint16_t> out = {7};
    AppendUtf16(out, c.text);
    std::vector<uint16_t> expected = {7};
    expected.insert(expected.end(), c.units.begin(), c.units.end());
    EXPECT_EQ(out, expected) << c.what;
  }
}

}  // namespace
