// Allocation failure injected at each of the reader's allocations in turn:
// the reader reports kXmlErrorMemory from then on, never crashes, and
// releases everything at UTXMLDeInit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/quarto/quarto.h"
#include "platform/winheap/winheap.h"
#include "tests/platform/quarto/reader_harness.h"

namespace quarto_test {
namespace {

// A member that makes every kind of allocation happen: the document grows
// past the first buffer (its size is not told), a tag with many
// attributes, a declaration whose URI needs decoding, values and content
// to decode, positions saved and restored, a skip.
std::string Document() {
  std::string xml = "<t:root xmlns:t='urn&#58;t' t:a='x&amp;y'>";
  xml += "<t:b t:a0='' t:a1='' t:a2='' t:a3='' t:a4='' t:a5='' t:a6='' t:a7='' t:a8='' t:a9=''/>";
  for (int i = 0; i < 30; ++i) xml += "<t:c><t:d t:a='" + std::to_string(i) + "'>text&#x1F600;</t:d></t:c>";
  xml += "<t:e><t:f/><t:g>skipped</t:g></t:e>";
  xml += "<!--" + std::string(70000, '.') + "-->";
  return xml + "</t:root>";
}

// Everything the scenario's calls returned, in order.
std::vector<int16_t> Scenario(const std::string& xml) {
  std::vector<int16_t> statuses;
  MemoryMember member(xml);
  member.sizeKnown = false;
  XmlReader block{};
  statuses.push_back(UTXMLInit(&block, &member.ops));
  statuses.push_back(UTXMLAddTagMap(&block, "urn:t", kNsT, kNsT, kMapT, 9));
  statuses.push_back(UTXMLAddTagMap(&block, "urn:u", kNsU, kNsU, kMapU, 2));
  std::vector<XmlPosition> positions;
  for (;;) {
    TagRecord tag{};
    int16_t status = UTXMLReadNextTag(&block, &tag, nullptr);
    statuses.push_back(status);
    if (status == kXmlContent) {
      uint16_t buffer[8];
      uint32_t count = 0;
      statuses.push_back(UTXMLReadContent(&block, 1, buffer, 8, &count));
      continue;
    }
    if (status != kXmlOk) break;
    const uint16_t* value;
    uint32_t length;
    statuses.push_back(UTXMLGetAttribute(&block, kNsT, "a", &value, &length));
    XmlPosition position{};
    statuses.push_back(UTXMLGetStateInfo(&block, &position));
    positions.push_back(position);
    if (tag.tagId == 5 && !(tag.tagFlags & kTagFlagEnd)) {
      statuses.push_back(UTXMLSkipTag(&block, tag.reserved0, tag.tagId, tag.tagFlags, tag.reserved3));
    }
  }
  for (size_t i = 0; i < positions.size(); i += 7) {
    statuses.push_back(UTXMLRestoreStateInfo(&block, &positions[i]));
    const uint16_t* value;
    uint32_t length;
    statuses.push_back(UTXMLGetAttribute(&block, kNsT, "a", &value, &length));
  }
  statuses.push_back(UTXMLDeInit(&block));
  return statuses;
}

TEST(Allocation, EachFailureIsReportedAndNothingLeaks) {
  const std::string xml = Document();
  int64_t live = winheap::LiveBlocks();
  uint64_t before = winheap::AllocationCount();
  const std::vector<int16_t> reference = Scenario(xml);
  uint64_t allocations = winheap::AllocationCount() - before;
  for (int16_t status : reference) {
    ASSERT_TRUE(status == kXmlOk || status == kXmlContent || status == kXmlEndOfInput ||
                status == kXmlAttributeAbsent)
        << status;
  }
  ASSERT_GT(allocations, 10u);
  EXPECT_EQ(winheap::LiveBlocks(), live);

  for (uint64_t n = 1; n <= allocations; ++n) {
    winheap::FailAllocation(n);
    std::vector<int16_t> statuses = Scenario(xml);
    winheap::FailAllocation(0);
    EXPECT_EQ(winheap::LiveBlocks(), live) << "allocation " << n;
    // The same as without the failure up to the first kXmlErrorMemory,
    // which every later call repeats (the release itself succeeds).
    size_t i = 0;
    while (i + 1 < statuses.size() && i < reference.size() && statuses[i] == reference[i]) ++i;
    ASSERT_LT(i + 1, statuses.size()) << "allocation " << n << " made no call fail";
    EXPECT_EQ(statuses[i], kXmlErrorMemory) << "allocation " << n << ", call " << i;
    for (size_t j = i; j + 1 < statuses.size(); ++j) {
      ASSERT_EQ(statuses[j], kXmlErrorMemory) << "allocation " << n << ", call " << j;
    }
    EXPECT_EQ(statuses.back(), kXmlOk) << "allocation " << n;
  }
}

// Tags met again in their shape, and lookups on them, allocate nothing:
// a document with many of them takes as many allocations as one with few.
TEST(Allocation, NoneForEachTagOrLookup) {
  auto allocationsFor = [](int tags) {
    std::string xml = "<t:root xmlns:t='urn:t' xmlns:u='urn:u'>";
    for (int i = 0; i < tags; ++i) xml += "<t:c t:a='" + std::to_string(i % 10) + "' u:b='v'><t:d>x</t:d></t:c>";
    xml += "</t:root>";
    MemoryMember member(xml);
    XmlReader block{};
    const uint64_t before = winheap::AllocationCount();
    UTXMLInit(&block, &member.ops);
    UTXMLAddTagMap(&block, "urn:t", kNsT, kNsT, kMapT, 9);
    UTXMLAddTagMap(&block, "urn:u", kNsU, kNsU, kMapU, 2);
    TagRecord tag{};
    for (int16_t status = kXmlOk; status == kXmlOk || status == kXmlContent;) {
      status = UTXMLReadNextTag(&block, &tag, nullptr);
      const uint16_t* value;
      uint32_t length;
      UTXMLGetAttribute(&block, kNsT, "a", &value, &length);
      UTXMLGetAttribute(&block, kNsU, "b", &value, &length);
      UTXMLGetAttribute(&block, kNsU, "c", &value, &length);
    }
    const uint64_t made = winheap::AllocationCount() - before;
    UTXMLDeInit(&block);
    return made;
  };
  EXPECT_EQ(allocationsFor(1000), allocationsFor(10));
}

}  // namespace
}  // namespace quarto_test
