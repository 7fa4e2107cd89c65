#include "filter/formats/style_ref.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

StyleRef Parse(const std::u16string& id) {
  return ParseStyleRef(reinterpret_cast<const uint16_t*>(id.data()), id.size());
}

TEST(StyleRef, ParsesTheFivePrefixes) {
  const struct {
    std::u16string id;
    StyleRef expected;
  } cases[] = {
      {u"SFTCellStyle-12", 0x4000000C},
      {u"SFUNumberFormat-3", 0x20000003},
      {u"SFUDateFormat-2", 0x10000002},
      {u"SFUDurationFormat-255", 0x040000FF},
      {u"SFTComputedFormatSpec-7", 0x00800007},
      {u"SFTCellStyle-0", 0x40000000},
      // The prefix is compared unit for unit: case and the dash count.
      {u"sftcellstyle-1", kStyleRefNone},
      {u"SFTCellStyle1", kStyleRefNone},
      {u"SFTCellStyle", kStyleRefNone},
      {u"SFWPParagraphStyle-1", kStyleRefNone},
      {u"", kStyleRefNone},
      // The number is read from right after the prefix; what follows the
      // digits is not part of it.
      {u"SFUNumberFormat-41x", 0x20000029},
      // Nine digits, ten, and what a sign or blanks before them read as.
      {u"SFTCellStyle-123456789", 0x40000000 | 123456789},
      {u"SFTCellStyle-1234567890", 0x40000000 | 1234567890},
      {u"SFTCellStyle-99999999999", 0x40000000 | 0x7FFFFFFF},
      {u"SFTCellStyle-+7", 0x40000007},
      {u"SFTCellStyle- 12", 0x4000000C},
      {u"SFTCellStyle--1", 0x40000000 | 0xFFFFFFFF},
      {u"SFTCellStyle-x", 0x40000000},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.id), c.expected) << std::string(c.id.begin(), c.id.end());
}

// Only the given length counts, not what lies beyond it.
TEST(StyleRef, ReadsOnlyTheGivenUnits) {
  const std::u16string id = u"SFTCellStyle-123";
  EXPECT_EQ(ParseStyleRef(reinterpret_cast<const uint16_t*>(id.data()), 14), 0x40000001u);
  EXPECT_EQ(ParseStyleRef(reinterpret_cast<const uint16_t*>(id.data()), 12), kStyleRefNone);
}

TEST(StyleLookups, EmptyTableGivesTheDefaults) {
  const StyleTable empty{};
  EXPECT_EQ(LookupNumberFormat(empty, 0x40000001), kNoNumberFormat);
  EXPECT_EQ(LookupDateFormat(empty, 0x40000001), kNoDateFormat);
  EXPECT_EQ(LookupDurationFormat(empty, 0x40000001), kNoDurationFormat);
}

TEST(StyleLookups, FirstMatchWinsAndFractionFlagComesFromTheEntry) {
  StyleTableEntry entries[4] = {
      {0x40000001, 0x20000004, 0x10000001, 0x04000002, 0},
      {0x40000002, 0x20000005, kNoDateFormat, kNoDurationFormat, 4},
      // A second entry with the first one's styleRef is never found.
      {0x40000001, 0x20000009, 0x10000009, 0x04000009, 2},
      {0x40000003, kNoNumberFormat, kNoDateFormat, kNoDurationFormat, 0},
  };
  const StyleTable table{entries, entries, entries + 4, entries + 4};
  const struct {
    StyleRef style, number, date, duration;
  } cases[] = {
      {0x40000001, 0x20000004, 0x10000001, 0x04000002},
      {0x40000002, 0x28000005, kNoDateFormat, kNoDurationFormat},
      {0x40000003, kNoNumberFormat, kNoDateFormat, kNoDurationFormat},
      {0x40000004, kNoNumberFormat, kNoDateFormat, kNoDurationFormat},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LookupNumberFormat(table, c.style), c.number) << std::hex << c.style;
    EXPECT_EQ(LookupDateFormat(table, c.style), c.date) << std::hex << c.style;
    EXPECT_EQ(LookupDurationFormat(table, c.style), c.duration) << std::hex << c.style;
  }
  // Entries past the next free one are not part of the table.
  const StyleTable shorter{entries, entries, entries + 3, entries + 4};
  EXPECT_EQ(LookupNumberFormat(shorter, 0x40000003), kNoNumberFormat);
}

// The memo finds what a scan finds: the first entry of each style, also
// after the table grew (and moved) and for styles that share a slot.
TEST(StyleMemo, FindsWhatTheScanFinds) {
  std::vector<StyleTableEntry> entries;
  StyleMemo memo{};
  const StyleRef styles[] = {0x40000001, 0x40000041, 0x40000081, 0x40000002, 0x40000001, 0x40000099};
  auto check = [&](const StyleTable& table) {
    for (StyleRef style : styles) {
      for (int round = 0; round < 2; ++round) {
        const StyleTableEntry* found = FindStyle(table, &memo, style);
        EXPECT_EQ(NumberFormatOf(found), LookupNumberFormat(table, style)) << std::hex << style;
        EXPECT_EQ(DateFormatOf(found), LookupDateFormat(table, style)) << std::hex << style;
        EXPECT_EQ(DurationFormatOf(found), LookupDurationFormat(table, style)) << std::hex << style;
      }
    }
  };
  check(StyleTable{});
  for (uint32_t i = 0; i < 40; ++i) {
    // Styles 1, 0x41 and 0x81 come twice; the later entries are never found.
    const StyleRef style = 0x40000000 | (i % 20 == 0 ? 1 : i % 20 == 1 ? 0x41 : i % 20 == 2 ? 0x81 : i + 0x100);
    entries.push_back({style, 0x20000000 | i, 0x10000000 | i, 0x04000000 | i, i % 3});
    entries.reserve(entries.size() + i);  // moves the entries now and then
    StyleTableEntry* first = entries.data();
    check(StyleTable{first, first, first + entries.size(), first + entries.size()});
  }
}

}  // namespace
