// The reader against libxml2's xmlTextReader: on every XML member of every
// corpus package and on fixtures of our own, the sequence of start tags,
// end tags, attributes and character content must be the same.

#include <dirent.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/quarto/quarto.h"
#include "tests/platform/quarto/reader_harness.h"
#include "tests/platform/quarto/xml_oracle.h"
#include "tests/support/fixture.h"

namespace quarto_test {
namespace {

// What the oracle's events say, one line per tag, attribute query and
// content. For each start tag every attribute local name it carries is
// asked for in every registered namespace.
std::vector<std::string> ExpectedLines(const std::vector<OracleEvent>& events, const Vocabulary& v) {
  std::vector<std::string> lines;
  for (const OracleEvent& e : events) {
    switch (e.kind) {
      case OracleEvent::kStart: {
        lines.push_back("<" + Vocabulary::Name(e));
        // The set drops repeats and sorts. ActualLines builds the same set from the same event, so
        // both sides ask in the same order and their lines can be paired by index. For x with
        // a:k='1' and b:k='2' it holds just "k", and the namespace loop below tells the two values
        // apart.
        std::set<std::string> locals;
        for (const OracleAttribute& a : e.attributes) locals.insert(a.local);
        for (const std::string& local : locals) {
          for (const auto& ns : v.namespaces()) {
            // "-" stands for an absent attribute, and ActualLines writes the same for
            // kXmlAttributeAbsent. Asking in namespaces where the name is not bound also catches a
            // reader that finds too much.
            std::string value = "-";
            for (const OracleAttribute& a : e.attributes) {
              if (a.uri == ns.uri && a.local == local) value = a.value;
            }
            lines.push_back("@" + ns.uri + " " + local + "=" + value);
          }
        }
        break;
      }
      case OracleEvent::kEnd:
        lines.push_back("</" + Vocabulary::Name(e));
        break;
      case OracleEvent::kText:
        lines.push_back("text " + e.text);
        break;
    }
  }
  // Must equal what ActualLines writes when the reader reaches the end of input, so a reader that
  // stops early or with an error differs here at the latest.
  lines.push_back("status end");
  return lines;
}

// The same from the reader under test; the oracle's events tell which
// attributes to ask for.
std::vector<std::string> ActualLines(const std::string& xml, const std::vector<OracleEvent>& events,
                                     const Vocabulary& v, uint32_t capacity) {
  std::vector<std::string> lines;
  MemoryMember member(xml);
  XmlReader block{};
  if (UTXMLInit(&block, &member.ops) != kXmlOk || !v.Register(&block)) {
    lines.push_back("set-up failed");
    UTXMLDeInit(&block);
    return lines;
  }
  std::vector<uint16_t> buffer(capacity);
  // k counts the reader's tags and content runs, one for each oracle event, so events[k] is the
  // tag just read as long as both agree. Once they drift apart the attributes asked for may belong
  // to another tag, but an earlier line has then already differed.
  for (size_t k = 0;; ++k) {
    TagRecord tag{};
    int16_t status = UTXMLReadNextTag(&block, &tag, nullptr);
    if (status == kXmlOk) {
      bool end = tag.tagFlags & kTagFlagEnd;
      lines.push_back((end ? "</" : "<") + v.Name(tag.tagId));
      // The bound matters when the reader delivers more tags than the oracle has events.
      if (!end && k < events.size() && events[k].kind == OracleEvent::kStart) {
        std::set<std::string> locals;
        for (const OracleAttribute& a : events[k].attributes) locals.insert(a.local);
        for (const std::string& local : locals) {
          for (const auto& ns : v.namespaces()) {
            const uint16_t* value = nullptr;
            uint32_t length = 0;
            int16_t found = UTXMLGetAttribute(&block, ns.number, local.c_str(), &value, &length);
            // length counts one unit more than the text, so an empty value has length 1 and gives
            // "". It is used only after kXmlOk; after a failure it could still be 0 and the
            // subtraction would wrap. A failing status takes the place of the value and so shows
            // up in the comparison.
            std::string text = found == kXmlAttributeAbsent ? "-"
                               : found == kXmlOk
                                   ? Utf8(std::u16string(reinterpret_cast<const char16_t*>(value), length - 1))
                                   : StatusName(found);
            lines.push_back("@" + ns.uri + " " + local + "=" + text);
          }
        }
      }
    } else if (status == kXmlContent) {
      // The pieces are joined as UTF-16 and converted only when complete, so a surrogate pair that
      // falls across two pieces is whole again before Utf8 sees it.
      std::u16string text;
      for (;;) {
        uint32_t count = 0;
        int16_t piece = UTXMLReadContent(&block, 1, buffer.data(), capacity, &count);
        if (piece != kXmlOk) {
          lines.push_back("status " + StatusName(piece));
          UTXMLDeInit(&block);
          return lines;
        }
        // An empty piece ends the run; until then the loop keeps asking for more. Unlike the
        // attribute length, count covers text units only, so all of them are appended.
        if (count == 0) break;
        text.append(reinterpret_cast<const char16_t*>(buffer.data()), count);
      }
      lines.push_back("text " + Utf8(text));
    } else {
      lines.push_back("status " + StatusName(status));
      break;
    }
  }
  UTXMLDeInit(&block);
  return lines;
}

// Compares line by line and shows the first difference with its context.
void ExpectSameLines(const std::vector<std::string>& expected, const std::vector<std::string>& actual,
                     const std::string& what) {
  size_t n = std::min(expected.size(), actual.size());
  size_t i = 0;
  while (i < n && expected[i] == actual[i]) ++i;
  // Equal up to n is not enough: if one list is a prefix of the other, the sizes differ and the
  // report goes on. With 5 expected and 3 actual lines, i is 3 and the actual side prints
  // "(nothing)".
  if (i == n && expected.size() == actual.size()) return;
  std::string context;
  // Starts at 0 when fewer than three lines precede, since i - 3 would wrap in size_t. The
  // expected lines serve as context for both sides, being equal before i.
  for (size_t j = i >= 3 ? i - 3 : 0; j < i; ++j) context += "  " + expected[j] + "\n";
  ADD_FAILURE() << what << ": first difference at line " << i << " of " << expected.size() << "\n"
                << context << "expected: " << (i < expected.size() ? expected[i] : "(nothing)") << "\n"
                << "actual:   " << (i < actual.size() ? actual[i] : "(nothing)");
}

// The assertion returns from this function only, so a caller's loop goes on to its next document.
// One vocabulary, made from the oracle's events, serves both sides, so names and namespaces are
// listed alike.
void Compare(const std::string& xml, const std::string& what, uint32_t capacity = 256) {
  std::vector<OracleEvent> events;
  ASSERT_TRUE(OracleEvents(xml, &events)) << what << ": libxml2 refuses it";
  Vocabulary vocabulary(events);
  ExpectSameLines(ExpectedLines(events, vocabulary), ActualLines(xml, events, vocabulary, capacity), what);
}

// The XML members (.xml, .apxl) of a zip package, by name.
std::vector<std::pair<std::string, std::string>> XmlMembers(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> members;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) {
    ADD_FAILURE() << "cannot open " << path << " as a zip file";
    return members;
  }
  zip_int64_t entries = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    std::string name = zip_get_name(archive, zip_uint64_t(i), 0);
    auto endsWith = [&](const std::string& suffix) {
      // The size test comes first because the subtraction would wrap for a name shorter than the
      // suffix.
      return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (!endsWith(".xml") && !endsWith(".apxl")) continue;
    zip_stat_t stat;
    zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
    // A member that opened but has no usable size still has to be closed, hence the null test
    // before zip_fclose. The remaining members are read all the same.
    if (file == nullptr || zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0) {
      ADD_FAILURE() << "cannot read " << name << " in " << path;
      if (file != nullptr) zip_fclose(file);
      continue;
    }
    std::string bytes(size_t(stat.size), '\0');
    zip_int64_t got = zip_fread(file, bytes.data(), stat.size);
    zip_fclose(file);
    // Catches a short read as well as the -1 that zip_fread returns on error.
    EXPECT_EQ(got, zip_int64_t(stat.size)) << name << " in " << path;
    members.emplace_back(name, bytes);
  }
  zip_close(archive);
  return members;
}

TEST(Differential, EveryXmlMemberOfTheCorpus) {
  std::string dir = testing_support::CorpusDir();
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) GTEST_SKIP() << "no corpus at " << dir << " (set NUMFILTER_CORPUS_DIR)";
  std::vector<std::string> packages;
  while (dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    for (const char* suffix : {".numbers", ".pages"}) {
      std::string s = suffix;
      // Strictly longer, so a file named just ".numbers" does not count as a package.
      if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) {
        packages.push_back(name);
      }
    }
  }
  closedir(listing);
  // readdir gives no fixed order; sorting makes runs comparable.
  std::sort(packages.begin(), packages.end());
  int compared = 0;
  for (const std::string& package : packages) {
    auto members = XmlMembers(dir + "/" + package);
    // Also reached when the archive could not be opened; XmlMembers has then already recorded a
    // failure.
    if (members.empty()) {
      std::printf("%s: no XML member (a package of the newer binary format); not compared\n",
                  package.c_str());
      continue;
    }
    for (const auto& [name, bytes] : members) {
      SCOPED_TRACE(package + ":" + name);
      Compare(bytes, package + ":" + name);
      ++compared;
    }
  }
  // With nothing compared the test is reported as skipped, not as passed.
  if (compared == 0) GTEST_SKIP() << "no XML member in the corpus at " << dir;
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct Fixture {
  const char* name;
  std::string xml;
};

