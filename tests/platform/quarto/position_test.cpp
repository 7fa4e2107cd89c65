// Saved positions: taken along a document and restored in shuffled order
// they give the same calls as reading on from there did; blocks the reader
// did not write are refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/quarto/quarto.h"
#include "tests/platform/quarto/reader_harness.h"
#include "tests/platform/quarto/xml_oracle.h"
#include "tests/support/fixture.h"

namespace quarto_test {
namespace {

// Drives a reader one call at a time and renders what each call gave.
// Start tags whose offset is a multiple of three are skipped when
// `skipSome` is set, so that positions after skips are taken too.
class Stepper {
 public:
  Stepper(XmlReader* reader, const Vocabulary& vocabulary, std::vector<std::string> locals, bool skipSome)
      : reader_(reader), vocabulary_(vocabulary), locals_(std::move(locals)), skipSome_(skipSome) {}

  bool inContent = false;

  // The queries on the start tag read last.
  std::string Attributes() {
    std::string out;
    for (const auto& ns : vocabulary_.namespaces()) {
      for (const std::string& local : locals_) {
        const uint16_t* value = nullptr;
        uint32_t length = 0;
        int16_t status = UTXMLGetAttribute(reader_, ns.number, local.c_str(), &value, &length);
        if (status == kXmlOk) {
          out += local + "=" + Utf8(std::u16string(reinterpret_cast<const char16_t*>(value), length - 1)) + ";";
        } else if (status != kXmlAttributeAbsent) {
          out += local + ":" + StatusName(status) + ";";
        }
      }
    }
    return out;
  }

  std::string Step(bool* done) {
    *done = false;
    if (inContent) {
      uint16_t buffer[5];
      uint32_t count = 0;
      int16_t status = UTXMLReadContent(reader_, 1, buffer, 5, &count);
      if (status != kXmlOk) {
        *done = true;
        return "content " + StatusName(status);
      }
      if (count == 0) {
        inContent = false;
        return "piece end";
      }
      return "piece " + Utf8(std::u16string(reinterpret_cast<const char16_t*>(buffer), count));
    }
    TagRecord tag{};
    int16_t status = UTXMLReadNextTag(reader_, &tag, nullptr);
    if (status == kXmlContent) {
      inContent = true;
      return "content";
    }
    if (status != kXmlOk) {
      *done = true;
      return "status " + StatusName(status);
    }
    bool end = tag.tagFlags & kTagFlagEnd;
    std::string out = (end ? "</" : "<") + vocabulary_.Name(tag.tagId) + "@" + std::to_string(tag.reserved3);
    if (!end && skipSome_ && tag.reserved0 % 3 == 0) {
      status = UTXMLSkipTag(reader_, tag.reserved0, tag.tagId, tag.tagFlags, tag.reserved3);
      out += " skipped:" + StatusName(status);
      if (status != kXmlOk) {
        *done = true;
        return out;
      }
    }
    return out + " " + Attributes();
  }

