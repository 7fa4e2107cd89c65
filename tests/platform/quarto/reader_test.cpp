// The pull reader on small documents: what it reports, what it refuses,
// attribute values, content pieces, skipping, set-up and limits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/quarto/quarto.h"
#include "tests/platform/quarto/reader_harness.h"

using quarto_test::kNsT;
using quarto_test::kNsU;
using quarto_test::Reader;
using quarto_test::StatusName;
using quarto_test::Utf8;

namespace {

const std::string kOpen = "<t:root xmlns:t='urn:t'>";
const std::string kClose = "</t:root>";
std::string InRoot(const std::string& inner) { return kOpen + inner + kClose; }

struct TraceCase {
  const char* name;
  std::string xml;
  const char* trace;
};

void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }

class TraceTest : public testing::TestWithParam<TraceCase> {};

TEST_P(TraceTest, ReportsTagsContentAndFinalStatus) {
  Reader reader(GetParam().xml);
  EXPECT_EQ(reader.Trace(), GetParam().trace);
  // A reader that has stopped stays where it stopped.
  TagRecord tag{};
  std::string last = GetParam().trace;
  last = last.substr(last.rfind(' ') + 1);
  EXPECT_EQ(StatusName(UTXMLReadNextTag(reader.get(), &tag, nullptr)), last);
}

// Documents the reader accepts.
INSTANTIATE_TEST_SUITE_P(
    Accepted, TraceTest,
    testing::Values(
        TraceCase{"EmptyElement", InRoot("<t:a/>"), "<root <a </a </root end"},
        TraceCase{"MarkAndDeclaration",
                  "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8' standalone='yes'?>\n"
                  "<t:root xmlns:t='urn:t'/>",
                  "<root </root end"},
        TraceCase{"DoctypePassedOver",
                  "<?xml version=\"1.0\"?>\n<!DOCTYPE t:root SYSTEM \"x.dtd\" [\n"
                  "  <!ELEMENT t:root ANY> <!ENTITY e \"<t:a/>]>\"> <!-- ] > -->\n"
                  "  <?pi ]>?> %pe;\n]>\n<t:root xmlns:t='urn:t'/>",
                  "<root </root end"},
        TraceCase{"CommentsAndPisAnywhere",
                  "<!--a--><?p x?>" + InRoot("<!--b--><?q?><t:a/>") + "<!--c--><?r?>\n",
                  "<root <a </a </root end"},
        TraceCase{"CommentsAndPisJoinContent", InRoot("x<!--c-->y<?p?>z<t:a/>w"),
                  "<root \"xyz\" <a </a \"w\" </root end"},
        TraceCase{"Cdata", InRoot("<![CDATA[<a>&amp;]]]]>"), "<root \"<a>&amp;]]\" </root end"},
        TraceCase{"CdataJoinsText", InRoot("a<![CDATA[b]]>c"), "<root \"abc\" </root end"},
        TraceCase{"WhiteSpaceRunsDropped",
                  InRoot("  \n\t<!--c-->  <t:a/>\r\n  <![CDATA[ \n ]]>&#32;&#x9;&#10;&#13;"),
                  "<root <a </a </root end"},
        TraceCase{"WhiteSpaceKeptAroundText", InRoot(" \n x \t"), "<root \" \n x \t\" </root end"},
        TraceCase{"References", InRoot("&lt;&gt;&amp;&apos;&quot;&#65;&#x42;&#x1F600;&#xe9;"),
                  "<root \"<>&'\"AB\xF0\x9F\x98\x80\xC3\xA9\" </root end"},
        TraceCase{"LineEnds", InRoot("a\r\nb\rc\nd&#13;"), "<root \"a\nb\nc\nd\r\" </root end"},
        TraceCase{"DefaultNamespace", "<root xmlns='urn:t'><a/><u:a xmlns:u='urn:u'/></root>",
                  "<root <a </a <u:a </u:a </root end"},
        TraceCase{"UnknownElements",
                  "<t:root xmlns:t='urn:t' xmlns:o='urn:other'><o:a/><plain/><t:zz/></t:root>",
                  "<root <? </? <? </? <? </? </root end"},
        TraceCase{"SameNameTwoNamespaces",
                  "<t:root xmlns:t='urn:t' xmlns:u='urn:u'><t:a/><u:a/><u:b/></t:root>",
                  "<root <a </a <u:a </u:a <u:b </u:b </root end"},
        TraceCase{"PrefixRedeclared", InRoot("<t:a xmlns:t='urn:u'><t:b/></t:a><t:b/>"),
                  "<root <u:a <u:b </u:b </u:a <b </b </root end"},
        TraceCase{"DefaultNamespaceUndeclared", "<root xmlns='urn:t'><a xmlns=''><b/></a><b/></root>",
                  "<root <? <? </? </? <b </b </root end"},
        TraceCase{"AnyPrefixForTheUri", "<x:root xmlns:x='urn:t'><x:a></x:a ></x:root>",
                  "<root <a </a </root end"},
        TraceCase{"WhiteSpaceInEndTags", InRoot("<t:a></t:a\t\n><t:abcdefghijklmnopq></t:abcdefghijklmnopq  >"),
                  "<root <a </a <? </? </root end"},
        TraceCase{"UriThroughReferences", "<t:root xmlns:t='urn&#58;t'/>", "<root </root end"},
        TraceCase{"NonAsciiNamesAndText",
                  InRoot("<\xC3\xA9 \xC3\xA9='\xE2\x82\xAC'/>\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80"),
                  "<root <? </? \"\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80\" </root end"},
        TraceCase{"XmlPrefixPredeclared", InRoot("<t:a xml:lang='en' xmlns:xml='http://www.w3.org/XML/1998/namespace'/>"),
                  "<root <a </a </root end"}));

