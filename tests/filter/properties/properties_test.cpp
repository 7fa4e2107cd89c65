/*
 * Runs the metadata handler over small XML documents built in memory and checks which host
 * routines it calls, with what arguments and in what order. Metadata and Str build the documents,
 * ReadMetadata moves a Harness to the sf:metadata start tag and runs the element loop, and the
 * calls recorded by the Harness are compared as text with golden files or literals. Other tests
 * call the handler directly, put their own routine in place of the recorder's text output, or make
 * one allocation fail per run.
 */
#include "filter/properties/properties.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "numfilter/numfilter.h"
#include "filter/frame/tag_ids.h"
#include "filter/host/output_routines.h"
#include "filter/sections/element_loop.h"
#include "numconv/host/values.h"
#include "platform/winheap/winheap.h"
#include "tests/support/fixture.h"
#include "tests/support/golden.h"
#include "tests/support/harness.h"

namespace {

// Leaves ls:document open: Metadata adds the end tag, while the case whose input breaks off leaves
// it out.
const char kDocumentStart[] =
    "<?xml version=\"1.0\"?>"
    "<ls:document xmlns:sfa=\"http://developer.apple.com/namespaces/sfa\""
    " xmlns:sf=\"http://developer.apple.com/namespaces/sf\""
    " xmlns:ls=\"http://developer.apple.com/namespaces/ls\">";

std::string Metadata(const std::string& content) {
  return kDocumentStart + std::string("<sf:metadata>") + content + "</sf:metadata></ls:document>";
}

// The value goes into the attribute unescaped, so it must not contain a double quote, an ampersand
// or a less-than sign.
std::string Str(const std::string& value) { return "<sf:string sfa:string=\"" + value + "\"/>"; }

// Runs the metadata loop as the scanner does: right after the start tag of
// sf:metadata.
int16_t ReadMetadata(Harness& h) {
  // The loop reads on from the reader's current position, so the start tag must be consumed first.
  // A failed seek is returned as the status; ASSERT_EQ cannot be used here because it needs a
  // function returning void.
  int16_t seek = h.SeekToStartTag(kSfMetadata);
  EXPECT_EQ(seek, 0);
  if (seek != 0) return seek;
  return RunElementLoop(&HandleMetadataElement, h.proc());
}

// The text in what heads the case's section in the golden file, so rewording it changes the
// expected output.
struct MetadataCase {
  const char* what;
  std::string document;
  bool hostRewritesWord;  // the host puts 777 into the word of every block it opens
};

// The golden file shows for each case the status of the metadata loop and
// the trace.
TEST(HandleMetadataElement, EmitsPropertyBlocks) {
  // The golden file holds the cases in this order, so adding, moving or renaming one means
  // updating it too.
  const MetadataCase cases[] = {
      {"every property of the table",
       Metadata("<sf:title>" + Str("T") + "</sf:title><sf:authors>" + Str("A") + "</sf:authors><sf:comment>" +
                Str("C") + "</sf:comment><sf:keywords>" + Str("K") + "</sf:keywords><sf:projects>" + Str("P") +
                "</sf:projects><sf:copyright>" + Str("R") + "</sf:copyright>"),
       false},
      {"arrays and direct strings in document order",
       Metadata("<sf:authors><sf:array>" + Str("a1") + Str("a2") + Str("a3") + "</sf:array>" + Str("a4") +
                "<sf:array/></sf:authors>"),
       false},
      {"no children", Metadata(""), false},
      {"other elements passed over with their content",
       Metadata("<sf:calc-engine><sf:title>" + Str("hidden") + "</sf:title></sf:calc-engine><sf:title><sf:size>" +
                Str("hidden") + "</sf:size>" + Str("shown") + "</sf:title>"),
       false},
      {"empty values give no block",
       Metadata("<sf:title>" + Str("") + "</sf:title><sf:comment>" + Str("") + Str("c") + "</sf:comment>"), false},
      {"string without sfa:string ends the loop",
       Metadata("<sf:title>" + Str("t") + "<sf:string/>" + Str("lost") + "</sf:title><sf:comment>" + Str("lost") +
                "</sf:comment>"),
       false},
      {"metadata inside metadata", Metadata("<sf:title>" + Str("t") + "</sf:title><sf:metadata/>"), false},
      {"property inside the same property", Metadata("<sf:title><sf:title/>" + Str("lost") + "</sf:title>"), false},
      {"a property inside another is passed over",
       Metadata("<sf:title><sf:comment>" + Str("hidden") + "</sf:comment>" + Str("t") + "</sf:title>"), false},
      {"input ends inside metadata",
       kDocumentStart + std::string("<sf:metadata><sf:title>") + Str("t") + "</sf:title><sf:comment>", false},
      {"host rewrites the word of the copyright block",
       Metadata("<sf:copyright>" + Str("(c) \xC3\xA4") + "</sf:copyright><sf:title>" + Str("t") + "</sf:title>"),
       true},
  };
  std::string actual;
  for (const MetadataCase& c : cases) {
    // A new Harness for each case keeps reader position, trace and host callback from carrying
    // over to the next.
    Harness h(c.document);
    ASSERT_EQ(h.openStatus(), 0) << c.what;
    if (c.hostRewritesWord) {
      h.recorder().onOpenBlock = [](uint32_t, uint32_t, uint32_t* word) {
        // The callback can be handed a null word, hence the check before writing.
        if (word != nullptr) *word = 777;
      };
    }
    int16_t status = ReadMetadata(h);
    actual += "== " + std::string(c.what) + ": status " + std::to_string(status) + "\n" + h.Trace();
  }
  ExpectGolden("filter/properties/golden/metadata_cases.txt", actual);
}

// A property element met as an end tag still reads on as if inside it.
TEST(HandleMetadataElement, TakesAPropertyEndTagAsItsStart) {
  Harness h(Metadata("<sf:comment>" + Str("c") + "</sf:comment><sf:title>" + Str("t") + "</sf:title>"));
  // The seek stops behind the start tag of sf:comment, so its string child is still unread when
  // the handler is called.
  ASSERT_EQ(h.SeekToStartTag(kSfComment), 0);
  TagRecord endTag = h.tag();
  // Only this copy of the tag is marked as an end; the reader still stands inside the element. The
  // handler therefore finds "c" and emits its block, and sf:title stays out of the trace because
  // this single call stops short of it.
  endTag.tagFlags |= kTagFlagEnd;
  uint32_t extra = 0;
  uint8_t stop = 0;
  EXPECT_EQ(HandleMetadataElement(&endTag, &extra, &stop, h.proc()), 0);
  // A stop of 0 means that the loop would go on to the next element.
  EXPECT_EQ(stop, 0);
  EXPECT_EQ(h.Trace(),
            "SOOpenBlock 0xA0010004 1 &1\n"
            "SOSetCharSet 0x14B00000\n"
            "SOEmitText \"c\" 1 0x14B00000\n"
            "SOCloseBlock 0xA0010004 -1\n");
}

// Texts reach the host through this routine instead of the recorder's, so
// that long ones can be checked piece by piece.
std::vector<std::u16string> g_pieces;
// A plain function has nowhere to keep state of its own, so the pieces collect in the global
// g_pieces. Its parameters must match what the host interface passes, because the cast at
// registration hides any mismatch from the compiler.
void CapturePiece(const uint16_t* text, uint32_t count, uint32_t, UserWord, UserWord) {
  g_pieces.emplace_back(reinterpret_cast<const char16_t*>(text), count);
}

// Sizes in pieces count UTF-16 units, not characters or UTF-8 bytes.
struct LongTextCase {
  const char* what;
  std::u16string text;
  std::vector<size_t> pieces;
};

std::u16string Repeat(char16_t unit, size_t n) { return std::u16string(n, unit); }

std::string Utf8(const std::u16string& text) {
  std::string out;
  numconv::AppendUtf8(out, reinterpret_cast<const uint16_t*>(text.data()), text.size());
  return out;
}

// Nothing of a long text is lost: it goes out whole, in pieces of at most
// 65,535 units after the one SOSetCharSet, and no piece ends inside a
// surrogate pair.
TEST(EmitPropertyText, SendsLongTextsInPieces) {
  // The emoji takes two units, at indexes 65,534 and 65,535, so a cut after 65,535 units would
  // split it. The first piece must stop at 65,534, leaving the pair and "b" as a second piece of
  // 3.
  const std::u16string pairAtTheCut = Repeat(u'a', 65534) + u"\U0001F600" + u"b";
  const LongTextCase cases[] = {
      {"65,535 units: one piece", Repeat(u'x', 65535), {65535}},
      {"65,536 units", Repeat(u'x', 65536), {65535, 1}},
      {"70,000 units", Repeat(u'x', 70000), {65535, 4465}},
      {"three pieces", Repeat(u'x', 2 * 65535 + 1), {65535, 65535, 1}},
      {"surrogate pair at the cut", pairAtTheCut, {65534, 3}},
  };
  for (const LongTextCase& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h(Metadata("<sf:title>" + Str(Utf8(c.text)) + "</sf:title>"));
    ASSERT_EQ(h.openStatus(), 0);
    // Replaces the recorder's routine, which is why the expected trace below has no SOEmitText
    // line. It has to come after the Harness is built and before the loop runs.
    VwSetSoRtn(kSOEmitText, reinterpret_cast<SORoutine>(&CapturePiece), h.proc());
    // The global still holds the pieces of the previous case.
    g_pieces.clear();
    EXPECT_EQ(ReadMetadata(h), 0);
    EXPECT_EQ(h.Trace(),
              "SOOpenBlock 0xA0010004 6 &6\n"
              "SOSetCharSet 0x14B00000\n"
              "SOCloseBlock 0xA0010004 -1\n");
    std::vector<size_t> sizes;
    std::u16string whole;
    for (const std::u16string& piece : g_pieces) {
      sizes.push_back(piece.size());
      whole += piece;
    }
    EXPECT_EQ(sizes, c.pieces);
    // A plain truth check keeps a failure from printing tens of thousands of units.
    EXPECT_TRUE(whole == c.text);
  }
}

// Each allocation on the way fails in turn. The loop then ends with the
// reader's memory status, or the copy of the value throws (the export turns
// that into SOAbort(13)) before its block is opened; nothing leaks.
TEST(HandleMetadataElement, SurvivesExhaustedMemory) {
  const std::string doc = Metadata("<sf:title>" + Str(std::string(100, 'v')) + "</sf:title>");
  bool threw = false;
  // Here n picks the allocation that fails. Once n exceeds the number the loop makes, nothing
  // fails and the run must succeed.
  for (uint64_t n = 1; n < 50; ++n) {
    SCOPED_TRACE(n);
    // Counted before the Harness exists and compared after the inner block has destroyed it, so
    // its own blocks cancel out.
    int64_t blocksBefore = winheap::LiveBlocks();
    {
      Harness h(doc);
      ASSERT_EQ(h.SeekToStartTag(kSfMetadata), 0);
      // Armed only after the seek, so opening the document and reaching sf:metadata cannot use up
      // the count.
      winheap::FailAllocation(n);
      int16_t status = 0;
      bool thrown = false;
      try {
        status = RunElementLoop(&HandleMetadataElement, h.proc());
      } catch (const std::bad_alloc&) {
        thrown = true;
      }
      // Disarmed before the checks and the Harness's teardown, which a failure still pending could
      // otherwise hit.
      winheap::FailAllocation(0);
      if (thrown) {
        threw = true;
        EXPECT_EQ(h.Trace(), "");
      } else if (status == 0) {
        // A run reported as successful must have closed its block; status 0 with the property
        // missing would fail here.
        EXPECT_NE(h.Trace().find("SOCloseBlock 0xA0010004 -1"), std::string::npos);
      } else {
        EXPECT_EQ(status, kXmlErrorMemory);
      }
    }
    EXPECT_EQ(winheap::LiveBlocks(), blocksBefore);
  }
  // Without this the test could pass with the throwing path never taken.
  EXPECT_TRUE(threw) << "no allocation of the value's copy was reached";
}

TEST(HandleMetadataElement, ReadsTheCorpusMetadata) {
  REQUIRE_CORPUS_MEMBER(xml, "testNumbers.numbers", "index.xml");
  Harness h(xml);
  ASSERT_EQ(h.openStatus(), 0);
  int16_t status = ReadMetadata(h);
  // The status goes into the golden text, so a loop ending differently shows up even if the trace
  // is unchanged.
  ExpectGolden("filter/properties/golden/corpus_metadata.txt", "== status " + std::to_string(status) + "\n" + h.Trace());
}

}  // namespace