// Documents of our own for what the corpus lacks.
const Fixture kFixtures[] = {
    {"NestedAndEmpty",
     "<?xml version='1.0'?>\n<sf:doc xmlns:sf='http://developer.apple.com/namespaces/sf' "
     "xmlns:sfa='http://developer.apple.com/namespaces/sfa'>\n  <sf:a sfa:ID='x-1' sf:v='3.5'>\n"
     "    <sf:b/>\n    <sf:a><sf:a/></sf:a>\n  </sf:a>\n</sf:doc>\n"},
    {"ContentWithMarkupInside",
     "<r:t xmlns:r='urn:r'>one<!-- c -->two<?pi x?><![CDATA[ <three> & ]]>&lt;four&gt;"
     "<r:e/>  five  <r:e>six</r:e>\r\nseven\r</r:t>"},
    {"References",
     "<r:t xmlns:r='urn:r' r:a='&#xA4;&#164;&lt;&amp;&gt;&quot;&apos;&#x1F600;'>"
     "&#x1F600;&#65;&#x10FFFF;&amp;amp;</r:t>"},
    {"AttributeWhiteSpace",
     "<r:t xmlns:r='urn:r' r:a='  a\tb\nc\r\nd  ' r:b='&#9;&#10;&#13;' r:c=\"it's\" r:d='say \"x\"'/>"},
    {"Namespaces",
     "<a:r xmlns:a='urn:a' xmlns:b='urn:b' xmlns='urn:d'>"
     "<x a:k='1' b:k='2' k='3'/><a:x xmlns:a='urn:b' a:k='4'><a:y/></a:x><a:x a:k='5'/>"
     "<y xmlns=''><z/></y><b:z xmlns:b='urn:a' b:k='6'/></a:r>"},
    {"NonAscii",
     "<\xC3\xA9:r xmlns:\xC3\xA9='urn:\xC3\xA9'><\xC3\xA9:\xE2\x82\xAC \xC3\xA9:\xC3\xBC='\xF0\x9F\x98\x80'>"
     "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBB\xBF</\xC3\xA9:\xE2\x82\xAC></\xC3\xA9:r>"},
    {"MarkAndDoctype",
     "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?><!DOCTYPE r:t [<!ELEMENT r:t ANY>]>"
     "<!-- before --><r:t xmlns:r='urn:r'>x</r:t><!-- after --><?pi?>"},
    {"WhiteSpaceOnlyRuns",
     "<r:t xmlns:r='urn:r'>\n  <r:a>  </r:a>\t<![CDATA[  ]]>\r\n <!-- c --> <r:b> x </r:b>\n</r:t>"},
};

// Found by GoogleTest through the argument's namespace; without it a failing parameter would be
// printed as raw bytes.
void PrintTo(const Fixture& f, std::ostream* os) { *os << f.name; }

class FixtureTest : public testing::TestWithParam<Fixture> {};

TEST_P(FixtureTest, SameAsLibxml2) {
  // Small pieces too: content must come out the same however it is cut.
  for (uint32_t capacity : {2u, 3u, 256u}) Compare(GetParam().xml, GetParam().name, capacity);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureTest, testing::ValuesIn(kFixtures),
                         [](const testing::TestParamInfo<Fixture>& info) { return info.param.name; });

}  // namespace
}  // namespace quarto_test
