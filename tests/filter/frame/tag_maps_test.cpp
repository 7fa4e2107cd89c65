// The element vocabulary: each table against the format's list of names,
// and as the reader applies it to a document.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "filter/frame/filter_proc.h"
#include "numfilter/numfilter.h"
#include "filter/frame/tag_maps.h"
#include "numconv/host/memory_package.h"

namespace {

// Expected values for one tag table, kept apart from kTagMaps so that the two can disagree. A
// name's TagId follows from its place in names: firstTagId plus its index, so sf "array", at index
// 4, must be 305.
struct Vocabulary {
  const char* prefix;
  const char* uri;
  uint32_t namespaceNumber;
  uint32_t firstTagId;
  const char* names;  // blank-separated, in TagId order
};

// Rows stand in the order of kTagMaps, because the first test pairs them by index and the second
// takes row 1 to be ls. Names within a row run in byte order, capitals before small letters;
// inserting one shifts the expected TagId of every name after it.
const Vocabulary kVocabularies[] = {
    {"sf", "http://developer.apple.com/namespaces/sf", 300, 301,
     "SFTCellStylePropertyDateTimeFormat SFTCellStylePropertyDurationFormat SFTCellStylePropertyFormatType "
     "SFTCellStylePropertyNumberFormat array authors b cb cell-style cf cf-ref col-span columns comment "
     "conditional-number-format conditions copyright ct d datasource date-format date-format-ref default-format "
     "drawables du duration-format duration-format-ref f g grid grid-column interstitial-indexes "
     "interstitial-strings keywords layer layers metadata n number number-format number-format-ref o p pair "
     "pair-first pair-second pm projects rb rd rn s sl string t tabular-info tabular-model title v"},
    {"ls", "http://developer.apple.com/namespaces/ls", 700, 101,
     "array document page-info string stylesheet workspace workspace-array"},
    {"sfa", "http://developer.apple.com/namespaces/sfa", 100, 501, "s string"},
};

std::vector<std::string> Words(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

TEST(TagMapsTest, TablesFollowTheVocabulary) {
  // The bound comes from the tables, not from kVocabularies, so a table added to kTagMaps needs
  // its row here as well.
  for (uint32_t t = 0; t < kTagMapCount; ++t) {
    const Vocabulary& v = kVocabularies[t];
    const TagMap& map = kTagMaps[t];
    SCOPED_TRACE(v.prefix);
    EXPECT_STREQ(map.namespaceUri, v.uri);
    EXPECT_EQ(map.namespaceNumber, v.namespaceNumber);
    const std::vector<std::string> names = Words(v.names);
    // Fatal on mismatch, since the loop below runs to map.count and indexes names with it.
    ASSERT_EQ(map.count, names.size());
    for (uint32_t i = 0; i < map.count; ++i) {
      EXPECT_EQ(map.entries[i].tagId, v.firstTagId + i) << names[i];
      EXPECT_EQ(map.entries[i].name, names[i]);
      // Ascending by bytes, as the reader searches them.
      if (i > 0) {
        // Strictly less also rules out a duplicate name.
        EXPECT_LT(std::strcmp(map.entries[i - 1].name, map.entries[i].name), 0) << names[i];
      }
    }
  }
}

// A document holding every element of the vocabulary once, each with an
// attribute of its own namespace: the reader reports each under its TagId
// and finds the attribute under the namespace number.
TEST(TagMapsTest, ReaderReportsEveryElementUnderItsTagId) {
  std::string xml = "<?xml version=\"1.0\"?><ls:document";
  for (const Vocabulary& v : kVocabularies) xml += std::string(" xmlns:") + v.prefix + "=\"" + v.uri + "\"";
  xml += ">";
  // The root is itself a start tag and is reported first: ls starts at 101 and "document" has
  // index 1, giving 102. It turns up again as a child in the ls row.
  std::vector<uint32_t> expected = {kVocabularies[1].firstTagId + 1};  // ls:document
  for (const Vocabulary& v : kVocabularies) {
    uint32_t id = v.firstTagId;
    for (const std::string& name : Words(v.names)) {
      // The attribute's value is the element's expected TagId, as in <sf:array sf:k="305"/>, so
      // the loop below can tell whether an attribute belongs to the tag just reported.
      xml += std::string("<") + v.prefix + ":" + name + " " + v.prefix + ":k=\"" + std::to_string(id) + "\"/>";
      expected.push_back(id++);
    }
  }
  xml += "</ls:document>";

  numconv::MemoryPackage package(std::map<std::string, std::string>{{"index.xml", xml}});
  FilterProc* proc = VwAllocProc();
  ASSERT_NE(proc, nullptr);
  ASSERT_EQ(VwStreamOpen(package.document(), 0, 0, nullptr, proc), 0);
  std::vector<uint32_t> seen;
  TagRecord tag = {};
  uint32_t extra = 0;
  while (UTXMLReadNextTag(proc->state.reader, &tag, &extra) == 0) {
    // Only starts are counted; expected lists each element once.
    if (tag.tagFlags & kTagFlagEnd) continue;
    seen.push_back(tag.tagId);
    // The root carries namespace declarations but no k attribute.
    if (seen.size() == 1) continue;
    // Maps the TagId back to its namespace number, highest range first: 502 gives 100, 305 gives
    // 300 and 102 gives 700. A new vocabulary needs its own range here.
    const uint32_t number = tag.tagId >= 501 ? 100 : tag.tagId >= 301 ? 300 : 700;
    const uint16_t* value = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(UTXMLGetAttribute(proc->state.reader, number, "k", &value, &length), 0) << tag.tagId;
    const std::string id = std::to_string(tag.tagId);
    // The reported length is one more than the units of the value, so "305" comes with length 4.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(value), length - 1),
              std::u16string(id.begin(), id.end()));
  }
  // Comparing whole sequences catches a missing, an extra and a misplaced tag alike.
  EXPECT_EQ(seen, expected);
  VwStreamClose(0, proc);
  VwFreeProc(proc);
}

}  // namespace
