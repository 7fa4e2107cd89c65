/*
 * Checks what ParseNumberFormat and ParseConditionalFormat read from small XML documents, and what
 * the emitter makes of the formats of a real stylesheet. A test moves the reader to the start tag
 * of the format, since the parsers take over from the tag just read, and then compares the filled
 * record with plain values. Document puts an sf:title right behind the format, so a following call
 * of NextTagId shows whether the parser used up its element and no more. Where a read is meant to
 * fail, the tests check the status and what the record holds by then.
 */
#include "filter/formats/number_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "filter/formats/cell_style.h"
#include "filter/formats/format_emit.h"
#include "filter/frame/tag_ids.h"
#include "platform/winheap/winheap.h"
#include "tests/support/fixture.h"
#include "tests/support/harness.h"

namespace {

// `body` inside a document root that declares the format's namespaces.
std::string Document(const std::string& body) {
  // The body must be well-formed and use only the prefixes declared here. The closing sf:title is
  // the marker that NextTagId is compared with.
  return "<?xml version=\"1.0\"?>\n"
         "<ls:document xmlns:ls=\"http://developer.apple.com/namespaces/ls\""
         " xmlns:sf=\"http://developer.apple.com/namespaces/sf\""
         " xmlns:sfa=\"http://developer.apple.com/namespaces/sfa\">" +
         body + "<sf:title/></ls:document>";
}

// The tag that follows the element just read: sf:title when the reader
// consumed the element up to and including its end tag.
uint32_t NextTagId(Harness& h) {
  // Moves the reader on by one tag, so it gives a meaningful answer once per parse and has to come
  // after it.
  TagRecord tag{};
  uint32_t extra = 0;
  int16_t status = UTXMLReadNextTag(h.reader(), &tag, &extra);
  // An end tag gives 0, just as a failed read does. A parser that stops before its own end tag, or
  // runs past the start of sf:title, therefore shows up as a value other than kSfTitle.
  return status == 0 && (tag.tagFlags & kTagFlagEnd) == 0 ? tag.tagId : 0;
}

std::u16string Text(const tern::WString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.data()), s.length());
}

// Lets a table row name the one member of NumberFormat that it checks through Get.
enum Field { kDecimals, kMinWidth, kNegative, kFraction, kCurrency, kSeparators, kAccounting };

// Widens counts, currency codes and flags to one type so that they share a column of expected
// values; a flag comes out as 0 or 1.
int64_t Get(const NumberFormat& f, Field field) {
  switch (field) {
    case kDecimals:
      return f.decimalPlaces;
    case kMinWidth:
      return f.minIntegerWidth;
    case kNegative:
      return f.negativeStyle;
    case kFraction:
      return f.fractionAccuracy;
    case kCurrency:
      return f.currency;
    case kSeparators:
      return f.showThousandsSeparator;
    case kAccounting:
      return f.accountingStyle;
  }
  // Not reached for the enumerators, each of which returns above; it gives the function a result
  // for other values.
  return 0;
}

struct AttributeCase {
  // Goes into the start tag as it stands, so it has to be valid XML attribute text.
  const char* attributes;
  Field field;
  int64_t expected;
};

