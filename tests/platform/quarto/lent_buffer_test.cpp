// The member read into memory the host lends (request 43): used when the
// size is known and the host answers, left for a heap block when the file
// delivers more than it said, never freed by the reader.

#include <gtest/gtest.h>

#include <string>

#include "platform/quarto/quarto.h"
#include "platform/winheap/winheap.h"
#include "tests/platform/quarto/reader_harness.h"

namespace quarto_test {
namespace {

const std::string kXml = "<t:root xmlns:t='urn:t'><t:a t:v='1'>text</t:a><t:b/></t:root>";
const std::string kTrace = "<root <a \"text\" </a <b </b </root end";

struct LendCase {
  const char* name;
  bool lends;
  bool sizeKnown;
  uint64_t reportedSize;  // UINT64_MAX: the truth
  bool asked;             // request 43 made
  bool readIntoLent;      // the member's bytes stand in the lent memory
};

const LendCase kCases[] = {
    {"lent", true, true, UINT64_MAX, true, true},
    {"refused", false, true, UINT64_MAX, true, false},
    {"size unknown", true, false, UINT64_MAX, false, false},
    {"more than told", true, true, 10, true, false},
};

TEST(LentBuffer, ReadsTheMemberWhereverItLands) {
  for (const LendCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const int64_t live = winheap::LiveBlocks();
    {
      // Set up before the reader starts: the member is read in UTXMLInit.
      MemoryMember member(kXml);
      member.ops.request = &MemoryMember::Request;
      member.lends = c.lends;
      member.sizeKnown = c.sizeKnown;
      member.reportedSize = c.reportedSize;
      XmlReader block{};
      ASSERT_EQ(UTXMLInit(&block, &member.ops), kXmlOk);
      ASSERT_EQ(UTXMLAddTagMap(&block, "urn:t", kNsT, kNsT, kMapT, 9), kXmlOk);
      EXPECT_EQ(member.lendRequests, c.asked ? 1 : 0);
      if (c.asked) {
        // The member, a spare byte and the padding.
        const uint64_t told = c.reportedSize != UINT64_MAX ? c.reportedSize : kXml.size();
        EXPECT_EQ(member.lendSize, told + 1 + 16);
      }
      const bool inLent = member.lent.size() >= kXml.size() &&
                          std::string(member.lent.begin(), member.lent.begin() + kXml.size()) == kXml;
      EXPECT_EQ(inLent, c.readIntoLent);
      if (inLent) {
        for (size_t i = kXml.size(); i < kXml.size() + 16; ++i) ASSERT_EQ(member.lent[i], 0) << i;
      }
      std::string trace;
      for (;;) {
        TagRecord tag{};
        int16_t status = UTXMLReadNextTag(&block, &tag, nullptr);
        if (status == kXmlContent) {
          uint16_t units[16];
          uint32_t count = 0;
          ASSERT_EQ(UTXMLReadContent(&block, 1, units, 16, &count), kXmlOk);
          trace += "\"" + Utf8(std::u16string(reinterpret_cast<const char16_t*>(units), count)) + "\" ";
          continue;
        }
        if (status != kXmlOk) {
          trace += StatusName(status);
          break;
        }
        trace += std::string((tag.tagFlags & kTagFlagEnd) ? "</" : "<") + TagName(tag.tagId) + " ";
      }
      EXPECT_EQ(trace, kTrace);
      // The lent memory is the host's: UTXMLDeInit must not give it to the heap.
      EXPECT_EQ(UTXMLDeInit(&block), kXmlOk);
    }
    EXPECT_EQ(winheap::LiveBlocks(), live);
  }
}

// A lend that is answered without memory counts as refused.
TEST(LentBuffer, AnAnswerWithoutMemoryIsARefusal) {
  MemoryMember member(kXml);
  member.ops.request = [](HostFile**, int32_t, void*, int32_t) -> int32_t { return 0; };
  XmlReader block{};
  ASSERT_EQ(UTXMLInit(&block, &member.ops), kXmlOk);
  ASSERT_EQ(UTXMLAddTagMap(&block, "urn:t", kNsT, kNsT, kMapT, 9), kXmlOk);
  TagRecord tag{};
  EXPECT_EQ(UTXMLReadNextTag(&block, &tag, nullptr), kXmlOk);
  EXPECT_EQ(tag.tagId, 9u);
  EXPECT_EQ(UTXMLDeInit(&block), kXmlOk);
}

}  // namespace
}  // namespace quarto_test