// Documents the reader refuses, and where.
INSTANTIATE_TEST_SUITE_P(
    Refused, TraceTest,
    testing::Values(
        TraceCase{"BadUtf8InContent", InRoot("ok\xC3\x28"), "<root \"\" encoding"},
        TraceCase{"OverlongUtf8", InRoot("\xC0\xAF"), "<root encoding"},
        TraceCase{"Utf8Surrogate", InRoot("\xED\xA0\x80"), "<root encoding"},
        TraceCase{"BadUtf8InAttribute", "<t:root xmlns:t='urn:t' a='\xFF'/>", "encoding"},
        TraceCase{"BadUtf8InName", InRoot("<a\xC3/>"), "<root encoding"},
        TraceCase{"BadUtf8InComment", "<!--\xFE--><t:root xmlns:t='urn:t'/>", "encoding"},
        TraceCase{"BadUtf8BetweenTags", InRoot("<t:a/>\xF5\x80\x80\x80"),
                  "<root <a </a encoding"},
        TraceCase{"ControlCharacter", InRoot("\x01"), "<root syntax"},
        TraceCase{"ZeroByte", InRoot(std::string("a\0b", 3)), "<root \"\" syntax"},
        TraceCase{"NotACharacter", InRoot("\xEF\xBF\xBF"), "<root syntax"},
        TraceCase{"MismatchedEndTag", InRoot("<t:a></t:b>"), "<root <a mismatch"},
        TraceCase{"LongerEndTagName", InRoot("<t:a></t:ab>"), "<root <a mismatch"},
        TraceCase{"LongEndTagNames", InRoot("<t:abcdefghijklmnopq></t:abcdefghijklmnopq><t:abcdefgh></t:abcdefgh>"),
                  "<root <? </? <? </? </root end"},
        TraceCase{"LongEndTagNameDiffersLate", InRoot("<t:abcdefghijklmnopq></t:abcdefghijklmnopr>"),
                  "<root <? mismatch"},
        TraceCase{"LongEndTagNameDiffersEarly", InRoot("<t:abcdefghijklmnopq></t:bbcdefghijklmnopq>"),
                  "<root <? mismatch"},
        TraceCase{"LongEndTagNameLonger", InRoot("<t:abcdefghijklmnopq></t:abcdefghijklmnopqr>"),
                  "<root <? mismatch"},
        TraceCase{"EndTagOtherPrefixSameUri", "<t:root xmlns:t='urn:t' xmlns:s='urn:t'></s:root>",
                  "<root mismatch"},
        TraceCase{"MissingEndTag", kOpen + "<t:a>", "<root <a truncated"},
        TraceCase{"CutInEndTag", kOpen + "</t:ro", "<root truncated"},
        TraceCase{"CutInStartTag", "<t:root xmlns:t='urn:t' a='1", "truncated"},
        TraceCase{"CutInComment", kOpen + "<!-- x -", "<root truncated"},
        TraceCase{"CutInCdata", kOpen + "<![CDATA[x", "<root \"\" truncated"},
        TraceCase{"CutInReference", kOpen + "x&am", "<root \"\" truncated"},
        TraceCase{"NoRoot", "<?xml version='1.0'?><!-- only -->", "truncated"},
        TraceCase{"EmptyMember", "", "truncated"},
        TraceCase{"SecondRoot", "<t:root xmlns:t='urn:t'/><t:root xmlns:t='urn:t'/>",
                  "<root </root syntax"},
        TraceCase{"TextAfterRoot", "<t:root xmlns:t='urn:t'/> x", "<root </root syntax"},
        TraceCase{"TextBeforeRoot", "x<t:root xmlns:t='urn:t'/>", "syntax"},
        TraceCase{"LessThanInAttribute", "<t:root xmlns:t='urn:t' a='<'/>", "syntax"},
        TraceCase{"UndeclaredElementPrefix", "<t:root/>", "namespace"},
        TraceCase{"UndeclaredAttributePrefix", "<t:root xmlns:t='urn:t' q:a='1'/>", "namespace"},
        TraceCase{"PrefixBoundToEmptyUri", InRoot("<t:a xmlns:t=''/>"), "<root namespace"},
        TraceCase{"PrefixOutOfScope", InRoot("<t:a xmlns:v='urn:u'/><v:b/>"), "<root <a </a namespace"},
        TraceCase{"TwoColons", InRoot("<t:a:b/>"), "<root namespace"},
        TraceCase{"XmlnsPrefixOnElement", InRoot("<xmlns:a/>"), "<root namespace"},
        TraceCase{"XmlPrefixRebound", InRoot("<t:a xmlns:xml='urn:t'/>"), "<root namespace"},
        TraceCase{"OtherEntity", InRoot("&nbsp;"), "<root syntax"},
        TraceCase{"EntityDeclaredInDoctype",
                  "<!DOCTYPE r [<!ENTITY e 'x'>]><t:root xmlns:t='urn:t'>&e;</t:root>",
                  "<root syntax"},
        TraceCase{"OtherEntityInAttribute", "<t:root xmlns:t='urn:t' a='&e;'/>", "syntax"},
        TraceCase{"ReferenceToZero", InRoot("&#0;"), "<root syntax"},
        TraceCase{"ReferenceToSurrogate", InRoot("&#xD800;"), "<root syntax"},
        TraceCase{"ReferenceBeyondUnicode", InRoot("&#x110000;"), "<root syntax"},
        TraceCase{"ReferenceHugeNumber", InRoot("&#99999999999999999999;"), "<root syntax"},
        TraceCase{"ReferenceWithoutDigits", InRoot("&#;"), "<root syntax"},
        TraceCase{"ReferenceWithoutSemicolon", InRoot("&amp x"), "<root syntax"},
        TraceCase{"CdataEndInText", InRoot("a]]>b"), "<root \"\" syntax"},
        TraceCase{"DuplicateAttribute", "<t:root xmlns:t='urn:t' a='1' a='2'/>", "syntax"},
        TraceCase{"DuplicateAmongMany",
                  "<t:root xmlns:t='urn:t' a0='' a1='' a2='' a3='' a4='' a5='' a6='' a7='' a8='' "
                  "a9='' a4=''/>",
                  "syntax"},
        TraceCase{"DuplicateDeclaration", "<t:root xmlns:t='urn:t' xmlns:t='urn:u'/>", "syntax"},
        TraceCase{"AttributeWithoutValue", "<t:root xmlns:t='urn:t' a/>", "syntax"},
        TraceCase{"AttributesNotSeparated", "<t:root xmlns:t='urn:t' a='1'b='2'/>", "syntax"},
        TraceCase{"DoubleHyphenInComment", "<!-- a -- b --><t:root xmlns:t='urn:t'/>", "syntax"},
        TraceCase{"DeclarationNotAtStart", " <?xml version='1.0'?><t:root xmlns:t='urn:t'/>",
                  "syntax"},
        TraceCase{"OtherEncodingDeclared",
                  "<?xml version='1.0' encoding='UTF-16'?><t:root xmlns:t='urn:t'/>", "encoding"},
        TraceCase{"Utf16Mark", std::string("\xFF\xFE<\0r\0/\0>\0", 10), "encoding"},
        TraceCase{"DoctypeTwice", "<!DOCTYPE a><!DOCTYPE a><t:root xmlns:t='urn:t'/>", "syntax"},
        TraceCase{"DoctypeInsideRoot", InRoot("<!DOCTYPE a>"), "<root syntax"},
        TraceCase{"DoctypeAfterRoot", "<t:root xmlns:t='urn:t'/><!DOCTYPE a>", "<root </root syntax"},
        TraceCase{"SpaceAfterLessThan", InRoot("< t:a/>"), "<root syntax"},
        TraceCase{"DigitAfterLessThan", InRoot("<1/>"), "<root syntax"},
        TraceCase{"CutAfterLessThan", kOpen + "<", "<root truncated"},
        TraceCase{"CutAfterEndTagName", kOpen + "<t:a></t:a", "<root <a truncated"},
        TraceCase{"CutInLongEndTagName", kOpen + "<t:abcdefghijklmnopq></t:abcdefghijklmnop", "<root <? truncated"},
        TraceCase{"EndTagWithoutName", InRoot("</>"), "<root mismatch"},
        TraceCase{"EndTagWhiteSpaceThenOther", InRoot("<t:a></t:a\t x>"), "<root <a syntax"}));