// The result for decimals is the larger of two counts, each bounded first. 65535 becomes -1, so
// with 2 placeholders the result is 2; 4 with 1 placeholder stays 4; 65534 becomes -1 and 300
// becomes 255, so the result is 255. Widths combine in the same way, but one that is too large
// becomes 255 instead of being ignored.
TEST(ParseNumberFormat, AttributeRules) {
  // The fraction accuracy is kept with format type 4, and stays 0 with type 0 or without a type.
  // Currency codes and flags match exactly and with case: usd and USDX give no currency, and TRUE,
  // 1 and truer leave a flag off.
  const AttributeCase cases[] = {
      {"", kDecimals, -1},
      {"sf:format-decimal-places=\"2\"", kDecimals, 2},
      {"sf:format-decimal-places=\"65535\"", kDecimals, -1},
      {"sf:format-decimal-places=\"65535\" sf:non-space-decimal-placeholders=\"2\"", kDecimals, 2},
      {"sf:format-decimal-places=\"0\" sf:non-space-decimal-placeholders=\"3\"", kDecimals, 3},
      {"sf:format-decimal-places=\"4\" sf:non-space-decimal-placeholders=\"1\"", kDecimals, 4},
      // Counts beyond 255: decimal places count as none given, placeholder
      // counts and widths as 255.
      {"sf:format-decimal-places=\"255\"", kDecimals, 255},
      {"sf:format-decimal-places=\"256\"", kDecimals, -1},
      {"sf:format-decimal-places=\"65534\"", kDecimals, -1},
      {"sf:format-decimal-places=\"2000000000\"", kDecimals, -1},
      {"sf:format-decimal-places=\"65534\" sf:non-space-decimal-placeholders=\"300\"", kDecimals, 255},
      {"sf:min-integer-width=\"3\"", kMinWidth, 3},
      {"sf:min-integer-width=\"2\" sf:non-space-integer-placeholders=\"5\"", kMinWidth, 5},
      {"sf:min-integer-width=\"5\" sf:non-space-integer-placeholders=\"2\"", kMinWidth, 5},
      {"sf:min-integer-width=\"2000000000\"", kMinWidth, 255},
      {"sf:non-space-integer-placeholders=\"1000\"", kMinWidth, 255},
      {"sf:format-negative-style=\"2\"", kNegative, 2},
      {"sf:format-type=\"4\" sf:format-fraction-accuracy=\"8\"", kFraction, 8},
      {"sf:format-type=\"0\" sf:format-fraction-accuracy=\"-1\"", kFraction, 0},
      {"sf:format-fraction-accuracy=\"-3\"", kFraction, 0},
      {"sf:format-currency-code=\"USD\"", kCurrency, kCurrencyUsd},
      {"sf:format-currency-code=\"EUR\"", kCurrency, kCurrencyEur},
      {"sf:format-currency-code=\"GBP\"", kCurrency, kCurrencyGbp},
      {"sf:format-currency-code=\"JPY\"", kCurrency, kCurrencyJpy},
      {"sf:format-currency-code=\"usd\"", kCurrency, kCurrencyNone},
      {"sf:format-currency-code=\"USDX\"", kCurrency, kCurrencyNone},
      {"sf:format-currency-code=\"CHF\"", kCurrency, kCurrencyNone},
      {"sf:format-show-thousands-separator=\"true\"", kSeparators, 1},
      {"sf:format-show-thousands-separator=\"TRUE\"", kSeparators, 0},
      {"sf:format-show-thousands-separator=\"1\"", kSeparators, 0},
      {"sf:format-use-accounting-style=\"true\"", kAccounting, 1},
      {"sf:format-use-accounting-style=\"truer\"", kAccounting, 0},
  };
  for (const AttributeCase& c : cases) {
    SCOPED_TRACE(c.attributes);
    Harness h(Document(std::string("<sf:number-format ") + c.attributes + "/>"));
    ASSERT_EQ(h.SeekToStartTag(kSfNumberFormat), 0);
    NumberFormat f;
    EXPECT_EQ(ParseNumberFormat(h.reader(), &f), 0);
    EXPECT_EQ(Get(f, c.field), c.expected);
    // An element without children has to be used up as well, end tag included.
    EXPECT_EQ(NextTagId(h), kSfTitle);
  }
}

// The number after the dash becomes the low part of the reference: 12 is 0xC, giving 0x2000000C.
// The character reference arrives as the single character U+00A4, while the space and the
// apostrophes stay in the string. A default-format element goes through the same parser as a
// number-format.
TEST(ParseNumberFormat, IdAndFormatString) {
  Harness h(
      Document("<sf:default-format sfa:ID=\"SFUNumberFormat-12\" sf:format-string=\"&#xA4;#,##0.00 "
               "'kg'\"></sf:default-format>"));
  ASSERT_EQ(h.SeekToStartTag(kSfDefaultFormat), 0);
  NumberFormat f;
  EXPECT_EQ(ParseNumberFormat(h.reader(), &f), 0);
  EXPECT_EQ(f.ref, 0x2000000Cu);
  EXPECT_EQ(Text(f.formatString), u"\u00A4#,##0.00 'kg'");
  EXPECT_EQ(NextTagId(h), kSfTitle);
}

