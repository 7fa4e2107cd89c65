/*
 * Checks how StyleTableAppend builds a style table: how its heap block grows, what is left when
 * memory runs out, which values an entry takes from a CellStyle, and what the lookups return when
 * a style ID occurs twice. A Harness supplies the FilterProc and records the output trace, while
 * an OwnTable holds the table and frees its block. The growth and failure tests compare winheap
 * counters taken before and after the appends, so the order of counting and appending matters
 * there.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "filter/formats/cell_style.h"
#include "filter/formats/style_ref.h"
#include "module/host/process_heap.h"
#include "tests/support/harness.h"

namespace {

const char kDocument[] =
    "<?xml version=\"1.0\"?>\n"
    "<ls:document xmlns:ls=\"http://developer.apple.com/namespaces/ls\"/>";

// A table of the test's own, released at the end like VwStreamClose does.
struct OwnTable {
  // Starts with null pointers, so size() and capacity() are 0 and the first append has to
  // allocate.
  StyleTable table{};
  // Runs also when a failed ASSERT leaves the test early. The struct owns the block, so hand it on
  // by pointer or reference: a copy would free the same block a second time.
  ~OwnTable() { HeapFree(GetProcessHeap(), 0, table.block); }
  size_t size() const { return static_cast<size_t>(table.next - table.first); }
  size_t capacity() const { return static_cast<size_t>(table.end - table.first); }
};

// Style i names number format i, date format i and duration format i by
// reference, so every entry is told apart by its values.
void AppendNumbered(FilterProc* proc, OwnTable* t, uint32_t i) {
  // The number goes into the bits below the kind, so i = 12 gives style 0x4000000C; i has to stay
  // small enough not to reach the kind bits.
  CellStyle style(kKindCellStyle | i, kFormatTypeNone);
  style.numberFormatRef = kKindNumberFormat | i;
  style.dateFormatRef = kKindDateFormat | i;
  style.durationFormatRef = kKindDurationFormat | i;
  // A failed ASSERT returns from this helper only. The calling test goes on, and the missing entry
  // then shows up in its size or capacity checks.
  ASSERT_TRUE(StyleTableAppend(proc, &t->table, style)) << i;
}

void ExpectNumbered(const OwnTable& t, uint32_t count) {
  // Has to stop here on a mismatch, since the loop below would otherwise read past the entries in
  // use.
  ASSERT_EQ(t.size(), count);
  for (uint32_t i = 0; i < count; ++i) {
    const StyleTableEntry& e = t.table.first[i];
    EXPECT_EQ(e.styleRef, kKindCellStyle | i);
    EXPECT_EQ(e.numberFormatRef, kKindNumberFormat | i);
    EXPECT_EQ(e.dateFormatRef, kKindDateFormat | i);
    EXPECT_EQ(e.durationFormatRef, kKindDurationFormat | i);
    // AppendNumbered sets no fraction accuracy, so the style's initial 0 must arrive here.
    EXPECT_EQ(e.fractionAccuracy, 0u);
  }
}

TEST(StyleTableAppend, GrowsByTwelveEntriesKeepingEarlierOnes) {
  Harness h(kDocument);
  OwnTable t;
  // Taken after the Harness is built, so that allocations made during its setup don't count.
  const uint64_t before = winheap::AllocationCount();
  for (uint32_t i = 0; i < 12; ++i) AppendNumbered(h.proc(), &t, i);
  EXPECT_EQ(t.capacity(), 12u);
  EXPECT_EQ(winheap::AllocationCount() - before, 1u);
  EXPECT_EQ(t.table.first, t.table.block);

  // The 13th entry is the first to find the block full. ExpectNumbered then reads all 13 from the
  // new block, which shows that the 12 older ones came along.
  AppendNumbered(h.proc(), &t, 12);
  EXPECT_EQ(t.capacity(), 24u);
  EXPECT_EQ(winheap::AllocationCount() - before, 2u);
  ExpectNumbered(t, 13);

  // Entries 13 to 23 fill the block up to 24 and entry 24 makes it grow again. The step is a
  // constant 12: doubling would give 48 here, not 36.
  for (uint32_t i = 13; i < 25; ++i) AppendNumbered(h.proc(), &t, i);
  EXPECT_EQ(t.capacity(), 36u);
  EXPECT_EQ(winheap::AllocationCount() - before, 3u);
  ExpectNumbered(t, 25);
  EXPECT_EQ(h.Trace(), "");
}

// No memory for the first block, or for growing at the 13th entry: the old
// block is released, the table is left empty, SOAbort(13) goes out and
// nothing follows it.
TEST(StyleTableAppend, OutOfMemoryReleasesTheTableAndAborts) {
  // The number of entries already in the table when memory fails: with 0 the first block is
  // refused, with 12 the table is exactly full and the next append must grow it.
  for (uint32_t failAt : {0u, 12u}) {
    SCOPED_TRACE(failAt);
    Harness h(kDocument);
    OwnTable t;
    for (uint32_t i = 0; i < failAt; ++i) AppendNumbered(h.proc(), &t, i);
    // Counted after the filling loop, so for 12 entries the table's own block is included and its
    // release shows as one less.
    const int64_t liveBefore = winheap::LiveBlocks();
    CellStyle style(0x40000063, kFormatTypeNone);
    // Set around this one append and switched off before the checks, so that no other heap use of
    // the test falls under it.
    winheap::FailAllocation(1);
    const bool appended = StyleTableAppend(h.proc(), &t.table, style);
    winheap::FailAllocation(0);
    EXPECT_FALSE(appended);
    EXPECT_EQ(t.table.block, nullptr);
    EXPECT_EQ(t.table.first, nullptr);
    EXPECT_EQ(t.table.next, nullptr);
    EXPECT_EQ(t.table.end, nullptr);
    EXPECT_EQ(winheap::LiveBlocks(), liveBefore - (failAt > 0 ? 1 : 0));
    EXPECT_TRUE(h.proc()->aborted);
    EXPECT_EQ(h.Trace(), "SOAbort 13\n");
  }
}

// What an entry takes from a style: a format named by reference wins over
// one the style defines; the fraction accuracy comes from the style's own
// format only.
TEST(StyleTableAppend, FillsTheEntryFromTheStyle) {
  // The reference and the style's own format are given side by side for each kind, so a case can
  // set either, both or neither.
  struct Case {
    const char* name;
    StyleRef numberRef, ownNumber;
    int32_t ownFraction;
    StyleRef dateRef, ownDate, durationRef, ownDuration;
    StyleTableEntry expected;
  };
  // The last case shows two rules at once: the number format comes from the reference, yet the
  // fraction accuracy still comes from the own format. It also shows the conversion to unsigned,
  // where -2 is stored as 0xFFFFFFFE.
  const Case cases[] = {
      {"nothing at all", kNoNumberFormat, kNoNumberFormat, 0, kNoDateFormat, kNoDateFormat, kNoDurationFormat,
       kNoDurationFormat, {0x40000001, kNoNumberFormat, kNoDateFormat, kNoDurationFormat, 0}},
      {"own formats", kNoNumberFormat, 0x20000002, 0, kNoDateFormat, 0x10000003, kNoDurationFormat, 0x04000004,
       {0x40000001, 0x20000002, 0x10000003, 0x04000004, 0}},
      {"references win over own formats", 0x20000005, 0x20000002, 0, 0x10000006, 0x10000003, 0x04000007, 0x04000004,
       {0x40000001, 0x20000005, 0x10000006, 0x04000007, 0}},
      {"own fraction format", kNoNumberFormat, 0x20000002, 16, kNoDateFormat, kNoDateFormat, kNoDurationFormat,
       kNoDurationFormat, {0x40000001, 0x20000002, kNoDateFormat, kNoDurationFormat, 16}},
      {"reference beside an own fraction format", 0x20000005, 0x20000002, -2, kNoDateFormat, kNoDateFormat,
       kNoDurationFormat, kNoDurationFormat, {0x40000001, 0x20000005, kNoDateFormat, kNoDurationFormat, 0xFFFFFFFE}},
  };
  Harness h(kDocument);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new table for each case, so the entry under test is at index 0.
    OwnTable t;
    CellStyle style(0x40000001, kFormatTypeNone);
    style.numberFormatRef = c.numberRef;
    style.numberFormat.ref = c.ownNumber;
    style.numberFormat.fractionAccuracy = c.ownFraction;
    style.dateFormatRef = c.dateRef;
    style.ownDateFormatRef = c.ownDate;
    style.durationFormatRef = c.durationRef;
    style.ownDurationFormatRef = c.ownDuration;
    ASSERT_TRUE(StyleTableAppend(h.proc(), &t.table, style));
    ASSERT_EQ(t.size(), 1u);
    const StyleTableEntry& e = t.table.first[0];
    EXPECT_EQ(e.styleRef, c.expected.styleRef);
    EXPECT_EQ(e.numberFormatRef, c.expected.numberFormatRef);
    EXPECT_EQ(e.dateFormatRef, c.expected.dateFormatRef);
    EXPECT_EQ(e.durationFormatRef, c.expected.durationFormatRef);
    EXPECT_EQ(e.fractionAccuracy, c.expected.fractionAccuracy);
  }
}

// Two styles of one ID are both appended; the lookups find the first.
TEST(StyleTableAppend, KeepsDuplicatesAndLookupsFindTheFirst) {
  Harness h(kDocument);
  OwnTable t;
  CellStyle first(0x40000002, kFormatTypeNone);
  first.numberFormatRef = 0x20000001;
  first.ownDateFormatRef = 0x10000001;
  CellStyle second(0x40000002, kFormatTypeNone);
  second.numberFormatRef = 0x20000002;
  // Set on the second style only. A nonzero accuracy adds 0x08000000 to the looked-up number
  // format, so taking it from the wrong entry would give 0x28000001 below.
  second.numberFormat.fractionAccuracy = 4;
  second.ownDateFormatRef = 0x10000002;
  second.ownDurationFormatRef = 0x04000002;
  ASSERT_TRUE(StyleTableAppend(h.proc(), &t.table, first));
  ASSERT_TRUE(StyleTableAppend(h.proc(), &t.table, second));
  EXPECT_EQ(t.size(), 2u);
  EXPECT_EQ(LookupNumberFormat(t.table, 0x40000002), 0x20000001u);
  EXPECT_EQ(LookupDateFormat(t.table, 0x40000002), 0x10000001u);
  // The first entry has no duration format and the search still ends there; it doesn't go on to
  // the second entry's 0x04000002.
  EXPECT_EQ(LookupDurationFormat(t.table, 0x40000002), kNoDurationFormat);
}

}  // namespace