// Inner start tags that begin in the common shape and leave it: the general
// scan takes over and accepts or refuses them as it would have from the start.
INSTANTIATE_TEST_SUITE_P(
    LeavingTheCommonShape, TraceTest,
    testing::Values(
        TraceCase{"WhiteSpaceAroundEquals", InRoot("<t:a t:x='1' t:y = '2'/>"), "<root <a </a </root end"},
        TraceCase{"ReferenceInValue", InRoot("<t:a t:x='1' t:y='&amp;'/>"), "<root <a </a </root end"},
        TraceCase{"OtherQuoteInValue", InRoot("<t:a t:x=\"it's\"/>"), "<root <a </a </root end"},
        TraceCase{"DeclarationLast", InRoot("<t:a v:x='1' xmlns:v='urn:u'><v:b/></t:a>"),
                  "<root <a <u:b </u:b </a </root end"},
        TraceCase{"LongPrefix", "<t:root xmlns:t='urn:t' xmlns:longprefix='urn:u'><longprefix:a longprefix:x='1' t:y='2'/></t:root>",
                  "<root <u:a </u:a </root end"},
        TraceCase{"XmlPrefix", InRoot("<t:a xml:lang='en'/>"), "<root <a </a </root end"},
        TraceCase{"SpaceBeforeEmptyEnd", InRoot("<t:a t:x='1' />"), "<root <a </a </root end"},
        TraceCase{"DuplicateLater", InRoot("<t:a t:x='1' t:y='2' t:x='3'/>"), "<root syntax"},
        TraceCase{"UndeclaredPrefixLater", InRoot("<t:a t:x='1' q:y='2'/>"), "<root namespace"},
        TraceCase{"NotSeparatedLater", InRoot("<t:a t:x='1't:y='2'/>"), "<root syntax"},
        TraceCase{"EmptyLocalName", InRoot("<t:a t:='1'/>"), "<root namespace"},
        TraceCase{"SecondColon", InRoot("<t:a t:x:y='1'/>"), "<root namespace"},
        TraceCase{"DigitStartsName", InRoot("<t:a 1x='1'/>"), "<root syntax"},
        TraceCase{"SlashWithoutEnd", InRoot("<t:a t:x='1' / >"), "<root syntax"},
        TraceCase{"LessThanInValue", InRoot("<t:a t:x='<'/>"), "<root syntax"},
        TraceCase{"CutInValue", kOpen + "<t:a t:x='1", "<root truncated"},
        TraceCase{"CutAfterValue", kOpen + "<t:a t:x='1'", "<root truncated"}));

// A start tag whose names were met before, under the same bindings, is
// taken by its kept shape: each case reads a first tag, then one like it
// but for one thing, and lists every start tag with its t:x and u:x.
struct ShapeCase {
  const char* name;
  std::string inner;  // inside a root that binds t and u
  const char* seen;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class ShapeTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeTest, MetAgainReadsAsTheFirstTime) {
  Reader reader("<t:root xmlns:t='urn:t' xmlns:u='urn:u'>" + GetParam().inner + "</t:root>");
  std::string seen;
  for (;;) {
    TagRecord tag{};
    int16_t status = UTXMLReadNextTag(reader.get(), &tag, nullptr);
    if (status != kXmlOk) {
      seen += StatusName(status);
      break;
    }
    if (tag.tagFlags & kTagFlagEnd) continue;
    seen += quarto_test::TagName(tag.tagId) + ":" + reader.Attribute(kNsT, "x") + "," +
            reader.Attribute(kNsU, "x") + " ";
  }
  EXPECT_EQ(seen, GetParam().seen);
}