struct Node {
  std::u16string text;
  uint32_t position;
};

// Copies the list from head to tail, so the vector shows the order in which the strings were read.
std::vector<Node> Nodes(const NumberFormat& f) {
  std::vector<Node> nodes;
  for (const InterstitialString* s = f.interstitialHead; s != nullptr; s = s->next)
    nodes.push_back({Text(s->text), s->position});
  return nodes;
}

struct InterstitialCase {
  const char* name;
  const char* children;
  // The status expected from the parser; the nodes of a case are checked for failures too, because
  // what was read before one stays in the record.
  int16_t status;
  std::vector<Node> nodes;
};

// Indexes are matched to strings by order alone: the n-th index goes to the n-th string, whichever
// element the string came from. In the third case a and b come from separate elements and take 4
// and 1. A string without an index keeps position 0, while an index without a string ends the
// parse with status 9.
TEST(ParseNumberFormat, InterstitialStringsAndIndexes) {
  const InterstitialCase cases[] = {
      {"two strings, one index: the second keeps 0",
       "<sf:interstitial-strings><sf:string sfa:string=\"ab\"/><sf:string sfa:string=\"c\"/>"
       "</sf:interstitial-strings>"
       "<sf:interstitial-indexes><sf:number sfa:number=\"3\"/></sf:interstitial-indexes>",
       0,
       {{u"ab", 3}, {u"c", 0}}},
      {"an index without a number gives 0 and moves on",
       "<sf:interstitial-strings><sf:string sfa:string=\"a\"/><sf:string sfa:string=\"b\"/>"
       "</sf:interstitial-strings>"
       "<sf:interstitial-indexes><sf:number/><sf:number sfa:number=\"2\"/></sf:interstitial-indexes>",
       0,
       {{u"a", 0}, {u"b", 2}}},
      {"strings of a second element join the list",
       "<sf:interstitial-strings><sf:string sfa:string=\"a\"/></sf:interstitial-strings>"
       "<sf:interstitial-strings><sf:string sfa:string=\"b\"/></sf:interstitial-strings>"
       "<sf:interstitial-indexes><sf:number sfa:number=\"4\"/><sf:number sfa:number=\"1\"/>"
       "</sf:interstitial-indexes>",
       0,
       {{u"a", 4}, {u"b", 1}}},
      {"indexes before any string: 9",
       "<sf:interstitial-indexes><sf:number sfa:number=\"1\"/></sf:interstitial-indexes>",
       9,
       {}},
      {"more indexes than strings: 9, what was read stays",
       "<sf:interstitial-strings><sf:string sfa:string=\"a\"/></sf:interstitial-strings>"
       "<sf:interstitial-indexes><sf:number sfa:number=\"1\"/><sf:number sfa:number=\"2\"/>"
       "</sf:interstitial-indexes>",
       9,
       {{u"a", 1}}},
      {"a string without its text: the reader's status",
       "<sf:interstitial-strings><sf:string sfa:string=\"a\"/><sf:string/></sf:interstitial-strings>",
       kXmlAttributeAbsent,
       {{u"a", 0}}},
      // An end tag of a list element reads on to the next tag of that
      // element, as a start tag does.
      {"an end tag of interstitial-strings reads strings on",
       "<sf:interstitial-strings><sf:interstitial-strings/><sf:string sfa:string=\"b\"/></sf:interstitial-strings>",
       0,
       {{u"b", 0}}},
      {"an end tag of interstitial-indexes reads indexes on",
       "<sf:interstitial-strings><sf:string sfa:string=\"a\"/></sf:interstitial-strings>"
       "<sf:interstitial-indexes><sf:interstitial-indexes/><sf:number sfa:number=\"3\"/></sf:interstitial-indexes>",
       0,
       {{u"a", 3}}},
      {"other children are passed over with their content",
       "<sf:array><sf:interstitial-indexes><sf:number sfa:number=\"1\"/></sf:interstitial-indexes></sf:array>"
       "<sf:interstitial-strings><sf:array><sf:string sfa:string=\"x\"/></sf:array></sf:interstitial-strings>",
       0,
       {{u"x", 0}}},
  };
  for (const InterstitialCase& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(Document(std::string("<sf:number-format sf:format-string=\"0.0\" sf:format-decimal-places=\"1\">") +
                       c.children + "</sf:number-format>"));
    ASSERT_EQ(h.SeekToStartTag(kSfNumberFormat), 0);
    NumberFormat f;
    EXPECT_EQ(ParseNumberFormat(h.reader(), &f), c.status);
    // Holds for the failing cases too, since a failure among the children does not undo the
    // attributes of the parent.
    EXPECT_EQ(f.decimalPlaces, 1);
    std::vector<Node> nodes = Nodes(f);
    // Has to stop the test on a mismatch, because the loop uses one index for both vectors.
    ASSERT_EQ(nodes.size(), c.nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
      EXPECT_EQ(nodes[i].text, c.nodes[i].text) << "node " << i;
      EXPECT_EQ(nodes[i].position, c.nodes[i].position) << "node " << i;
    }
    // After a failure the reader may still be inside the element, so its place is checked only on
    // success.
    if (c.status == 0) {
      EXPECT_EQ(NextTagId(h), kSfTitle);
    }
  }
}