 private:
  XmlReader* reader_;
  const Vocabulary& vocabulary_;
  std::vector<std::string> locals_;
  bool skipSome_;
};

struct Saved {
  XmlPosition position;
  bool inContent;
  std::string attributes;
};

// Reads `xml` to the end taking a position before every call, then
// restores a shuffled sample of them (or all) and checks the next `span`
// calls, and the positions taken on the way, against the first reading.
void CheckRestores(const std::string& xml, std::vector<std::string> locals, bool skipSome, size_t sample,
                   size_t span) {
  std::vector<OracleEvent> events;
  ASSERT_TRUE(OracleEvents(xml, &events));
  Vocabulary vocabulary(events);
  MemoryMember member(xml);
  XmlReader block{};
  ASSERT_EQ(UTXMLInit(&block, &member.ops), kXmlOk);
  ASSERT_TRUE(vocabulary.Register(&block));
  Stepper stepper(&block, vocabulary, std::move(locals), skipSome);

  std::vector<Saved> saved;
  std::vector<std::string> steps;
  for (bool done = false; !done;) {
    Saved s;
    ASSERT_EQ(UTXMLGetStateInfo(&block, &s.position), kXmlOk);
    s.inContent = stepper.inContent;
    s.attributes = stepper.Attributes();
    saved.push_back(s);
    steps.push_back(stepper.Step(&done));
  }
  ASSERT_EQ(steps.back(), "status end");

  std::vector<size_t> order(saved.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::mt19937 random(20240607);
  std::shuffle(order.begin(), order.end(), random);
  if (order.size() > sample) order.resize(sample);
  for (size_t i : order) {
    ASSERT_EQ(UTXMLRestoreStateInfo(&block, &saved[i].position), kXmlOk) << "position " << i;
    stepper.inContent = saved[i].inContent;
    ASSERT_EQ(stepper.Attributes(), saved[i].attributes) << "attributes at position " << i;
    for (size_t k = i; k < steps.size() && k - i < span; ++k) {
      XmlPosition again;
      ASSERT_EQ(UTXMLGetStateInfo(&block, &again), kXmlOk);
      ASSERT_EQ(std::memcmp(&again, &saved[k].position, sizeof again), 0)
          << "the position at call " << k << " differs when reached from position " << i;
      bool done;
      ASSERT_EQ(stepper.Step(&done), steps[k]) << "call " << k << " after restoring position " << i;
    }
  }
  // All zeros is the start of the member.
  XmlPosition start{};
  ASSERT_EQ(UTXMLRestoreStateInfo(&block, &start), kXmlOk);
  stepper.inContent = false;
  EXPECT_EQ(stepper.Attributes(), "");
  for (size_t k = 0; k < steps.size() && k < span; ++k) {
    bool done;
    ASSERT_EQ(stepper.Step(&done), steps[k]) << "call " << k << " from the start";
  }
  EXPECT_EQ(UTXMLDeInit(&block), kXmlOk);
}

const std::string kDocument =
    "<?xml version='1.0'?>\n"
    "<a:r xmlns:a='urn:a' xmlns:b='urn:b' a:k='root'>\n"
    "  <a:x a:k='1' b:k='2'><a:y/>text <![CDATA[in <cdata> section]]> and more text<a:y a:k='3'/></a:x>\n"
    "  <a:x xmlns:a='urn:b' a:k='4'><a:y a:k='5'><a:z/><b:z b:k='6'/></a:y>\xF0\x9F\x98\x80 long text</a:x>\n"
    "  <x xmlns='urn:a' a:k='7'><y><z a:k='8'>deep</z></y><w xmlns=''/></x>\n"
    "  <!-- a comment --><?pi?>\n"
    "  <a:x a:k='9'/><a:x/><a:x>&lt;&#x1F601;&gt;</a:x>\n"
    "</a:r>\n";

TEST(Positions, RestoredInShuffledOrderOnAFixture) {
  CheckRestores(kDocument, {"k"}, false, SIZE_MAX, SIZE_MAX);
  CheckRestores(kDocument, {"k"}, true, SIZE_MAX, SIZE_MAX);
}

TEST(Positions, RestoredInShuffledOrderOnTheCorpus) {
  const std::vector<std::string> locals = {"ID", "IDREF", "s", "v", "ct", "name", "numcols", "ident",
                                           "fmt", "workspace-name", "string", "format-string"};
  for (const char* name : {"testNumbers.numbers", "tableNames.numbers", "testPages.pages"}) {
    SCOPED_TRACE(name);
    REQUIRE_CORPUS_MEMBER(xml, name, "index.xml");
    CheckRestores(xml, locals, true, 1500, 25);
  }
}

// Reads `calls` calls (tags and content announcements) and returns the
// position there.
XmlPosition PositionAfter(Reader& reader, int calls) {
  TagRecord tag{};
  for (int i = 0; i < calls; ++i) UTXMLReadNextTag(reader.get(), &tag, nullptr);
  XmlPosition position;
  EXPECT_EQ(UTXMLGetStateInfo(reader.get(), &position), kXmlOk);
  return position;
}

const std::string kSmall =
    "<t:root xmlns:t='urn:t'><t:a><t:b xmlns:t='urn:u'><t:a>x</t:a></t:b></t:a><t:c/></t:root>";

TEST(Positions, OpenElementsAndScopeComeBack) {
  Reader reader(kSmall);
  XmlPosition insideB = PositionAfter(reader, 3);  // <root <a <u:b
  EXPECT_EQ(reader.Trace(), "<u:a \"x\" </u:a </u:b </a <c </c </root end");
  ASSERT_EQ(UTXMLRestoreStateInfo(reader.get(), &insideB), kXmlOk);
  EXPECT_EQ(reader.Trace(), "<u:a \"x\" </u:a </u:b </a <c </c </root end");
  // End tags are still checked against the restored elements.
  Reader broken("<t:root xmlns:t='urn:t'><t:a><t:b></t:b></t:c></t:root>");
  XmlPosition insideA = PositionAfter(broken, 2);
  PositionAfter(broken, 2);  // <b </b
  ASSERT_EQ(UTXMLRestoreStateInfo(broken.get(), &insideA), kXmlOk);
  EXPECT_EQ(broken.Trace(), "<b </b mismatch");
}

// A look-ahead that runs into a fault goes back to where it was: the
// restore clears the failure, and reading on meets the fault again.
TEST(Positions, RestoreAfterAFailureResumesAndMeetsTheFaultAgain) {
  Reader broken("<t:root xmlns:t='urn:t'><t:a><t:b></t:b></t:c></t:root>");
  XmlPosition insideA = PositionAfter(broken, 2);
  EXPECT_EQ(broken.Trace(), "<b </b mismatch");
  ASSERT_EQ(UTXMLRestoreStateInfo(broken.get(), &insideA), kXmlOk);
  EXPECT_EQ(broken.Trace(), "<b </b mismatch");
  // A refused block leaves the reader failed; a good one recovers it.
  XmlPosition garbage;
  std::memset(garbage.bytes, 0xA5, sizeof garbage.bytes);
  EXPECT_EQ(UTXMLRestoreStateInfo(broken.get(), &garbage), kXmlErrorPosition);
  TagRecord tag{};
  EXPECT_EQ(UTXMLReadNextTag(broken.get(), &tag, nullptr), kXmlErrorPosition);
  ASSERT_EQ(UTXMLRestoreStateInfo(broken.get(), &insideA), kXmlOk);
  EXPECT_EQ(broken.Trace(), "<b </b mismatch");
}

TEST(Positions, BlocksTheReaderDidNotWriteAreRefused) {
  std::mt19937 random(7);
  XmlPosition garbage;
  for (uint8_t& byte : garbage.bytes) byte = uint8_t(random());
  XmlPosition ones;
  std::memset(ones.bytes, 0xFF, sizeof ones.bytes);
  Reader other(kSmall);
  XmlPosition fromOther = PositionAfter(other, 3);

  struct Case {
    const char* name;
    XmlPosition position;
  };
  const Case cases[] = {{"Garbage", garbage}, {"AllOnes", ones}, {"AnotherReader", fromOther}};
  for (const Case& c : cases) {
    Reader reader(kSmall);
    PositionAfter(reader, 3);
    EXPECT_EQ(UTXMLRestoreStateInfo(reader.get(), &c.position), kXmlErrorPosition) << c.name;
    TagRecord tag{};
    EXPECT_EQ(UTXMLReadNextTag(reader.get(), &tag, nullptr), kXmlErrorPosition) << c.name;
  }
  // Any single bit changed in a position this reader wrote.
  for (size_t bit = 0; bit < sizeof(XmlPosition) * 8; ++bit) {
    Reader reader(kSmall);
    XmlPosition position = PositionAfter(reader, 3);
    position.bytes[bit / 8] ^= uint8_t(1u << (bit % 8));
    ASSERT_EQ(UTXMLRestoreStateInfo(reader.get(), &position), kXmlErrorPosition) << "bit " << bit;
  }
  // The same block after the reader was set up again on the same member.
  MemoryMember member(kSmall);
  XmlReader block{};
  ASSERT_EQ(UTXMLInit(&block, &member.ops), kXmlOk);
  TagRecord tag{};
  ASSERT_EQ(UTXMLReadNextTag(&block, &tag, nullptr), kXmlOk);
  XmlPosition old;
  ASSERT_EQ(UTXMLGetStateInfo(&block, &old), kXmlOk);
  ASSERT_EQ(UTXMLDeInit(&block), kXmlOk);
  member.offset = 0;
  ASSERT_EQ(UTXMLInit(&block, &member.ops), kXmlOk);
  EXPECT_EQ(UTXMLRestoreStateInfo(&block, &old), kXmlErrorPosition);
  EXPECT_EQ(UTXMLDeInit(&block), kXmlOk);
}

}  // namespace
}  // namespace quarto_test