INSTANTIATE_TEST_SUITE_P(
    ShapesMetAgain, ShapeTest,
    testing::Values(
        ShapeCase{"Same", "<t:a t:x='1' u:x='2'/><t:a t:x='3' u:x='4'/>", "root:-,- a:1,2 a:3,4 end"},
        ShapeCase{"ValueOfAnotherLength", "<t:a t:x='1' u:x='2'/><t:a t:x='12345678901234567890' u:x=''/>",
                  "root:-,- a:1,2 a:12345678901234567890, end"},
        ShapeCase{"ValueWithAReference", "<t:a t:x='1' u:x='2'/><t:a t:x='&lt;' u:x='&#65;'/>",
                  "root:-,- a:1,2 a:<,A end"},
        ShapeCase{"ElementNameChanged", "<t:a t:x='1' u:x='2'/><t:b t:x='3' u:x='4'/><u:a t:x='5' u:x='6'/>",
                  "root:-,- a:1,2 b:3,4 u:a:5,6 end"},
        ShapeCase{"AttributeNameChanged", "<t:a t:x='1' u:x='2'/><t:a t:x='3' u:y='4'/><t:a u:x='5' t:x='6'/>",
                  "root:-,- a:1,2 a:3,- a:6,5 end"},
        ShapeCase{"LongerName", "<t:a t:x='1'/><t:a t:xy='2'/><t:ab t:x='3'/>",
                  "root:-,- a:1,- a:-,- ?:3,- end"},
        ShapeCase{"LongNamesDifferLate",
                  "<t:a t:abcdefghij='1' t:x='2'/><t:a t:abcdefghik='3' t:x='4'/><t:a t:abcdefghij='5' t:x='6'/>",
                  "root:-,- a:2,- a:4,- a:6,- end"},
        ShapeCase{"FewerOrMoreAttributes", "<t:a t:x='1' u:x='2'/><t:a t:x='3'/><t:a t:x='5' u:x='6' t:z='7'/>",
                  "root:-,- a:1,2 a:3,- a:5,6 end"},
        ShapeCase{"OtherWhiteSpaceAndQuotes", "<t:a t:x='1' u:x='2'/><t:a\n\tt:x=\"3\"   u:x='4' />",
                  "root:-,- a:1,2 a:3,4 end"},
        ShapeCase{"BindingsChangedInBetween",
                  "<t:a t:x='1' u:x='2'/><t:c xmlns:t='urn:u' xmlns:u='urn:t'><t:a t:x='3' u:x='4'/></t:c>"
                  "<t:a t:x='5' u:x='6'/>",
                  "root:-,- a:1,2 ?:-,- u:a:4,3 a:5,6 end"},
        ShapeCase{"DeeperUnderTheSameBindings", "<t:a t:x='1'/><t:b><t:a t:x='2'/></t:b>",
                  "root:-,- a:1,- b:-,- a:2,- end"},
        ShapeCase{"DuplicateWhereTheShapeHadAnother", "<t:a t:x='1' u:x='2'/><t:a t:x='3' t:x='4'/>",
                  "root:-,- a:1,2 syntax"},
        ShapeCase{"FaultAfterAKnownName", "<t:a t:x='1'/><t:a t:x='<'/>", "root:-,- a:1,- syntax"},
        ShapeCase{"AttributesNotSeparated", "<t:a t:x='1' u:x='2'/><t:a t:x='1'u:x='2'/>",
                  "root:-,- a:1,2 syntax"},
        ShapeCase{"TabInAValue", "<t:a t:x='1' u:x='2'/><t:a t:x='a\tb' u:x='4'/><t:a t:x='5' u:x='6'/>",
                  "root:-,- a:1,2 a:a b,4 a:5,6 end"},
        ShapeCase{"NonAsciiInAValue", "<t:a t:x='1' u:x='2'/><t:a t:x='\xC3\xA9' u:x='4'/>",
                  "root:-,- a:1,2 a:\xC3\xA9,4 end"},
        ShapeCase{"ControlByteInAValue", "<t:a t:x='1' u:x='2'/><t:a t:x='1' u:x='\x01'/>",
                  "root:-,- a:1,2 syntax"},
        ShapeCase{"NameChangedBeyondSixteenBytes",
                  "<t:a t:abcdefghijklmnopqrst='1' t:x='2'/><t:a t:abcdefghijklmnopqrsu='3' t:x='4'/>"
                  "<t:a t:abcdefghijklmnopqrst='5' t:x='6'/>",
                  "root:-,- a:2,- a:4,- a:6,- end"},
        ShapeCase{"LongPrefixChangedEarly",
                  "<t:c xmlns:vaaaaaaaaaaaaaaaaa='urn:u' xmlns:waaaaaaaaaaaaaaaaa='urn:t'>"
                  "<t:a vaaaaaaaaaaaaaaaaa:x='1'/><t:a waaaaaaaaaaaaaaaaa:x='2'/></t:c>",
                  "root:-,- c:-,- a:-,1 a:2,- end"},
        ShapeCase{"LongElementName",
                  "<t:abcdefghijklmnopq t:x='1'/><t:abcdefghijklmnopq t:x='2'/><t:abcdefghijklmnopr t:x='3'/>",
                  "root:-,- ?:1,- ?:2,- ?:3,- end"},
        ShapeCase{"EmptyOrNot", "<t:a t:x='1'/><t:a t:x='2'></t:a><t:a t:x='3' ></t:a>",
                  "root:-,- a:1,- a:2,- a:3,- end"},
        ShapeCase{"NoAttributes", "<t:b/><t:b></t:b><t:b t:x='1'/><t:bc/><t:b>",
                  "root:-,- b:-,- b:-,- b:1,- ?:-,- b:-,- mismatch"}));


// Attribute values as the reader hands them out.
struct AttributeCase {
  const char* name;
  std::string attributes;  // written into the start tag of the document's one element
  uint32_t ns;
  const char* local;
  const char* value;  // as UTF-8; "-" for absent
};

void PrintTo(const AttributeCase& c, std::ostream* os) { *os << c.name; }

class AttributeTest : public testing::TestWithParam<AttributeCase> {};

