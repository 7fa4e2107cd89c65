#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "filter/formats/format_emit.h"
#include "tests/support/golden.h"
#include "tests/support/harness.h"

namespace {

const char kDocument[] =
    "<?xml version=\"1.0\"?>\n"
    "<ls:document xmlns:ls=\"http://developer.apple.com/namespaces/ls\"/>";

tern::WString Pattern(const std::u16string& text) {
  return tern::WString(reinterpret_cast<const uint16_t*>(text.data()), text.size());
}

struct PatternCase {
  bool duration;
  std::u16string pattern;
};

// The golden file holds each case under a line "== kind |pattern|"; its
// blocks were written by hand from the translation tables and then
// compared with the output. Each case gets its own block reference so a
// mix-up of cases shows.
TEST(DateFormatEmit, TranslatesPatterns) {
  const PatternCase cases[] = {
      {false, u"M/d/yy h:mm a"},
      {false, u"dd.MM.yyyy HH:mm"},
      {false, u"EEEE, MMMM d, y"},
      {false, u"d EEEE"},
      {false, u"EEE"},
      {false, u"ddd"},
      {false, u"MMMMM"},
      {false, u"yyy"},
      {false, u"h 'o''clock'"},
      {false, u"ab'cd"},
      {false, u""},
      // Runs the rows above leave out: three M, seconds, three m, five E.
      {false, u"MMM d, yyyy h:mm:ss a"},
      {false, u"mmm sss EEEEE"},
      // Two apostrophes give an empty run; one at the end gives nothing.
      {false, u"''"},
      {false, u"h'"},
      {true, u"h:mm:ss"},
      {true, u"hh:mm"},
      {true, u"hhh mmm sss"},
      {true, u"hhhh"},
      {true, u"d hh"},
      {true, u""},
      // The single and long runs of minutes and seconds.
      {true, u"m:s mmmm:ssss"},
  };
  Harness h(kDocument);
  ASSERT_EQ(h.openStatus(), 0);
  std::string all;
  uint32_t index = 0;
  for (const PatternCase& c : cases) {
    const tern::WString pattern = Pattern(c.pattern);
    h.ClearTrace();
    if (c.duration)
      EmitDurationFormat(h.proc(), kKindDurationFormat | index, pattern);
    else
      EmitDateTimeFormat(h.proc(), kKindDateFormat | index, pattern);
    ++index;
    std::string utf8;
    for (char16_t unit : c.pattern) utf8 += static_cast<char>(unit);
    all += std::string("== ") + (c.duration ? "duration" : "date-time") + " |" + utf8 + "|\n" + h.Trace();
  }
  ExpectGolden("filter/formats/golden/date_formats.txt", all);
}

}  // namespace