// A string's text that finds no memory throws; the node is already the
// record's, so nothing leaks and the record can still be destroyed.
TEST(ParseNumberFormat, OwnsTheNodeWhoseTextFindsNoMemory) {
  const std::string doc = Document(
      "<sf:number-format><sf:interstitial-strings><sf:string sfa:string=\"" + std::string(100, 't') +
      "\"/></sf:interstitial-strings></sf:number-format>");
  bool threw = false;
  // Which allocation belongs to the text is not known here, so n goes up by one, each time with a
  // fresh document and record, until the parser throws. Failures that cause no throw are passed
  // over, which is why the status is not looked at.
  for (uint64_t n = 1; n < 20 && !threw; ++n) {
    SCOPED_TRACE(n);
    Harness h(doc);
    ASSERT_EQ(h.SeekToStartTag(kSfNumberFormat), 0);
    NumberFormat f;
    // Set only after the document is open and the seek is done, so that the failure falls into the
    // parser's own work.
    winheap::FailAllocation(n);
    try {
      ParseNumberFormat(h.reader(), &f);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    // Reset before the checks and the destructors run, and also when nothing was thrown.
    winheap::FailAllocation(0);
    if (threw) {
      // A null head would mean that the throw came before the node was linked. Head and tail being
      // the same node with an empty text shows that it was linked first and filled afterwards.
      ASSERT_NE(f.interstitialHead, nullptr);
      EXPECT_EQ(f.interstitialHead, f.interstitialTail);
      EXPECT_TRUE(f.interstitialHead->text.empty());
    }
  }
  // Without this check the test would pass even if no round had reached the throw.
  EXPECT_TRUE(threw) << "no allocation of the string's text was reached";
}

// The value is pasted in as text, so a test decides its exact spelling.
std::string Pair(int op, const char* value) {
  return "<sf:pair><sf:pair-first sfa:number=\"" + std::to_string(op) + "\"/><sf:pair-second sfa:number=\"" + value +
         "\"/></sf:pair>";
}

// The ID shows up in the reference, so Format(2) is recognised in a slot by 0x20000002.
std::string Format(int id) { return "<sf:number-format sfa:ID=\"SFUNumberFormat-" + std::to_string(id) + "\"/>"; }

TEST(ParseConditionalFormat, ConditionsFormatsAndDefault) {
  // Conditions and formats stand in separate runs and are joined by order: operator 2 with value
  // 100 gets format 1, and operator 0 with value -5.25 gets format 2.
  Harness h(Document("<sf:conditional-number-format><sf:conditions>" + Pair(2, "100") + Pair(0, "-5.25") +
                     "</sf:conditions>" + Format(1) + Format(2) +
                     "<sf:default-format sfa:ID=\"SFUNumberFormat-9\"/></sf:conditional-number-format>"));
  ASSERT_EQ(h.SeekToStartTag(kSfConditionalNumberFormat), 0);
  ConditionalFormat c;
  EXPECT_EQ(ParseConditionalFormat(h.reader(), &c), 0);
  EXPECT_EQ(c.conditionCount, 2);
  EXPECT_EQ(c.conditionOperator[0], 2u);
  EXPECT_EQ(c.conditionOperator[1], 0u);
  // These values have exact binary forms, so comparing the doubles for equality is sound.
  EXPECT_EQ(c.conditionValue[0], 100.0);
  EXPECT_EQ(c.conditionValue[1], -5.25);
  EXPECT_EQ(c.conditionFormat[0].ref, 0x20000001u);
  EXPECT_EQ(c.conditionFormat[1].ref, 0x20000002u);
  // The slot beyond the two formats given keeps its initial state.
  EXPECT_EQ(c.conditionFormat[2].ref, kNoNumberFormat);
  EXPECT_EQ(c.defaultFormat.ref, 0x20000009u);
  EXPECT_EQ(NextTagId(h), kSfTitle);
}

// The record has three slots: later pairs and formats are read and dropped,
// and nothing beyond the slots is touched.
TEST(ParseConditionalFormat, DropsConditionsBeyondThree) {
  // Operators, values and IDs rise in step, so the loop below can work out each slot from k: slot
  // 2 holds operator 2, value 3.5 and reference 0x20000003.
  Harness h(Document("<sf:conditional-number-format><sf:conditions>" + Pair(0, "1.5") + Pair(1, "2.5") +
                     Pair(2, "3.5") + Pair(3, "4.5") + Pair(4, "5.5") + "</sf:conditions>" + Format(1) + Format(2) +
                     Format(3) + Format(4) + Format(5) +
                     "<sf:default-format sfa:ID=\"SFUNumberFormat-9\"/></sf:conditional-number-format>"));
  ASSERT_EQ(h.SeekToStartTag(kSfConditionalNumberFormat), 0);
  ConditionalFormat c;
  EXPECT_EQ(ParseConditionalFormat(h.reader(), &c), 0);
  EXPECT_EQ(c.conditionCount, 3);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(c.conditionOperator[k], static_cast<uint32_t>(k));
    EXPECT_EQ(c.conditionValue[k], 1.5 + k);
    EXPECT_EQ(c.conditionFormat[k].ref, 0x20000001u + k);
  }
  // The default format follows the two surplus formats, so finding it shows that they were read
  // over without ending the parse.
  EXPECT_EQ(c.defaultFormat.ref, 0x20000009u);
  EXPECT_EQ(NextTagId(h), kSfTitle);
}