// On the root, whose declarations send it through the general scan, and on
// an element inside it, which the one-pass scan of common tags takes.
TEST_P(AttributeTest, DecodesTheValueAskedFor) {
  const AttributeCase& c = GetParam();
  const std::string declarations = "<t:root xmlns:t='urn:t' xmlns:u='urn:u' xmlns:o='urn:other'";
  for (bool inner : {false, true}) {
    SCOPED_TRACE(inner ? "inner element" : "root");
    Reader reader(inner ? declarations + "><t:a " + c.attributes + "/></t:root>"
                        : declarations + " " + c.attributes + "/>");
    TagRecord tag{};
    ASSERT_EQ(UTXMLReadNextTag(reader.get(), &tag, nullptr), kXmlOk);
    if (inner) {
      ASSERT_EQ(UTXMLReadNextTag(reader.get(), &tag, nullptr), kXmlOk);
    }
    EXPECT_EQ(reader.Attribute(c.ns, c.local), c.value);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, AttributeTest,
    testing::Values(
        AttributeCase{"Plain", "t:a='12.5'", kNsT, "a", "12.5"},
        AttributeCase{"Empty", "t:a=''", kNsT, "a", ""},
        AttributeCase{"SingleQuotesHoldDouble", "t:a='say \"hi\"'", kNsT, "a", "say \"hi\""},
        AttributeCase{"DoubleQuotesHoldSingle", "t:a=\"it's\"", kNsT, "a", "it's"},
        AttributeCase{"Entities", "t:a='&lt;&gt;&amp;&apos;&quot;'", kNsT, "a", "<>&'\""},
        AttributeCase{"CharacterReferences", "t:a='&#xA4;&#164;&#x1F600;'", kNsT, "a",
                      "\xC2\xA4\xC2\xA4\xF0\x9F\x98\x80"},
        AttributeCase{"LiteralWhiteSpaceNormalised", "t:a='a\tb\nc\r\nd\re  f'", kNsT, "a",
                      "a b c d e  f"},
        AttributeCase{"WhiteSpaceByReferenceKept", "t:a='&#9;&#10;&#13;&#32;'", kNsT, "a", "\t\n\r "},
        AttributeCase{"NonAscii", "t:a='\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80'", kNsT, "a",
                      "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        AttributeCase{"OtherNamespaceSameLocal", "u:a='1' t:a='2'", kNsU, "a", "1"},
        AttributeCase{"NotInAskedNamespace", "u:a='1'", kNsT, "a", "-"},
        AttributeCase{"UnprefixedNeverMatches", "a='1'", kNsT, "a", "-"},
        AttributeCase{"UnregisteredUri", "o:a='1'", kNsT, "a", "-"},
        AttributeCase{"UnregisteredNumber", "t:a='1'", 99, "a", "-"},
        AttributeCase{"PrefixOfLocalName", "t:ab='1'", kNsT, "a", "-"},
        AttributeCase{"LongerThanLocalName", "t:a='1'", kNsT, "ab", "-"},
        AttributeCase{"DeclarationIsNoAttribute", "xmlns:a='urn:t'", kNsT, "a", "-"},
        AttributeCase{"ManyAttributes",
                      "t:a0='' t:a1='' t:a2='' t:a3='' t:a4='' t:a5='' t:a6='' t:a7='' t:a8='' "
                      "t:a9='' t:z='last'",
                      kNsT, "z", "last"}));

TEST(AttributeLookup, FollowsTheStartTagReadLast) {
  Reader reader(
      "<t:root xmlns:t='urn:t' t:n='root'><t:a t:n='a' xmlns:t='urn:u'><t:b t:n='b'/></t:a>"
      "<t:c/></t:root>");
  TagRecord tag{};
  std::vector<std::string> seen;
  while (UTXMLReadNextTag(reader.get(), &tag, nullptr) == kXmlOk) {
    seen.push_back(quarto_test::TagName(tag.tagId) + ((tag.tagFlags & kTagFlagEnd) ? "/" : "") + ":" +
                   reader.Attribute(kNsT, "n") + "," + reader.Attribute(kNsU, "n"));
  }
  // Within a, t is bound to urn:u; the values stay after the end tags that
  // follow, until the next start tag (c has none).
  EXPECT_EQ(seen, (std::vector<std::string>{"root:root,-", "u:a:-,a", "u:b:-,b", "u:b/:-,b",
                                            "u:a/:-,b", "c:-,-", "c/:-,-", "root/:-,-"}));
}

TEST(AttributeLookup, AbsentBeforeTheFirstTagAndLeavesTheOutputsAlone) {
  Reader reader(InRoot(""));
  const uint16_t* value = nullptr;
  uint32_t length = 77;
  EXPECT_EQ(UTXMLGetAttribute(reader.get(), kNsT, "a", &value, &length), kXmlAttributeAbsent);
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(length, 77u);
}

TEST(Content, PiecesNeverSplitASurrogatePair) {
  // Text of one-unit and two-unit characters, through references too.
  const std::string text = "a\xF0\x9F\x98\x80" "bc&#x1F601;\xF0\x9F\x98\x82" "d";
  const std::u16string expected = u"a\U0001F600bc\U0001F601\U0001F602d";
  for (uint32_t capacity : {2u, 3u, 4u, 5u, 256u}) {
    Reader reader(InRoot(text));
    TagRecord tag{};
    ASSERT_EQ(UTXMLReadNextTag(reader.get(), &tag, nullptr), kXmlOk);
    ASSERT_EQ(UTXMLReadNextTag(reader.get(), &tag, nullptr), kXmlContent);
    std::u16string all;
    std::vector<uint16_t> buffer(capacity);
    for (;;) {
      uint32_t count = 99;
      ASSERT_EQ(UTXMLReadContent(reader.get(), 1, buffer.data(), capacity, &count), kXmlOk);
      ASSERT_LE(count, capacity);
      if (count == 0) break;
      EXPECT_FALSE(buffer[count - 1] >= 0xD800 && buffer[count - 1] < 0xDC00)
          << "piece of " << capacity << " ends inside a pair";
      all.append(reinterpret_cast<const char16_t*>(buffer.data()), count);
    }
    EXPECT_EQ(all, expected) << "capacity " << capacity;
  }
}

TEST(Content, NextTagPassesOverWhatIsLeft) {
  Reader reader(InRoot("<t:a>first part of a long text</t:a><t:b>x</t:b>"));
  TagRecord tag{};
  ASSERT_EQ(UTXMLReadNextTag(reader.get(), &tag, nullptr), kXmlOk);
  ASSERT_EQ(UTXMLReadNextTag(reader.get(), &tag, nullptr), kXmlOk);  // a
  ASSERT_EQ(UTXMLReadNextTag(reader.get(), &tag, nullptr), kXmlContent);
  EXPECT_EQ(tag.tagId, 1u) << "status 101 leaves the record as it was";
  uint16_t buffer[4];
  uint32_t count = 0;
  ASSERT_EQ(UTXMLReadContent(reader.get(), 1, buffer, 4, &count), kXmlOk);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(reader.Trace(), "</a <b \"x\" </b </root end");
  // Content is announced once: without reading it, the next call goes on.
  Reader unread(InRoot("x<t:a/>"));
  EXPECT_EQ(unread.Trace(), "<root \"x\" <a </a </root end");
  Reader skipped(InRoot("x<t:a/>"));
  ASSERT_EQ(UTXMLReadNextTag(skipped.get(), &tag, nullptr), kXmlOk);
  ASSERT_EQ(UTXMLReadNextTag(skipped.get(), &tag, nullptr), kXmlContent);
  ASSERT_EQ(UTXMLReadNextTag(skipped.get(), &tag, nullptr), kXmlOk);
  EXPECT_EQ(tag.tagId, 1u);
}

TEST(Content, NothingWhenNoneWasAnnounced) {
  Reader reader(InRoot("<t:a/>"));
  TagRecord tag{};
  ASSERT_EQ(UTXMLReadNextTag(reader.get(), &tag, nullptr), kXmlOk);
  uint16_t buffer[8];
  uint32_t count = 5;
  EXPECT_EQ(UTXMLReadContent(reader.get(), 1, buffer, 8, &count), kXmlOk);
  EXPECT_EQ(count, 0u);
}

// Reads tags until the start tag with `tagId`; returns its record.
TagRecord ReadTo(Reader& reader, uint32_t tagId) {
  TagRecord tag{};
  while (UTXMLReadNextTag(reader.get(), &tag, nullptr) == kXmlOk) {
    if (tag.tagId == tagId && !(tag.tagFlags & kTagFlagEnd)) return tag;
  }
  ADD_FAILURE() << "no start tag " << tagId;
  return tag;
}

TEST(SkipTag, PassesOverTheWholeElement) {
  struct Case {
    const char* name;
    std::string inner;  // inside t:a, which is skipped
    const char* rest;
  };
  const Case cases[] = {
      {"Nested", "<t:a><t:a>x</t:a><t:b/></t:a>", "<c </c </root end"},
      {"Content", "text<![CDATA[<t:b>]]>more", "<c </c </root end"},
      {"Empty", "", "<c </c </root end"},
      {"MismatchInside", "<t:b></t:c>", "mismatch"},
      {"BadUtf8Inside", "<t:b>\xFF</t:b>", "encoding"},
      {"CutInside", "<t:b>", "truncated"},
  };
  for (const Case& c : cases) {
    std::string xml = kOpen + "<t:a t:n='skipped'>" + c.inner;
    if (std::string(c.rest) != "truncated") xml += "</t:a><t:c/>" + kClose;
    Reader reader(xml);
    TagRecord a = ReadTo(reader, 1);
    int16_t status = UTXMLSkipTag(reader.get(), a.reserved0, a.tagId, a.tagFlags, a.reserved3);
    if (status != kXmlOk) {
      EXPECT_EQ(StatusName(status), c.rest) << c.name;
      continue;
    }
    EXPECT_EQ(reader.Attribute(kNsT, "n"), "skipped") << c.name;
    EXPECT_EQ(reader.Trace(), c.rest) << c.name;
  }
}

TEST(SkipTag, EmptyElementAndEndTagRecords) {
  Reader reader(InRoot("<t:a/><t:b></t:b><t:c/>"));
  TagRecord a = ReadTo(reader, 1);
  ASSERT_EQ(UTXMLSkipTag(reader.get(), a.reserved0, a.tagId, a.tagFlags, a.reserved3), kXmlOk);
  TagRecord tag{};
  ASSERT_EQ(UTXMLReadNextTag(reader.get(), &tag, nullptr), kXmlOk);
  EXPECT_EQ(tag.tagId, 2u);
  ASSERT_EQ(UTXMLReadNextTag(reader.get(), &tag, nullptr), kXmlOk);
  ASSERT_TRUE(tag.tagFlags & kTagFlagEnd);
  // An end tag's record: nothing happens.
  EXPECT_EQ(UTXMLSkipTag(reader.get(), tag.reserved0, tag.tagId, tag.tagFlags, tag.reserved3), kXmlOk);
  EXPECT_EQ(reader.Trace(), "<c </c </root end");
}

TEST(SkipTag, RefusesARecordOfAClosedElement) {
  for (bool siblingOpen : {false, true}) {
    Reader reader(InRoot("<t:a></t:a><t:b></t:b>"));
    TagRecord a = ReadTo(reader, 1);
    TagRecord tag{};
    ASSERT_EQ(UTXMLReadNextTag(reader.get(), &tag, nullptr), kXmlOk);  // </t:a>
    // With b open, a's record has the depth of an open element but not its tag.
    if (siblingOpen) ReadTo(reader, 2);
    EXPECT_EQ(UTXMLSkipTag(reader.get(), a.reserved0, a.tagId, a.tagFlags, a.reserved3), kXmlErrorState);
    EXPECT_EQ(UTXMLReadNextTag(reader.get(), &tag, nullptr), kXmlErrorState);
  }
}

// The nesting-only pass lands where the checking skip does in well-formed
// elements, whatever the markup inside holds; a fault it does not look for
// goes unnoticed, the end of the document does not.
// Calls refused on a reader that may go on, at a tag taken by its kept
// shape (the calls' common case): the refusal sticks, as every failure
// does, and a restore does not clear it.
TEST(SetUp, RefusedCallsStick) {
  struct Case {
    const char* name;
    int16_t (*call)(XmlReader*, const TagRecord&);
  };
  const Case cases[] = {
      {"lookup without a name",
       [](XmlReader* r, const TagRecord&) {
         const uint16_t* v;
         uint32_t n;
         return UTXMLGetAttribute(r, kNsT, nullptr, &v, &n);
       }},
      {"lookup without a value",
       [](XmlReader* r, const TagRecord&) {
         uint32_t n;
         return UTXMLGetAttribute(r, kNsT, "x", nullptr, &n);
       }},
      {"lookup without a length",
       [](XmlReader* r, const TagRecord&) {
         const uint16_t* v;
         return UTXMLGetAttribute(r, kNsT, "x", &v, nullptr);
       }},
      {"next tag without a record",
       [](XmlReader* r, const TagRecord&) { return UTXMLReadNextTag(r, nullptr, nullptr); }},
      {"skip of an element not open",
       [](XmlReader* r, const TagRecord& t) {
         return UTXMLSkipTag(r, t.reserved0 + 1, t.tagId, t.tagFlags, t.reserved3);
       }},
      {"pass of an element not open",
       [](XmlReader* r, const TagRecord& t) { return UTXMLPassTag(r, t.reserved0, t.tagFlags, t.reserved3 + 1); }},
  };
  for (const Case& c : cases) {
    Reader reader(InRoot("<t:a t:x='1'/><t:a t:x='2'/>"));
    ReadTo(reader, 1);
    XmlPosition at{};
    ASSERT_EQ(UTXMLGetStateInfo(reader.get(), &at), kXmlOk);
    const TagRecord second = ReadTo(reader, 1);
    ASSERT_EQ(reader.Attribute(kNsT, "x"), "2") << c.name;
    EXPECT_EQ(c.call(reader.get(), second), kXmlErrorState) << c.name;
    EXPECT_EQ(reader.Attribute(kNsT, "x"), "state") << c.name;
    TagRecord next{};
    EXPECT_EQ(UTXMLReadNextTag(reader.get(), &next, nullptr), kXmlErrorState) << c.name;
    EXPECT_EQ(UTXMLRestoreStateInfo(reader.get(), &at), kXmlErrorState) << c.name;
  }
}

// Lookups on a tag taken by its kept shape answer as on the tag the shape
// was kept from: names that share a first byte, a namespace or a prefix,
// unprefixed names, names one byte longer or shorter, numbers no map has.
TEST(AttributeLookup, TagTakenByItsShapeAnswersAsTheScannedOne) {
  const std::string tag = "<t:a t:xa='1' t:xb='2' u:xb='3' xb='4' t:x='5'/>";
  std::string second = tag;
  for (char& c : second) {
    if (c >= '1' && c <= '5') c = char(c + 4);
  }
  Reader reader("<t:root xmlns:t='urn:t' xmlns:u='urn:u'>" + tag + second + "</t:root>");
  struct Lookup {
    uint32_t ns;
    const char* local;
  };
  const Lookup lookups[] = {{kNsT, "xa"}, {kNsT, "xb"}, {kNsU, "xb"}, {kNsT, "x"}, {kNsU, "x"},
                            {kNsT, "xbc"}, {kNsT, ""}, {kNsU, "xa"}, {99, "xa"}, {kNsT, "a"}, {kNsT, "ya"}};
  std::vector<std::string> seen;
  for (int i = 0; i < 2; ++i) {
    ReadTo(reader, 1);
    std::string values;
    for (const Lookup& l : lookups) values += reader.Attribute(l.ns, l.local) + " ";
    seen.push_back(values);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1 2 3 5 - - - - - - - ", "5 6 7 9 - - - - - - - "}));
}

// The skipped or passed element's start tag stays the one read last when
// it was taken by its kept shape, and a restored position reads it anew.
TEST(AttributeLookup, TagTakenByItsShapeAfterSkipPassAndRestore) {
  Reader reader(kOpen + "<t:a t:n='1'/><t:a t:n='2'><t:b t:n='in'/></t:a><t:a t:n='3'>x</t:a>" +
                "<t:a t:n='4'><t:a t:n='in'/></t:a><t:c/>" + kClose);
  ReadTo(reader, 1);
  EXPECT_EQ(reader.Attribute(kNsT, "n"), "1");
  TagRecord second = ReadTo(reader, 1);
  XmlPosition at{};
  ASSERT_EQ(UTXMLGetStateInfo(reader.get(), &at), kXmlOk);
  EXPECT_EQ(reader.Attribute(kNsT, "n"), "2");
  ASSERT_EQ(UTXMLSkipTag(reader.get(), second.reserved0, second.tagId, second.tagFlags, second.reserved3), kXmlOk);
  EXPECT_EQ(reader.Attribute(kNsT, "n"), "2");
  TagRecord third = ReadTo(reader, 1);
  ASSERT_EQ(UTXMLSkipTag(reader.get(), third.reserved0, third.tagId, third.tagFlags, third.reserved3), kXmlOk);
  EXPECT_EQ(reader.Attribute(kNsT, "n"), "3");
  TagRecord fourth = ReadTo(reader, 1);
  ASSERT_EQ(UTXMLPassTag(reader.get(), fourth.reserved0, fourth.tagFlags, fourth.reserved3), kXmlOk);
  EXPECT_EQ(reader.Attribute(kNsT, "n"), "4");
  EXPECT_EQ(reader.Attribute(kNsT, "m"), "-");
  ASSERT_EQ(UTXMLRestoreStateInfo(reader.get(), &at), kXmlOk);
  EXPECT_EQ(reader.Attribute(kNsT, "n"), "2");
  EXPECT_EQ(reader.Attribute(kNsU, "n"), "-");
  EXPECT_EQ(reader.Trace(), "<b </b </a <a \"x\" </a <a <a </a </a <c </c </root end");
}

// Restored to the start, or to a position taken before the first tag, the
// reader has no start tag read: lookups are absent however the tag read
// before the restore was taken.
TEST(AttributeLookup, AbsentAfterARestoreToBeforeTheFirstTag) {
  Reader reader(kOpen + "<t:a t:n='1'/><t:a t:n='2'/>" + kClose);
  XmlPosition before{};
  ASSERT_EQ(UTXMLGetStateInfo(reader.get(), &before), kXmlOk);
  const XmlPosition start{};
  const XmlPosition* const positions[] = {&start, &before};
  for (const XmlPosition* at : positions) {
    ReadTo(reader, 1);
    ReadTo(reader, 1);
    ASSERT_EQ(reader.Attribute(kNsT, "n"), "2");
    ASSERT_EQ(UTXMLRestoreStateInfo(reader.get(), at), kXmlOk);
    EXPECT_EQ(reader.Attribute(kNsT, "n"), "-");
    EXPECT_EQ(reader.Trace(), "<root <a </a <a </a </root end");
    ASSERT_EQ(UTXMLRestoreStateInfo(reader.get(), &start), kXmlOk);
  }
}

TEST(PassTag, LandsWhereSkipTagLands) {
  struct Case {
    const char* name;
    std::string inner;  // inside t:a, which is passed over
    const char* rest;
  };
  const Case cases[] = {
      {"Nested", "<t:a><t:a>x</t:a><t:b/></t:a>", "<c </c </root end"},
      {"Empty", "", "<c </c </root end"},
      {"MarkupInValues", "<t:b t:n='a>b' t:m=\"</t:a>'\"/><t:b t:n=\"/\">x</t:b>", "<c </c </root end"},
      {"CommentsPisCdata", "<!-- </t:a> -> --><?p </t:a> ? ?><![CDATA[</t:a>]]]]>x", "<c </c </root end"},
      {"EndTagWithSpace", "<t:b></t:b  >", "<c </c </root end"},
      {"LongTag", "<t:b t:x='" + std::string(100, 'y') + "' t:z=\"'\" " + std::string(40, ' ') + "/>",
       "<c </c </root end"},
      {"MismatchInsideUnnoticed", "<t:b></t:c>", "<c </c </root end"},
      {"CutInside", "<t:b>", "truncated"},
      {"CutInValue", "<t:b t:n='>", "truncated"},
      {"CutInComment", "<!-- ", "truncated"},
      {"ZeroByteInside", std::string("<t:b>\0</t:b>", 12), "syntax"},
  };
  for (const Case& c : cases) {
    std::string xml = kOpen + "<t:a t:n='passed'>" + c.inner;
    if (std::string(c.rest) != "truncated") xml += "</t:a><t:c/>" + kClose;
    Reader reader(xml);
    TagRecord a = ReadTo(reader, 1);
    int16_t status = UTXMLPassTag(reader.get(), a.reserved0, a.tagFlags, a.reserved3);
    if (status != kXmlOk) {
      EXPECT_EQ(StatusName(status), c.rest) << c.name;
      continue;
    }
    EXPECT_EQ(reader.Attribute(kNsT, "n"), "passed") << c.name;
    EXPECT_EQ(reader.Trace(), c.rest) << c.name;
  }
}

TEST(PassTag, FromInsideTheElementAndAfterAnEmptyOne) {
  {
    // From content inside a CDATA section of a child, two levels closed.
    Reader reader(InRoot("<t:a t:n='outer'><t:b>x<![CDATA[a</t:b>]]></t:b></t:a><t:c/>"));
    TagRecord a = ReadTo(reader, 1);
    ReadTo(reader, 2);
    TagRecord tag{};
    ASSERT_EQ(UTXMLReadNextTag(reader.get(), &tag, nullptr), kXmlContent);
    uint16_t buffer[4];
    uint32_t count = 0;
    ASSERT_EQ(UTXMLReadContent(reader.get(), 1, buffer, 3, &count), kXmlOk);  // "xa<" read, in CDATA
    ASSERT_EQ(UTXMLPassTag(reader.get(), a.reserved0, a.tagFlags, a.reserved3), kXmlOk);
    EXPECT_EQ(reader.Attribute(kNsT, "n"), "outer");
    EXPECT_EQ(reader.Trace(), "<c </c </root end");
  }
  {
    Reader reader(InRoot("<t:a/><t:c/>"));
    TagRecord a = ReadTo(reader, 1);
    ASSERT_EQ(UTXMLPassTag(reader.get(), a.reserved0, a.tagFlags, a.reserved3), kXmlOk);
    EXPECT_EQ(reader.Trace(), "<c </c </root end");
  }
  {
    Reader reader(InRoot("<t:a></t:a>"));
    TagRecord a = ReadTo(reader, 1);
    TagRecord tag{};
    ASSERT_EQ(UTXMLReadNextTag(reader.get(), &tag, nullptr), kXmlOk);  // </t:a>
    EXPECT_EQ(UTXMLPassTag(reader.get(), a.reserved0, a.tagFlags, a.reserved3), kXmlErrorState);
  }
}

TEST(SetUp, TagMapsAreChecked) {
  const TagMapEntry unsorted[] = {{1, "b"}, {2, "a"}};
  const TagMapEntry twice[] = {{1, "a"}, {2, "a"}};
  const TagMapEntry reservedId[] = {{kTagIdUnknown, "a"}};
  const TagMapEntry noName[] = {{1, nullptr}};
  const TagMapEntry ok[] = {{1, "a"}};
  struct Case {
    const char* name;
    const char* uri;
    uint32_t number;
    const TagMapEntry* table;
    uint32_t count;
    int16_t status;
  };
  const Case cases[] = {
      {"Sorted", "urn:v", 9, ok, 1, kXmlOk},
      {"NoEntries", "urn:v", 9, nullptr, 0, kXmlOk},
      {"Unsorted", "urn:v", 9, unsorted, 2, kXmlErrorState},
      {"NameTwice", "urn:v", 9, twice, 2, kXmlErrorState},
      {"ReservedTagId", "urn:v", 9, reservedId, 1, kXmlErrorState},
      {"NullName", "urn:v", 9, noName, 1, kXmlErrorState},
      {"UriTwice", "urn:t", 9, ok, 1, kXmlErrorState},
      {"NumberTwice", "urn:v", kNsT, ok, 1, kXmlErrorState},
      {"NoUri", nullptr, 9, ok, 1, kXmlErrorState},
  };
  for (const Case& c : cases) {
    Reader reader(InRoot(""));
    EXPECT_EQ(UTXMLAddTagMap(reader.get(), c.uri, c.number, c.number, c.table, c.count), c.status)
        << c.name;
  }
  // After the first read the maps are closed.
  Reader late(InRoot(""));
  TagRecord tag{};
  ASSERT_EQ(UTXMLReadNextTag(late.get(), &tag, nullptr), kXmlOk);
  EXPECT_EQ(UTXMLAddTagMap(late.get(), "urn:v", 9, 9, ok, 1), kXmlErrorState);
}

TEST(SetUp, MemberReading) {
  const std::string xml = InRoot("<t:a>some text</t:a>");
  const char* expected = "<root <a \"some text\" </a </root end";
  struct Case {
    const char* name;
    void (*setUp)(quarto_test::MemoryMember&);
    const char* trace;
    int16_t init;
  };
  const Case cases[] = {
      {"SizeUnknown", [](quarto_test::MemoryMember& m) { m.sizeKnown = false; }, expected, kXmlOk},
      {"SmallReads", [](quarto_test::MemoryMember& m) { m.chunk = 3; }, expected, kXmlOk},
      {"SizeTooSmall", [](quarto_test::MemoryMember& m) { m.reportedSize = 5; }, expected, kXmlOk},
      {"SizeTooLarge", [](quarto_test::MemoryMember& m) { m.reportedSize = m.bytes.size() + 100; },
       expected, kXmlOk},
      {"ReadFails", [](quarto_test::MemoryMember& m) { m.failingRead = 1; m.chunk = 4; }, "read",
       kXmlErrorRead},
      {"OverDelivers", [](quarto_test::MemoryMember& m) { m.overDeliver = true; }, "read",
       kXmlErrorRead},
      {"BeyondOffsets", [](quarto_test::MemoryMember& m) { m.reportedSize = 0xFFFFFFFFu; }, "limit",
       kXmlErrorLimit},
  };
  for (const Case& c : cases) {
    quarto_test::MemoryMember member(xml);
    c.setUp(member);
    XmlReader block{};
    EXPECT_EQ(UTXMLInit(&block, &member.ops), c.init) << c.name;
    UTXMLAddTagMap(&block, "urn:t", kNsT, kNsT, quarto_test::kMapT, 9);
    std::string trace;
    for (;;) {
      TagRecord tag{};
      int16_t status = UTXMLReadNextTag(&block, &tag, nullptr);
      if (status == kXmlOk) {
        trace += std::string((tag.tagFlags & kTagFlagEnd) ? "</" : "<") + quarto_test::TagName(tag.tagId) + " ";
      } else if (status == kXmlContent) {
        uint16_t buffer[64];
        uint32_t count = 0;
        UTXMLReadContent(&block, 1, buffer, 64, &count);
        trace += '"';
        trace += Utf8(std::u16string(reinterpret_cast<char16_t*>(buffer), count));
        trace += "\" ";
      } else {
        trace += StatusName(status);
        break;
      }
    }
    EXPECT_EQ(trace, c.trace) << c.name;
    EXPECT_EQ(UTXMLDeInit(&block), kXmlOk) << c.name;
  }
}

TEST(SetUp, CallsOutOfOrder) {
  XmlReader block{};
  TagRecord tag{};
  EXPECT_EQ(UTXMLReadNextTag(&block, &tag, nullptr), kXmlErrorState) << "never set up";
  EXPECT_EQ(UTXMLInit(&block, nullptr), kXmlErrorState);
  EXPECT_EQ(UTXMLReadNextTag(&block, &tag, nullptr), kXmlErrorState);
  EXPECT_EQ(UTXMLDeInit(&block), kXmlOk);

  Reader reader(InRoot("x"));
  ASSERT_EQ(UTXMLReadNextTag(reader.get(), &tag, nullptr), kXmlOk);
  ASSERT_EQ(UTXMLReadNextTag(reader.get(), &tag, nullptr), kXmlContent);
  uint16_t unit;
  uint32_t count;
  EXPECT_EQ(UTXMLReadContent(reader.get(), 1, &unit, 1, &count), kXmlErrorState)
      << "a piece must have room for a pair";

  quarto_test::MemoryMember member(InRoot(""));
  XmlReader released{};
  ASSERT_EQ(UTXMLInit(&released, &member.ops), kXmlOk);
  ASSERT_EQ(UTXMLDeInit(&released), kXmlOk);
  EXPECT_EQ(UTXMLReadNextTag(&released, &tag, nullptr), kXmlErrorState);
  EXPECT_EQ(UTXMLDeInit(&released), kXmlErrorState);
}

TEST(Limits, Depth) {
  auto nested = [](int depth) {
    std::string xml;
    for (int i = 0; i < depth; ++i) xml += i == 0 ? "<t:a xmlns:t='urn:t'>" : "<t:a>";
    for (int i = 0; i < depth; ++i) xml += "</t:a>";
    return xml;
  };
  for (int depth : {4096, 4097}) {
    Reader reader(nested(depth));
    TagRecord tag{};
    int16_t status;
    uint32_t deepest = 0;
    while ((status = UTXMLReadNextTag(reader.get(), &tag, nullptr)) == kXmlOk) {
      if (tag.reserved3 > deepest) deepest = tag.reserved3;
    }
    EXPECT_EQ(StatusName(status), depth == 4096 ? "end" : "limit");
    EXPECT_EQ(deepest, 4096u);
  }
}

TEST(Limits, NameLength) {
  for (size_t length : {65535u, 65536u}) {
    std::string element(length + 3, 'n');
    element.front() = '<';
    element.replace(length + 1, 2, "/>");
    Reader reader(InRoot(element));
    EXPECT_EQ(reader.Trace(), length == 65535 ? "<root <? </? </root end" : "<root limit");
  }
}

}  // namespace
