// The checking skip against the stepwise one it stands in for: on
// malformed subtrees of every kind, on every cut and on single-byte
// changes of a document that holds every construct, both must give the same
// status and leave the reader in the same place; after a skip that
// succeeds, reading on must give the same. Every form of the checking skip
// built here is held so: the one chosen at run time (AVX2 where the
// processor has it), the SSE2 one and the token-by-token one. The name scan
// of sixteen bytes at a time is held against the byte-at-a-time one.

#include "platform/quarto/skip_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/quarto/reader_harness.h"

namespace quarto_test {
namespace {

using SkipFunction = int16_t (*)(quarto::ReaderState&, uint32_t, bool*);

quarto::ReaderState& StateOf(Reader& reader) {
  quarto::ReaderBlock block;
  std::memcpy(&block, reader.get(), sizeof block);
  return *block.state;
}

// Where a skip left the reader, and what reading on gives.
struct Outcome {
  int16_t status = kXmlOk;
  uint32_t pos = 0;
  uint32_t depth = 0;
  bool rootClosed = false;
  std::vector<uint32_t> open;  // tag offset, name length, binding count of each open element
  std::string after;           // the skipped element's attribute t:n, then the trace of the rest

  bool operator==(const Outcome& o) const {
    return status == o.status && pos == o.pos && depth == o.depth && rootClosed == o.rootClosed &&
           open == o.open && after == o.after;
  }
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << StatusName(o.status) << " at " << o.pos << " depth " << o.depth << (o.rootClosed ? " closed" : "")
     << " open";
  for (uint32_t v : o.open) os << ' ' << v;
  return os << " then: " << o.after;
}

// Reads to the first start tag t:a (or the root, when there is none before
// the reader stops) and skips that element with `skip`, as UTXMLSkipTag
// does.
Outcome SkipFirst(const std::string& xml, SkipFunction skip) {
  Reader reader(xml);
  Outcome o;
  TagRecord tag{}, root{};
  bool haveRoot = false;
  for (;;) {
    int16_t status = UTXMLReadNextTag(reader.get(), &tag, nullptr);
    if (status == kXmlContent) continue;
    if (status != kXmlOk) {
      if (!haveRoot) {
        o.status = status;
        return o;
      }
      tag = root;  // the reader stopped before any t:a: skip the root instead
      break;
    }
    if (tag.tagFlags & kTagFlagEnd) continue;
    if (!haveRoot) {
      root = tag;
      haveRoot = true;
    }
    if (tag.tagId == 1) break;
  }
  quarto::ReaderState& s = StateOf(reader);
  if (tag.reserved3 > s.depth) {  // the stop above came after the root closed or failed
    o.status = kXmlErrorState;
    return o;
  }
  // The root's own reading may have failed already: then both skips meet
  // that failure again from where the reader stands.
  quarto::ReaderBlock block;
  std::memcpy(&block, reader.get(), sizeof block);
  block.status = kXmlOk;
  std::memcpy(reader.get(), &block, sizeof block);

  const uint32_t depth = tag.reserved3;
  bool listChanged = s.lastDepth != depth;
  o.status = skip(s, depth, &listChanged);
  o.pos = s.pos;
  o.depth = s.depth;
  o.rootClosed = s.rootClosed;
  for (uint32_t i = 0; i < s.depth; ++i) {
    o.open.push_back(s.levels[i].tagOffset);
    o.open.push_back(s.levels[i].nameLength);
    o.open.push_back(s.levels[i].bindingTop);
  }
  if (o.status != kXmlOk) return o;
  s.lastDepth = depth;
  if (listChanged) s.attributesStale = true;
  o.after = reader.Attribute(kNsT, "n") + " | " + reader.Trace();
  return o;
}

void ExpectSameSkip(const std::string& xml, const std::string& what) {
  Outcome stepwise = SkipFirst(xml, &quarto::SkipStepwise);
  EXPECT_EQ(SkipFirst(xml, &quarto::SkipChecked), stepwise) << what << "\n" << xml;
#ifdef QUARTO_SSE2
  EXPECT_EQ(SkipFirst(xml, &quarto::SkipCheckedInBlocks), stepwise) << what << " (in blocks)\n" << xml;
#endif
  EXPECT_EQ(SkipFirst(xml, &quarto::SkipCheckedByToken), stepwise) << what << " (by token)\n" << xml;
}

const std::string kOpen = "<t:root xmlns:t='urn:t' xmlns:u=\"urn:u\">";
const std::string kClose = "</t:root>";

// The skipped element t:a holds `inner`; the document goes on after it.
std::string Document(const std::string& inner, const std::string& lead = "") {
  return kOpen + lead + "<t:a t:n='skipped' t:m=\"2\">" + inner + "</t:a><t:c t:n='after'/>" + kClose;
}

struct Fault {
  const char* name;
  std::string inner;
  const char* status;  // what both skips give
};

const Fault kFaults[] = {
    {"WellFormed", "<t:b t:x='1' u:y=\"2\">text<t:c/></t:b>", "ok"},
    {"EndTagMismatch", "<t:b></t:c>", "mismatch"},
    {"EndTagLonger", "<t:b></t:bb>", "mismatch"},
    {"EndTagJunk", "<t:b></t:b x>", "syntax"},
    {"EndTagSpaced", "<t:b></t:b  >", "ok"},
    {"NameStartsWithDigit", "<t:b><1a/></t:b>", "syntax"},
    {"NameTwoColons", "<t:b:c/>", "namespace"},
    {"NameEmptyLocal", "<t:/>", "namespace"},
    {"NameEmptyPrefix", "<:b/>", "namespace"},
    {"UnboundElementPrefix", "<v:b/>", "namespace"},
    {"UnboundAttributePrefix", "<t:b v:x='1'/>", "namespace"},
    {"XmlnsPrefixOnElement", "<xmlns:b/>", "namespace"},
    {"XmlPrefixBound", "<t:b xml:lang='en'/>", "ok"},
    {"UnprefixedAttributes", "<t:b x='1' y='2'/>", "ok"},
    {"DuplicateAttribute", "<t:b t:x='1' t:x='2'/>", "syntax"},
    {"DuplicateLongName", "<t:b t:abcdefgh='1' t:abcdefgi='2' t:abcdefgh='3'/>", "syntax"},
    {"SameLocalOtherPrefix", "<t:b t:x='1' u:x='2'/>", "ok"},
    {"LongNamesStartingAlike", "<t:b t:abcdefgh='1' t:abcdefghi='2' t:abcdefghj='3'/>", "ok"},
    {"ManyAttributes",
     "<t:b a0='' a1='' a2='' a3='' a4='' a5='' a6='' a7='' a8='' a9='' a10='' a11='' a12='' a13='' a14='' "
     "a15='' a16='' a17=''/>",
     "ok"},
    {"ManyAttributesDuplicate",
     "<t:b a0='' a1='' a2='' a3='' a4='' a5='' a6='' a7='' a8='' a9='' a10='' a11='' a12='' a13='' a14='' "
     "a15='' a16='' a3=''/>",
     "syntax"},
    {"AttributeWithoutSpace", "<t:b t:x='1't:y='2'/>", "syntax"},
    {"AttributeWithoutValue", "<t:b t:x/>", "syntax"},
    {"AttributeUnquoted", "<t:b t:x=1/>", "syntax"},
    {"SpacesAroundEquals", "<t:b t:x = '1'\n\tt:y\r\n=\"2\" />", "ok"},
    {"LtInValue", "<t:b t:x='a<b'/>", "syntax"},
    {"OtherQuotesInValue", "<t:b t:x='a\"b' t:y=\"a'b\"/>", "ok"},
    {"WhiteInValue", "<t:b t:x='a\tb\nc\rd'/>", "ok"},
    {"ReferencesInValue", "<t:b t:x='&lt;&#x41;&#65;&quot;'/>", "ok"},
    {"UnknownEntityInValue", "<t:b t:x='&nbsp;'/>", "syntax"},
    {"BadCharRefInValue", "<t:b t:x='&#0;'/>", "syntax"},
    {"ControlInValue", "<t:b t:x='a\x01'/>", "syntax"},
    {"Utf8InValue", "<t:b t:x='\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80'/>", "ok"},
    {"BadUtf8InValue", "<t:b t:x='\xC3('/>", "encoding"},
    {"OverlongInValue", "<t:b t:x='\xC0\xAF'/>", "encoding"},
    {"SurrogateInValue", "<t:b t:x='\xED\xA0\x80'/>", "encoding"},
    {"NonCharacterInValue", "<t:b t:x='\xEF\xBF\xBE'/>", "syntax"},
    {"Utf8InName", "<\xC3\xA9:b/>", "namespace"},
    {"Utf8InNameBound", "<t:\xC3\xA9/>", "ok"},
    {"BadUtf8InName", "<t:b\xC3/>", "encoding"},
    {"SlashWithoutGt", "<t:b/ >", "syntax"},
    {"EmptyElementName", "<t:b/><>", "syntax"},
    {"EmptyAttributeName", "<t:b t:x='1'/><t:b ='1'/>", "syntax"},
    {"KnownNamesOtherwiseFollowed", "<t:b t:x='1'/><t:b\nt:x='1'\t/><t:b t:x\r='1'/><t:b\xC3\xA9 t:x='1'/>", "ok"},
    {"KnownNameAfterItsScope", "<v:b xmlns:v='urn:v' v:x='1'/><t:b v:x='1'/>", "namespace"},
    {"KnownElementAfterItsScope", "<v:b xmlns:v='urn:v'/><v:b/>", "namespace"},
    {"KeptNameAfterItsScope", "<t:c xmlns:v='urn:v'><t:b v:x='1'/><v:b/></t:c><t:b v:x='1'/>", "namespace"},
    {"KeptElementAfterItsScope", "<t:c xmlns:v='urn:v'><t:b v:x='1'/><v:b/></t:c><v:b/>", "namespace"},
    // The same count of bindings in scope, but another binding (the
    // reference makes the stepwise read take the tag that declares it).
    {"KeptNameUnderOtherBindings",
     "<t:c xmlns:v='urn:v'><t:b v:x='1'/><v:b/></t:c>&amp;<t:c xmlns:w='urn:v'><t:b v:x='1'/></t:c>", "namespace"},
    {"KeptElementUnderOtherBindings",
     "<t:c xmlns:v='urn:v'><t:b v:x='1'/><v:b/></t:c>&amp;<t:c xmlns:w='urn:v'><v:b/></t:c>", "namespace"},
    {"KeptBlockNameUnderOtherBindings",
     "<t:c xmlns:v='urn:v'><t:b v:x=\"1\"/></t:c>&amp;<t:c xmlns:w='urn:v'><t:b v:x=\"1\"/></t:c>", "namespace"},
    // A tag of the names of one before, then one of them changed.
    {"SameNamesAgain", "<t:b t:x=\"1\" t:y=\"2\"/><t:b t:x=\"3\" t:y=\"4\"/>", "ok"},
    {"SameNamesAgainOneUnbound", "<t:b t:x=\"1\" t:y=\"2\"/><t:b t:x=\"1\" v:y=\"2\"/>", "namespace"},
    {"SameNamesAgainOneRepeated", "<t:b t:x=\"1\" t:y=\"2\"/><t:b t:x=\"1\" t:x=\"2\"/>", "syntax"},
    {"SameNamesAgainThenRepeated", "<t:b t:x=\"1\" t:y=\"2\"/><t:b t:x=\"1\" t:y=\"2\" t:x=\"3\"/>", "syntax"},
    {"SameNamesAgainFewer", "<t:b t:x=\"1\" t:y=\"2\"/><t:b t:x=\"1\"/><t:b t:y=\"2\"/>", "ok"},
    {"SameLongNamesAgainOneRepeated",
     "<t:number t:abcdefghij=\"1\" t:abcdefghik=\"2\"/><t:number t:abcdefghik=\"1\" t:abcdefghik=\"2\"/>",
     "syntax"},
    {"SameNamesOtherElementLength", "<t:bb t:x=\"1\"/><t:b t:x=\"1\" t:x=\"2\"/>", "syntax"},
    {"SameNamesOtherwiseSpaced", "<t:b t:x=\"1\"/><t:b\tt:x=\"1\" t:x=\"2\"/>", "syntax"},
    {"SameNamesValueOfAnotherLength",
     "<t:b t:x=\"1\" t:y=\"2\"/><t:b t:x=\"" + std::string(40, 'v') + "\" t:y=\"2\"/>", "ok"},
    {"SameNamesLongerValueFault",
     "<t:b t:x=\"1\" t:y=\"2\"/><t:b t:x=\"" + std::string(40, 'v') + "<\" t:y=\"2\"/>", "syntax"},
    {"SameNamesAfterTheirScope", "<t:c xmlns:v='urn:v'><v:b v:x=\"1\"/></t:c><v:b v:x=\"1\"/>", "namespace"},
    {"SameNamesUnderOtherBindings",
     "<t:c xmlns:v='urn:v'><v:b t:x=\"1\"/></t:c>&amp;<t:c xmlns:w='urn:v'><v:b t:x=\"1\"/></t:c>", "namespace"},
    {"Declaration", "<t:b xmlns:v='urn:v'><v:c v:x='1'/></t:b><v:c/>", "namespace"},
    {"DefaultDeclaration", "<b xmlns='urn:t'><c/></b>", "ok"},
    {"DeclarationRebindsPrefix", "<t:b xmlns:t='urn:u'><t:c t:x='1'/></t:b><t:c t:x='1'/>", "ok"},
    {"DeclarationUndeclaresPrefix", "<t:b xmlns:t=''/>", "namespace"},
    {"DeclarationOfXmlns", "<t:b xmlns:xmlns='urn:v'/>", "namespace"},
    {"DuplicateDeclaration", "<t:b xmlns:v='urn:v' xmlns:v='urn:w'/>", "syntax"},
    {"NotADeclaration", "<t:b xmlnsx='1' t:xmlns='2'/>", "ok"},
    {"TextReferences", "a&amp;b&#x1F600;c&#10;", "ok"},
    {"TextUnknownEntity", "a&copy;", "syntax"},
    {"TextBadCharRef", "&#xD800;", "syntax"},
    {"TextUnterminatedRef", "&amp b", "syntax"},
    {"TextCdataEnd", "a]]>b", "syntax"},
    {"TextBrackets", "a]]b]>c]", "ok"},
    {"TextCr", "a\r\nb\rc", "ok"},
    {"TextControl", "a\x0B", "syntax"},
    {"TextZeroByte", std::string("a\0b", 3), "syntax"},
    {"TextUtf8", "\xE2\x82\xAC and \xC3\xA9", "ok"},
    {"TextBadUtf8", "\xE2\x82", "encoding"},
    {"TextNonCharacter", "\xEF\xBF\xBF", "syntax"},
    {"Comment", "<!-- a <t:b> -->x", "ok"},
    {"CommentDoubleDash", "<!-- a -- b -->", "syntax"},
    {"CommentBad", "<!- a -->", "syntax"},
    {"Pi", "<?target data?>", "ok"},
    {"PiXml", "<?xml version='1.0'?>", "syntax"},
    {"Cdata", "<![CDATA[<t:b>&]]>", "ok"},
    {"CdataBad", "<![CDATX[x]]>", "syntax"},
    {"Doctype", "<!DOCTYPE x>", "syntax"},
    {"StrayLt", "a < b", "syntax"},
    {"LongNames", "<t:" + std::string(40, 'n') + " t:" + std::string(30, 'm') + "='v'></t:" + std::string(40, 'n') + ">",
     "ok"},
    {"LongNameMismatch",
     "<t:" + std::string(40, 'n') + "></t:" + std::string(39, 'n') + "m>", "mismatch"},
    {"LongValue", "<t:b t:x='" + std::string(100, 'v') + "'/>", "ok"},
    {"Deep", std::string(60, ' ') + "<t:b><t:b><t:b><t:b></t:b></t:b></t:b></t:b>", "ok"},
};

TEST(SkipCheck, FaultsGiveTheStepwiseStatusAndPlace) {
  for (const Fault& fault : kFaults) {
    // Leading white space puts the fault at every offset of a block.
    for (size_t lead = 0; lead < 20; ++lead) {
      const std::string xml = Document(fault.inner, std::string(lead, ' '));
      ExpectSameSkip(xml, std::string(fault.name) + " lead " + std::to_string(lead));
      EXPECT_EQ(StatusName(SkipFirst(xml, &quarto::SkipChecked).status), fault.status) << fault.name;
    }
  }
}

// The faults again with '"' for every quote, after tags that make the
// element and attribute names known, so that the forms reading blocks and
// windows meet them.
const std::string kWarmUp = "<t:b t:x=\"0\" u:y=\"0\" t:n=\"0\"/><t:c t:x=\"0\"/><u:b t:x=\"0\"/>";

std::string DoubleQuoted(std::string text) {
  for (char& c : text) {
    if (c == '\'') c = '"';
  }
  return text;
}

TEST(SkipCheck, FaultsAfterKnownNames) {
  for (const Fault& fault : kFaults) {
    for (size_t lead = 0; lead < 20; ++lead) {
      ExpectSameSkip(Document(kWarmUp + DoubleQuoted(fault.inner), std::string(lead, ' ')),
                     std::string(fault.name) + " after known names, lead " + std::to_string(lead));
    }
  }
}

// Attributes after a value of every length up to past two windows, so that
// each of them, and each fault in them, lies at every place of a window.
TEST(SkipCheck, AttributesAtEveryPlaceOfAWindow) {
  const char* tails[] = {
      " t:y=\"1\" t:n=\"2\"/>",   " t:y=\"1\" t:x=\"2\"/>", " t:y=\"1<\" t:n=\"2\"/>", " t:y=\"&amp;\"/>",
      " t:y=\"1\"  t:n=\"2\"/>",  " t:y =\"1\"/>",           " t:y='1'/>",                " t:y=\"1\"t:n=\"2\"/>",
      " v:y=\"1\"/>",               " t:y=\"\xC3\xA9\"/>",     " t:y=\"1\"></t:b>",        " t:y=\"1\" / >",
      " t:abcdefghij=\"1\" t:abcdefghij=\"2\"/>",
      // A known name with '\'' before one with '"': the pair of '"' is not
      // its value.
      " t:n='1' t:n=\"2\"/>", " t:n='1' v:n=\"2\"/>", " t:n=\"1\" t:n='2'/>", " t:n='\"' t:n=\"2\"/>",
  };
  for (size_t n = 0; n < 70; ++n) {
    for (const char* tail : tails) {
      const std::string tag = "<t:b t:x=\"" + std::string(n, 'v') + "\"" + tail;
      ExpectSameSkip(Document(kWarmUp + tag + tag), "value of " + std::to_string(n) + " then " + tail);
    }
  }
}

// Each fault with the document cut right after it, so that it lies against
// the zero padding.
TEST(SkipCheck, FaultsAtTheEndOfTheBuffer) {
  for (const Fault& fault : kFaults) {
    const std::string xml = Document(fault.inner);
    const size_t start = xml.find(fault.inner) + 1;
    for (size_t cut = start; cut <= start + fault.inner.size() + 6 && cut <= xml.size(); ++cut) {
      ExpectSameSkip(xml.substr(0, cut), std::string(fault.name) + " cut at " + std::to_string(cut));
    }
  }
}

// A document with every construct, every cut of it, and every byte of it
// replaced by bytes that matter to the scanner.
std::string EveryConstructInside() {
  return "\n  <t:b t:x='1' u:y=\"two\" z='&amp;'>text &#65; \xC3\xA9</t:b>\r\n"
         "  <t:" + std::string(20, 'l') + " t:v='" + std::string(20, 'w') + "'/>"
         "<!-- note --><?pi x?><![CDATA[ <cdata> ]]>"
         "<t:d xmlns:v='urn:v' v:x='1'><v:e/></t:d>"
         "<u:b\tt:x = \"a'b\"\n/>]x</t:b></t:b>";
}

std::string EveryConstruct() { return Document(EveryConstructInside(), "<t:c/>"); }

// The same with '"' for every quote, after names made known.
std::string EveryConstructKnown() { return Document(kWarmUp + DoubleQuoted(EveryConstructInside()), "<t:c/>"); }

TEST(SkipCheck, EveryCutOfADocument) {
  for (const std::string& xml : {EveryConstruct(), EveryConstructKnown()}) {
    for (size_t cut = 0; cut <= xml.size(); ++cut) ExpectSameSkip(xml.substr(0, cut), "cut at " + std::to_string(cut));
  }
}

TEST(SkipCheck, EveryByteReplaced) {
  const char replacements[] = {'<', '>', '/', '=', '"', '\'', '&', ';', ':', ']', '!', '?', '-', ' ', '\t', '\r',
                               'x', '1', '\0', '\x01', '\x80', '\xC3', '\xFF'};
  for (const std::string& xml : {EveryConstruct(), EveryConstructKnown()}) {
    for (size_t i = 0; i < xml.size(); ++i) {
      for (char c : replacements) {
        if (xml[i] == c) continue;
        std::string changed = xml;
        changed[i] = c;
        ExpectSameSkip(changed, "byte " + std::to_string(i) + " made " + std::to_string(uint8_t(c)));
      }
    }
  }
}

// A start tag met again with the bytes a tag taken before had outside its
// values is taken by that tag's kept shape: each byte of it changed after
// the same tag must give what the stepwise skip gives. The tags reach the
// limits of a kept shape: no attribute, eight and nine of them, gaps
// between values of 32 and 33 bytes, values that end in a later window.
std::string Repeated(const std::string& text, uint32_t n) {
  std::string out;
  for (uint32_t i = 0; i < n; ++i) out += text;
  return out;
}

TEST(SkipCheck, TagsMetAgainInAKeptShape) {
  const std::string names8 = "<t:b a0=\"0\" a1=\"1\" a2=\"2\" a3=\"3\" a4=\"4\" a5=\"5\" a6=\"6\" a7=\"7\"";
  const std::string tags[] = {
      "<t:b t:x=\"1\" u:y=\"two\" t:n=\"3\"/>",
      "<t:b t:x=\"1\">text</t:b>",
      "<t:c/>",
      "<t:c></t:c>",
      "<t:b t:x=\"" + std::string(40, 'v') + "\" t:y=\"" + std::string(70, 'w') + "\"/>",
      "<t:b t:x=\"1\" t:y=\"" + std::string(90, 'w') + "\"/>",  // a value over three windows
      names8 + "/>",
      names8 + " a8=\"8\"/>",
      "<t:" + std::string(23, 'g') + " t:x=\"1\"/>",  // the first gap 32 bytes
      "<t:" + std::string(24, 'g') + " t:x=\"1\"/>",
      "<t:b t:x=\"1\" t:" + std::string(26, 'h') + "=\"2\"/>",  // the second gap 32 bytes
      "<t:b t:x=\"1\" t:" + std::string(27, 'h') + "=\"2\"/>",
      "<t:b t:x=\"1\"" + std::string(29, ' ') + "/>",  // the last gap 32 bytes
      "<t:b t:x=\"1\"" + std::string(30, ' ') + "/>",
  };
  const char replacements[] = {'<', '>', '/', '=', '"', '\'', '&', ':', ' ', '\t', 'x', '\0', '\x01', '\x80'};
  for (const std::string& tag : tags) {
    ExpectSameSkip(Document(kWarmUp + tag + tag + tag), "three of " + tag);
    for (size_t i = 0; i < tag.size(); ++i) {
      for (char c : replacements) {
        if (tag[i] == c) continue;
        std::string changed = tag;
        changed[i] = c;
        ExpectSameSkip(Document(kWarmUp + tag + changed + tag),
                       tag + " again with byte " + std::to_string(i) + " made " + std::to_string(uint8_t(c)));
      }
    }
  }
  // Two forms of one element, one of them the other with one attribute
  // more, in turn; and more forms than a set holds.
  const std::string shorter = "<t:b t:x=\"1\" t:y=\"2\"/>", longer = "<t:b t:x=\"1\" t:y=\"2\" t:n=\"3\"/>";
  ExpectSameSkip(Document(Repeated(shorter + longer, 4) + "<t:b t:x=\"1\" t:y=\"2\" t:y=\"3\"/>"), "two forms");
  ExpectSameSkip(Document(Repeated(shorter + longer + "<t:b t:x=\"1\"/>", 3) + "<t:b t:x=\"1\" t:x=\"2\"/>"),
                 "three forms");
  // Two forms of one set (alike in the eight bytes after the '<') unlike
  // in their first gap, and a tag that has the one's first gap and the
  // other's later ones: a shape holds for the tag only as a whole.
  // Either may be tried first, so both orders, each taken again.
  const std::string one = "<t:bbbbbbb t:u=\"0\" t:w=\"2\" t:v=\"3\"/>", other = "<t:bbbbbb t:w=\"1\" t:y=\"2\"/>";
  for (const std::string& forms : {one + other, other + one, one + other + other, other + one + one}) {
    ExpectSameSkip(Document(forms + "<t:bbbbbb t:w=\"1\" t:w=\"2\" t:v=\"3\"/>"), "forms unlike from the first gap");
  }
  // The same, two forms alike in their first gap only.
  const std::string xy = "<t:b t:x=\"1\" t:y=\"2\" t:z=\"3\"/>", xw = "<t:b t:x=\"1\" t:w=\"2\" t:y=\"3\"/>";
  for (const std::string& forms : {xy + xw, xw + xy, xy + xw + xw, xw + xy + xy}) {
    ExpectSameSkip(Document(forms + "<t:b t:x=\"1\" t:y=\"2\" t:y=\"3\"/>"), "forms unlike from the second gap");
  }
}

// Shapes kept in a scope that has ended are not taken after it, neither
// first nor as the other way of a set: many elements of the scope's prefix
// kept, then as many of another, share sets, and each of the first met
// again after the scope is unbound.
TEST(SkipCheck, ShapesOfAnEndedScopeAreNotTaken) {
  std::string scoped, outside;
  for (int k = 0; k < 64; ++k) {
    scoped += "<v:e" + std::to_string(k) + " v:x=\"1\"/>";
    outside += "<t:f" + std::to_string(k) + " t:x=\"1\"/>";
  }
  for (int k = 0; k < 64; ++k) {
    const std::string again = "<v:e" + std::to_string(k) + " v:x=\"1\"/>";
    // Those of the other prefix taken again, so that they are tried first.
    ExpectSameSkip(Document("<t:c xmlns:v=\"urn:v\">" + scoped + "</t:c>" + outside + outside + again),
                   again + " again");
  }
}

// Every t:a skipped in turn with `skip`, the rest read tag by tag: what
// each skip gave and where it left the reader, then how reading ended.
// With `afterChild`, a t:a is skipped once its first child's start tag has
// been read, as a reader that looked at one child and passes the rest.
std::string SkipEach(const std::string& xml, SkipFunction skip, bool afterChild = false) {
  Reader reader(xml);
  std::string log;
  uint32_t skipDepth = 0;  // of a t:a to skip at its first child
  for (;;) {
    TagRecord tag{};
    const int16_t status = UTXMLReadNextTag(reader.get(), &tag, nullptr);
    if (status == kXmlContent) continue;
    if (status != kXmlOk) return log + StatusName(status);
    log += (tag.tagFlags & kTagFlagEnd) ? "</" : "<";
    log += TagName(tag.tagId) + " ";
    if (tag.tagFlags & kTagFlagEnd) {
      if (tag.reserved3 == skipDepth) skipDepth = 0;
      continue;
    }
    uint32_t depth = 0;
    if (skipDepth != 0) {
      depth = skipDepth;
      skipDepth = 0;
    } else if (tag.tagId == 1) {
      if (afterChild) {
        skipDepth = tag.reserved3;
        continue;
      }
      depth = tag.reserved3;
    }
    if (depth == 0) continue;
    quarto::ReaderState& s = StateOf(reader);
    bool listChanged = s.lastDepth != depth;
    const int16_t skipped = skip(s, depth, &listChanged);
    log += "[at " + std::to_string(s.pos) + " depth " + std::to_string(s.depth) + "] ";
    if (skipped != kXmlOk) return log + StatusName(skipped);
    s.lastDepth = depth;
    if (listChanged) s.attributesStale = true;
  }
}

// Each form of the checking skip against the stepwise one on `inner` in the
// root; what the stepwise skip gave.
std::string ExpectSameSkips(const std::string& inner, const std::string& what, bool afterChild = false,
                            bool inRoot = true) {
  const std::string xml = inRoot ? kOpen + inner + kClose : inner;
  const std::string stepwise = SkipEach(xml, &quarto::SkipStepwise, afterChild);
  EXPECT_EQ(SkipEach(xml, &quarto::SkipChecked, afterChild), stepwise) << what;
#ifdef QUARTO_SSE2
  EXPECT_EQ(SkipEach(xml, &quarto::SkipCheckedInBlocks, afterChild), stepwise) << what << " (in blocks)";
#endif
  EXPECT_EQ(SkipEach(xml, &quarto::SkipCheckedByToken, afterChild), stepwise) << what << " (by token)";
  return stepwise;
}

struct Skips {
  const char* name;
  std::string inner;  // inside the root
  const char* last;   // how the last skip or the read ends
};

// What one skip finds good stays known to the next while the bindings in
// scope stay; a declaration read between them, or another element's scope,
// makes it start again.
const Skips kSkips[] = {
    {"SameBindings", "<t:a><t:b t:x=\"1\" u:y=\"2\"/></t:a><t:c/><t:a><t:b t:x=\"1\" u:y=\"2\"/></t:a>", "end"},
    {"SameCountOtherBinding",
     "<t:c xmlns:v='urn:v'><t:a><v:b v:x=\"1\"/></t:a></t:c><t:c xmlns:w='urn:v'><t:a><v:b/></t:a></t:c>",
     "namespace"},
    {"SameCountOtherBindingAttribute",
     "<t:c xmlns:v='urn:v'><t:a><t:b v:x=\"1\"/></t:a></t:c><t:c xmlns:w='urn:v'><t:a><t:b v:x=\"1\"/></t:a></t:c>",
     "namespace"},
    {"OtherScope", "<t:c xmlns:v='urn:v'><t:a><v:b v:x=\"1\"/></t:a></t:c><t:a><v:b/></t:a>", "namespace"},
    {"OtherScopeAttribute", "<t:c xmlns:v='urn:v'><t:a><t:b v:x=\"1\"/></t:a></t:c><t:a><t:b v:x=\"1\"/></t:a>",
     "namespace"},
    {"DeclaredBetweenSkips",
     "<t:a><t:b t:x=\"1\"/></t:a><t:c xmlns:v='urn:v'><t:a><v:b v:x=\"1\"/></t:a></t:c>", "end"},
    {"RebindingBetweenSkips",
     "<t:a><t:b t:x=\"1\"/></t:a><t:c xmlns:t='urn:u'><t:a><t:b t:x=\"1\"/></t:a></t:c>", "end"},
};

TEST(SkipCheck, KnownNamesKeptAcrossSkipsOnlyUnderTheSameBindings) {
  for (const Skips& c : kSkips) {
    const std::string stepwise = ExpectSameSkips(c.inner, c.name);
    EXPECT_EQ(stepwise.substr(stepwise.rfind(' ') + 1), c.last) << c.name << ": " << stepwise;
  }
}

// The rest of small elements, which a conversion passes most often: an
// empty child's pending end, indentation and the end tag; and what makes
// such a rest longer or wrong.
const Skips kShortSkips[] = {
    {"Empty", "<t:a/><t:a t:x=\"1\"/><t:a></t:a>", "end"},
    {"EmptyBeforeAnEnd", "<t:b><t:a/></t:b>", "end"},
    {"Indentation", "<t:a>\n  </t:a>\n<t:a><t:b/>\n  </t:a>", "end"},
    {"EndTagSpaced", "<t:a><t:b/>\n  </t:a \n>", "end"},
    {"EndTagOfAnother", "<t:a><t:b/>\n  </t:c>", "mismatch"},
    {"EndTagLonger", "<t:a><t:b/>\n  </t:aa>", "mismatch"},
    {"EndTagUnclosed", "<t:a><t:b/>\n  </t:a", "syntax"},
    {"TextBeforeEnd", "<t:a><t:b/>text</t:a>", "end"},
    {"ReferenceBeforeEnd", "<t:a><t:b/>&amp;</t:a>", "end"},
    {"SiblingBeforeEnd", "<t:a><t:b/>\n  <t:b t:x=\"1\"/>\n</t:a>", "end"},
    {"ChildEnded", "<t:a><t:b></t:b>\n</t:a>", "end"},
};

TEST(SkipCheck, ShortSkips) {
  for (const Skips& c : kShortSkips) {
    for (bool afterChild : {false, true}) {
      const std::string stepwise =
          ExpectSameSkips(c.inner, std::string(c.name) + (afterChild ? " after a child" : ""), afterChild);
      EXPECT_EQ(stepwise.substr(stepwise.rfind(' ') + 1), c.last) << c.name << ": " << stepwise;
    }
  }
  // The root itself, which the document ends with.
  for (const char* root : {"<t:a xmlns:t='urn:t'/>", "<t:a xmlns:t='urn:t'>\n</t:a>"}) {
    EXPECT_EQ(ExpectSameSkips(root, root, false, false), "<a [at " + std::to_string(std::strlen(root)) + " depth 0] end")
        << root;
  }
}

// The two scans of indentation agree on every byte after runs of every
// length.
TEST(SkipCheck, IndentationScansAgree) {
  for (uint32_t run = 0; run < 40; ++run) {
    for (int value = 0; value < 256; ++value) {
      for (char filler : {' ', '\n'}) {
        std::string text(run, filler);
        text += char(value);
        std::vector<uint8_t> bytes(text.begin(), text.end());
        bytes.resize(bytes.size() + 16, 0);
        ASSERT_EQ(quarto::SkipIndentation(bytes.data()), quarto::SkipIndentationScalar(bytes.data()))
            << run << " then " << value;
      }
    }
  }
}

// The two name scans agree on every byte after runs of every length, and
// on colons anywhere.
TEST(SkipCheck, NameScansAgree) {
  auto check = [](const std::string& text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.resize(bytes.size() + 16, 0);
    quarto::SimpleName a{}, b{};
    const uint8_t* vector = quarto::ScanSimpleName(bytes.data(), &a);
    const uint8_t* scalar = quarto::ScanSimpleNameScalar(bytes.data(), &b);
    ASSERT_EQ(vector, scalar) << text;
    if (vector != nullptr) {
      EXPECT_EQ(a.length, b.length) << text;
      EXPECT_EQ(a.prefixLength, b.prefixLength) << text;
    }
  };
  // Built by appending: GCC 12 warns falsely on "a" + std::string(...).
  for (uint32_t run = 0; run < 40; ++run) {
    for (int value = 0; value < 256; ++value) {
      check(std::string(run, 'n').append(1, char(value)).append("xyz"));
      check(std::string("a").append(run, '-').append(1, char(value)));
    }
    for (uint32_t at = 0; at <= run; ++at) {
      check(std::string("p").append(at, 'q').append(":").append(run - at, 'q').append(" "));
      check(std::string("p").append(at, 'q').append(":").append(run - at, 'q').append(":").append(at, 'r').append(">"));
    }
  }
}

}  // namespace
}  // namespace quarto_test