// A number-format tag reads the next condition's format whether it is a
// start or an end tag. Here the first format stops at the default-format
// inside it; its end tag then reads a second format, which takes the
// attributes of the start tag read last (that default-format's) and ends
// at the outer default-format, which so never reaches the record.
TEST(ParseConditionalFormat, NumberFormatEndTagReadsTheNextFormat) {
  Harness h(Document("<sf:conditional-number-format><sf:number-format sfa:ID=\"SFUNumberFormat-1\">"
                     "<sf:default-format sfa:ID=\"SFUNumberFormat-9\"/></sf:number-format>"
                     "<sf:default-format sfa:ID=\"SFUNumberFormat-8\"/></sf:conditional-number-format>"));
  ASSERT_EQ(h.SeekToStartTag(kSfConditionalNumberFormat), 0);
  ConditionalFormat c;
  EXPECT_EQ(ParseConditionalFormat(h.reader(), &c), 0);
  EXPECT_EQ(c.conditionFormat[0].ref, 0x20000001u);
  // The 9 comes from the inner default-format; the 8 of the outer one ends up in no slot.
  EXPECT_EQ(c.conditionFormat[1].ref, 0x20000009u);
  EXPECT_EQ(c.conditionFormat[2].ref, kNoNumberFormat);
  EXPECT_EQ(c.defaultFormat.ref, kNoNumberFormat);
  EXPECT_EQ(NextTagId(h), kSfTitle);
}

