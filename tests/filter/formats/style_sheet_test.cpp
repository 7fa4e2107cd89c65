// The first stylesheet of a real document, read the way the section
// scanner's look-ahead reads it.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "filter/formats/cell_style.h"
#include "filter/formats/style_ref.h"
#include "filter/frame/tag_ids.h"
#include "tests/support/fixture.h"
#include "tests/support/harness.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of the block opened with `ref`, its open and close included;
// empty when no such block went out.
std::string Block(const std::vector<std::string>& lines, const std::string& ref) {
  const std::string open = "SOOpenBlock 0xA0100000 " + ref + " null";
  std::string block;
  bool in = false;
  for (const std::string& line : lines) {
    if (line == open) in = true;
    if (!in) continue;
    block += line + "\n";
    if (line.rfind("SOCloseBlock ", 0) == 0) break;
  }
  return block;
}

TEST(StyleSheet, CorpusStylesheetReadsCleanly) {
  REQUIRE_CORPUS_MEMBER(xml, "testNumbers.numbers", "index.xml");
  Harness h(xml);
  ASSERT_EQ(h.openStatus(), 0);
  StyleTable& table = h.proc()->state.styleTable;

  // Every sf:cell-style start tag up to the end tag of ls:stylesheet:
  // construct, parse, append, emit, destroy.
  int styles = 0;
  int16_t status = 0;
  for (;;) {
    TagRecord tag{};
    uint32_t extra = 0;
    status = UTXMLReadNextTag(h.reader(), &tag, &extra);
    if (status != 0) break;
    const bool end = (tag.tagFlags & kTagFlagEnd) != 0;
    if (end && tag.tagId == kLsStylesheet) break;
    if (end || tag.tagId != kSfCellStyle) continue;
    CellStyle style(kStyleRefNoId, kFormatTypeNone);
    EXPECT_EQ(ParseCellStyle(h.reader(), &style), 0) << "style " << styles;
    ASSERT_TRUE(StyleTableAppend(h.proc(), &table, style));
    EmitStyleFormats(h.proc(), style);
    ++styles;
  }
  ASSERT_EQ(status, 0) << "the stylesheet did not end cleanly";
  EXPECT_FALSE(h.proc()->aborted);

  // Counted in the XML: 140 cell-style elements in the first stylesheet;
  // 112 define a number format of their own (none conditional, none of
  // format-type 4, none with a negative style of 2 or 3: one block each),
  // 2 a date format and 58 a duration format.
  EXPECT_EQ(styles, 140);
  EXPECT_EQ(table.next - table.first, 140);
  const std::vector<std::string> lines = Lines(h.Trace());
  int opens = 0;
  int closes = 0;
  bool open = false;
  for (const std::string& line : lines) {
    if (line.rfind("SOOpenBlock ", 0) == 0) {
      EXPECT_FALSE(open) << "nested block at " << line;
      open = true;
      ++opens;
    } else if (line.rfind("SOCloseBlock ", 0) == 0) {
      EXPECT_TRUE(open) << "close without open";
      open = false;
      ++closes;
    } else {
      EXPECT_TRUE(open) << "output outside a block: " << line;
    }
    // No failure of any kind goes out.
    EXPECT_EQ(line.rfind("SOAbort", 0), std::string::npos) << line;
  }
  EXPECT_FALSE(open);
  EXPECT_EQ(opens, 172);
  EXPECT_EQ(closes, 172);

  // A plain number format, SFTCellStyle-0's SFUNumberFormat-0:
  // "#,##0.###;-#,##0.###", 0 decimal places, separators shown, negative
  // style 0; the style's FormatType is "i". The comma gives 266, the point
  // nothing (no decimals, not type "f"), the negative section is dropped.
  EXPECT_EQ(Block(lines, "0x20000000"),
            "SOOpenBlock 0xA0100000 0x20000000 null\n"
            "SOEmitCode 257\n"
            "SOEmitCode 266\n"
            "SOEmitCode 257\n"
            "SOEmitCode 257\n"
            "SOEmitCode 256\n"
            "SOCloseBlock 0xA0100000 -1\n");
  // The same string with 2 decimal places and no separators,
  // SFUNumberFormat-3 of SFTCellStyle-3; SFTCellStyle-28 names it by
  // reference and so emits nothing of its own.
  EXPECT_EQ(Block(lines, "0x20000003"),
            "SOOpenBlock 0xA0100000 0x20000003 null\n"
            "SOEmitCode 257\n"
            "SOEmitCode 257\n"
            "SOEmitCode 257\n"
            "SOEmitCode 256\n"
            "SOEmitCode 259\n"
            "SOEmitCode 256\n"
            "SOEmitCode 256\n"
            "SOCloseBlock 0xA0100000 -1\n");
  EXPECT_EQ(LookupNumberFormat(table, 0x4000001C), 0x20000003u);
  // An accounting currency format, SFTCellStyle-120's SFUNumberFormat-124:
  // "\u00A4#,##0.00;(\u00A4#,##0.00)", EUR, accounting style, 2 decimal
  // places, separators shown: the euro sign first, the sign in the string
  // emits nothing, the negative section is dropped.
  EXPECT_EQ(Block(lines, "0x2000007C"),
            "SOOpenBlock 0xA0100000 0x2000007C null\n"
            "SOEmitChar 8364 \"\xE2\x82\xAC\"\n"
            "SOEmitCode 257\n"
            "SOEmitCode 266\n"
            "SOEmitCode 257\n"
            "SOEmitCode 257\n"
            "SOEmitCode 256\n"
            "SOEmitCode 259\n"
            "SOEmitCode 256\n"
            "SOEmitCode 256\n"
            "SOCloseBlock 0xA0100000 -1\n");
  // A currency sign without accounting style, SFUNumberFormat-122 of
  // SFTCellStyle-110: "\u00A4#,##0.00;-\u00A4#,##0.00", EUR: the sign in
  // the string gives the symbol.
  EXPECT_EQ(Block(lines, "0x2000007A"),
            "SOOpenBlock 0xA0100000 0x2000007A null\n"
            "SOEmitChar 8364 \"\xE2\x82\xAC\"\n"
            "SOEmitCode 257\n"
            "SOEmitCode 266\n"
            "SOEmitCode 257\n"
            "SOEmitCode 257\n"
            "SOEmitCode 256\n"
            "SOEmitCode 259\n"
            "SOEmitCode 256\n"
            "SOEmitCode 256\n"
            "SOCloseBlock 0xA0100000 -1\n");
  // The stylesheet's cell styles hold no percent format (its "%" formats
  // belong to chart styles, which the look-ahead does not read), so no
  // percent element goes out; percent formats are covered by the fixture
  // tests.
  for (const std::string& line : lines) EXPECT_NE(line, "SOEmitCode 260");
  // Date-time formats: SFUDateFormat-0 "M/d/yy h:mm a" of SFTCellStyle-0
  // (it has the AM/PM marker, so no 306) and SFUDateFormat-1 "M/d/yy" of
  // SFTCellStyle-132.
  EXPECT_EQ(Block(lines, "0x10000000"),
            "SOOpenBlock 0xA0100000 0x10000000 null\n"
            "SOEmitCode 292\n"
            "SOEmitCode 304\n"
            "SOEmitCode 290\n"
            "SOEmitCode 304\n"
            "SOEmitCode 296\n"
            "SOEmitChar 32 \" \"\n"
            "SOEmitCode 298\n"
            "SOEmitCode 305\n"
            "SOEmitCode 299\n"
            "SOEmitChar 32 \" \"\n"
            "SOEmitCode 303\n"
            "SOCloseBlock 0xA0100000 -1\n");
  EXPECT_EQ(Block(lines, "0x10000001"),
            "SOOpenBlock 0xA0100000 0x10000001 null\n"
            "SOEmitCode 292\n"
            "SOEmitCode 304\n"
            "SOEmitCode 290\n"
            "SOEmitCode 304\n"
            "SOEmitCode 296\n"
            "SOEmitCode 306\n"
            "SOCloseBlock 0xA0100000 -1\n");
  // A duration format, SFUDurationFormat-0 "hhh mmm sss" of SFTCellStyle-0.
  EXPECT_EQ(Block(lines, "0x04000000"),
            "SOOpenBlock 0xA0100000 0x04000000 null\n"
            "SOEmitCode 316\n"
            "SOEmitCode 298\n"
            "SOEmitChar 104 \"h\"\n"
            "SOEmitChar 32 \" \"\n"
            "SOEmitCode 299\n"
            "SOEmitChar 109 \"m\"\n"
            "SOEmitChar 32 \" \"\n"
            "SOEmitCode 301\n"
            "SOEmitChar 115 \"s\"\n"
            "SOEmitCode 306\n"
            "SOCloseBlock 0xA0100000 -1\n");
  // SFTCellStyle-0 defines all three; SFTCellStyle-1 names the date format
  // by reference and has its own duration format SFUDurationFormat-1.
  EXPECT_EQ(LookupNumberFormat(table, 0x40000000), 0x20000000u);
  EXPECT_EQ(LookupDateFormat(table, 0x40000000), 0x10000000u);
  EXPECT_EQ(LookupDurationFormat(table, 0x40000000), 0x04000000u);
  EXPECT_EQ(LookupDateFormat(table, 0x40000001), 0x10000000u);
  EXPECT_EQ(LookupDurationFormat(table, 0x40000001), 0x04000001u);
}

}  // namespace
