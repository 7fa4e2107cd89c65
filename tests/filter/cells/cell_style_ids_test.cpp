#include "filter/cells/cell_style_ids.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The first entry whose styleRef the ID names, by a scan of the table.
const StyleTableEntry* Scan(const StyleTable& table, const std::u16string& id) {
  const StyleRef style = ParseStyleRef(reinterpret_cast<const uint16_t*>(id.data()), id.size());
  for (const StyleTableEntry* e = table.first; e != nullptr && e < table.next; ++e)
    if (e->styleRef == style) return e;
  return nullptr;
}

StyleTable Over(std::vector<StyleTableEntry>& entries) {
  if (entries.empty()) return StyleTable{};
  StyleTableEntry* first = entries.data();
  return StyleTable{first, first, first + entries.size(), first + entries.size()};
}

const StyleTableEntry* Named(const StyleTable& table, StyleIds* ids, const std::u16string& id) {
  return CellStyleOf(table, ids, reinterpret_cast<const uint16_t*>(id.data()), static_cast<uint32_t>(id.size()));
}

// IDs of every length around the remembered range, many of one slot,
// asked in random order while the table grows and moves: each answer is
// the scan's.
TEST(CellStyleOf, AnswersAsAScanOfTheTable) {
  std::vector<std::u16string> idList = {u"", u"S", u"SF", u"SFT", u"SFTC", u"SFTCellStyle-", u"SFTCellStyle-x",
                                        u"SFUNumberFormat-3", u"SFTCellStyle-0" + std::u16string(19, u'0') + u"5"};
  for (int n = 0; n < 48; ++n) idList.push_back(u"SFTCellStyle-" + std::u16string(1, char16_t(u'0' + n % 10)) +
                                                std::u16string(1, char16_t(u'0' + n / 10)));
  for (const auto& id : idList) ASSERT_LE(id.size(), 40u);
  std::vector<StyleTableEntry> entries;
  auto append = [&entries](StyleRef style) {
    entries.push_back(StyleTableEntry{style, static_cast<uint32_t>(entries.size()), 0, 0, 0});
  };
  std::mt19937 random(14);
  StyleIds ids{};
  for (int round = 0; round < 4000; ++round) {
    if (round % 50 == 0) {
      // A style the IDs name, and now and then one that an earlier entry
      // already has: lookups keep finding the first.
      append(0x40000000u | static_cast<uint32_t>(random() % 60));
    }
    std::vector<StyleTableEntry> moved;
    if (round % 700 == 0) moved = entries;  // the same entries in another block
    StyleTable table = Over(moved.empty() ? entries : moved);
    const std::u16string& id = idList[random() % idList.size()];
    const StyleTableEntry* got = Named(table, &ids, id);
    const StyleTableEntry* want = Scan(table, id);
    ASSERT_EQ(got, want) << "round " << round << " id " << std::string(id.begin(), id.end());
  }
}

// An ID that named no style names the one appended after it was asked.
TEST(CellStyleOf, FindsAStyleAppendedAfterAMiss) {
  std::vector<StyleTableEntry> entries = {{0x40000001u, 1, 0, 0, 0}};
  entries.reserve(4);
  StyleIds ids{};
  const std::u16string id = u"SFTCellStyle-7";
  EXPECT_EQ(Named(Over(entries), &ids, id), nullptr);
  entries.push_back({0x40000007u, 7, 0, 0, 0});
  EXPECT_EQ(Named(Over(entries), &ids, id), &entries[1]);
  EXPECT_EQ(Named(StyleTable{}, &ids, id), nullptr);
}

}  // namespace