TEST(ParseConditionalFormat, PairSecondWithoutNumberEndsWithZeroValue) {
  Harness h(Document(
      "<sf:conditional-number-format><sf:conditions><sf:pair><sf:pair-first sfa:number=\"1\"/><sf:pair-second/>"
      "</sf:pair></sf:conditions></sf:conditional-number-format>"));
  ASSERT_EQ(h.SeekToStartTag(kSfConditionalNumberFormat), 0);
  ConditionalFormat c;
  // A value other than 0 is put in beforehand so that the 0.0 expected below can only have been
  // written by the parser.
  c.conditionValue[0] = 7.0;
  EXPECT_EQ(ParseConditionalFormat(h.reader(), &c), kXmlAttributeAbsent);
  EXPECT_EQ(c.conditionOperator[0], 1u);
  EXPECT_EQ(c.conditionValue[0], 0.0);
  // The slot already has its operator, but a pair that breaks off is not counted.
  EXPECT_EQ(c.conditionCount, 0);
}

// Every number format of the real stylesheet reads without failure and
// makes short, closed blocks: the application's 65534 decimal places make
// no runaway of digit placeholders.
TEST(ParseNumberFormat, CorpusFormatsMakeShortClosedBlocks) {
  REQUIRE_CORPUS_MEMBER(xml, "testNumbers.numbers", "index.xml");
  Harness h(xml);
  ASSERT_EQ(h.openStatus(), 0);
  int formats = 0;
  int hugeDecimals = 0;
  // Each round goes on from where the last parse left the reader. Any status other than 0 ends the
  // loop, so the checks after it make sure that formats were in fact read.
  while (h.SeekToStartTag(kSfNumberFormat) == 0) {
    const uint16_t* value = nullptr;
    uint32_t length = 0;
    // Has to come before the parse, which moves the reader off this tag and turns 65534 into -1,
    // leaving no trace of it in the record. The length counts one unit more than the text, so
    // 65534 has length 6 and five units are compared.
    if (UTXMLGetAttribute(h.reader(), kNsSf, "format-decimal-places", &value, &length) == 0 &&
        std::u16string(reinterpret_cast<const char16_t*>(value), length - 1) == u"65534")
      ++hugeDecimals;
    NumberFormat f;
    ASSERT_EQ(ParseNumberFormat(h.reader(), &f), 0) << "format " << formats;
    h.ClearTrace();
    EmitNumberFormat(h.proc(), f, kFormatTypeNone);
    const std::string& trace = h.Trace();
    size_t opens = 0, closes = 0, lines = 0;
    // Stepping one past each match keeps the next search from finding the same one again.
    for (size_t at = 0; (at = trace.find('\n', at)) != std::string::npos; ++at) ++lines;
    for (size_t at = 0; (at = trace.find("SOOpenBlock", at)) != std::string::npos; ++at) ++opens;
    for (size_t at = 0; (at = trace.find("SOCloseBlock", at)) != std::string::npos; ++at) ++closes;
    // A format without ID would emit nothing, so this also requires each format here to have one.
    EXPECT_GE(opens, 1u) << "format " << formats;
    EXPECT_EQ(opens, closes) << "format " << formats;
    // The trace has one line for each host call, so a count of 65534 digits could not stay below
    // this limit.
    EXPECT_LE(lines, 40u) << "format " << formats << ":\n" << trace;
    ++formats;
  }
  EXPECT_GT(formats, 0);
  // Makes sure that the stylesheet really has a format with 65534 places, without which the line
  // limit would prove little.
  EXPECT_GT(hugeDecimals, 0);
}

}  // namespace
