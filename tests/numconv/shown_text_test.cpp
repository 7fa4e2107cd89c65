/*
 * Checks how arbitrary bytes are made fit to show. AppendValidUtf8 appends to a string the caller
 * owns and puts U+FFFD in place of bad bytes, while PrintableText returns one line that also
 * escapes control characters.
 */
#include "numconv/host/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using numconv::AppendValidUtf8;
using numconv::PrintableText;

TEST(ShownText, EachByteOutsideAWellFormedSequenceBecomesAReplacement) {
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string in;
    std::string valid;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xC0\xAF", r + r},                      // overlong "/"
      {"\xE0\x80\xAF", r + r + r},              // overlong, three bytes
      {"\xED\xA0\x80", r + r + r},              // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},      // past U+10FFFF
      {"\xE2\x82", r + r},                      // cut short
      {"\x80x", r + "x"},                       // a continuation alone
  };
  for (const auto& c : cases) {
    std::string out;
    AppendValidUtf8(out, c.in);
    EXPECT_EQ(out, c.valid) << c.in;
  }
}

TEST(ShownText, ControlCharactersAreEscapedOnOneLine) {
  EXPECT_EQ(PrintableText("Two\nlines\r\tand \x1B[2J"), "Two\\nlines\\r\\tand \\u001B[2J");
  // The explicit length keeps the NUL and the four letters after it; a bare literal would end at
  // "nul".
  EXPECT_EQ(PrintableText(std::string("nul\0here", 8)), "nul\\u0000here");
  // C2 85 encodes U+0085, so escapes go by code point, not by byte; U+00A0, just past that control
  // range, stays as it is.
  EXPECT_EQ(PrintableText("del\x7F c1\xC2\x85 nbsp\xC2\xA0"), "del\\u007F c1\\u0085 nbsp\xC2\xA0");
  EXPECT_EQ(PrintableText("bad\xFF"), "bad\xEF\xBF\xBD");
}

}  // namespace
