// The block form of the nesting-only pass against the construct-by-
// construct scan it stands in for: every construct the pass knows put at
// every offset across 64-byte blocks, every cut of a document that holds
// them all, and random documents, each scanned from the start with one or
// more elements open. Status and stopping place must be the same.

#include "platform/quarto/nesting_pass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using quarto::NestingScan;

struct Form {
  const char* name;
  NestingScan scan;
};

// The forms this build and processor can run, the reference first.
std::vector<Form> Forms() {
  std::vector<Form> forms = {{"by construct", &quarto::ScanNestingByConstruct}};
#ifdef QUARTO_AVX2
  if (quarto::HasAvx2()) forms.push_back({"AVX2", &quarto::ScanNestingWithAvx2});
#endif
  return forms;
}

struct Outcome {
  int16_t status;
  ptrdiff_t stop;
  bool operator==(const Outcome& o) const { return status == o.status && stop == o.stop; }
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "status " << o.status << " at " << o.stop;
}

// The text followed by the reader's zero padding, in an allocation of
// exactly that size, so that a read beyond the padding is caught by the
// address sanitizer.
Outcome Scan(NestingScan scan, const std::string& text, uint32_t open) {
  const std::unique_ptr<uint8_t[]> bytes(new uint8_t[text.size() + quarto::kPadding]());
  std::memcpy(bytes.get(), text.data(), text.size());
  const uint8_t* stop = nullptr;
  const int16_t status = scan(bytes.get(), open, bytes.get() + text.size(), &stop);
  return Outcome{status, stop - bytes.get()};
}

// Every form gives what the reference gives.
void ExpectSameEverywhere(const std::string& text, uint32_t open) {
  static const std::vector<Form> forms = Forms();
  const Outcome reference = Scan(forms[0].scan, text, open);
  for (size_t i = 1; i < forms.size(); ++i) {
    ASSERT_EQ(Scan(forms[i].scan, text, open), reference)
        << forms[i].name << ", " << open << " open, on: " << testing::PrintToString(text);
  }
}

// Each holds what a block's masks must get right or hand on: quotes that
// hide '<' and '>', tags of every kind, what ends comments, CDATA
// sections and PIs, and the faults.
const char* const kConstructs[] = {
    "<a b=\"x>y\" c='1>2'>t</a>",
    "<a b=\"it's\" c='say \"hi\"'/>",
    "<a b='\"'>\"/>",
    "<a b='\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'>\"/>",
    "<a b=\"/\"/><c d='/'/>",
    "<a/><b /><c/ ></c>",
    "<a b=\"1\"c='2'>\"quoted\" and 'so' text</a>",
    "<a b=\"open value > < </a> still open\">\"</a>",
    "<a b='open > value'>x</a>",
    "<e></e ><f></f b=\"x>y\">",
    "</e\"><b>\">",
    "</r>",
    "<!-- a > b \" ' -- -> --->",
    "<!-->-->",
    "<![CDATA[ ]] ]]] ]]> after",
    "<![CDATA[<a>\"]]>",
    "<?pi a=\"?>\" ?><?" "?>",
    "<?>?>",
    "<!DOCTYPE x>",
    "<!-x-->",
    "<![CDAT[x]]>",
    "<>",
    "<<a>>",
    "a > b >> c",
    "<a>\"</a>",
    "<a><b><c><d/></c></b></a>",
    "<",
    "<a",
    "</",
    "<!",
    "<!-",
    "<![CD",
    "<?",
};

// What comes before a construct: plain text, text with a '>' that the
// blocks hand on, or an apostrophe in text, which sends its block to the
// reading of unusual bytes before the blocks take over again. What comes
// after: a self-closing tag, alone or followed by another apostrophe, so
// that it ends next to a block the unusual reading takes.
TEST(NestingPass, EveryConstructAtEveryOffset) {
  const std::string spaces(70, ' ');
  const std::string tails[] = {"<z k=\"v\"/>" + spaces + "</r>", "<z k=\"v\"/>'" + spaces + "</r>"};
  for (const char* construct : kConstructs) {
    const std::string piece(construct);
    for (const char* filler : {" ", "x", ">", "'"}) {
      for (size_t lead = 0; lead < 140; ++lead) {
        std::string before(lead, filler[0]);
        if (filler[0] == '\'') before.assign(lead, ' ').insert(0, 1, '\'');
        for (const std::string& tail : tails) {
          for (uint32_t open : {1u, 2u, 5u}) ExpectSameEverywhere(before + piece + tail, open);
        }
      }
    }
  }
}

// The constructs that hold a zero byte, which a string literal would cut.
TEST(NestingPass, ZeroBytesAtEveryOffset) {
  const std::string pieces[] = {std::string("<a\0b/>", 6), std::string("<a b=\"\0\"/>", 10),
                                std::string("text \0 text", 11), std::string("<!-- \0 -->", 10),
                                std::string("</a\0>", 5), std::string("<?p \0 ?>", 8)};
  for (const std::string& piece : pieces) {
    for (size_t lead = 0; lead < 140; ++lead) {
      const std::string text = "<a>" + std::string(lead, ' ') + piece + "</a>" + std::string(70, ' ') + "</r>";
      for (uint32_t open : {1u, 3u}) ExpectSameEverywhere(text, open);
    }
  }
}

// Every cut of a document with every construct: truncated at each byte,
// in each state, and with the last blocks near the padding.
TEST(NestingPass, EveryCut) {
  std::string document;
  for (const char* construct : kConstructs) {
    const std::string piece(construct);
    if (piece.find("DOCTYPE") == std::string::npos && piece.find("<!-x") == std::string::npos &&
        piece.find("CDAT[") == std::string::npos) {
      document += "<w>" + piece + "</w>\n    ";
    }
  }
  for (size_t cut = 0; cut <= document.size(); ++cut) {
    for (uint32_t open : {1u, 4u, 40u}) ExpectSameEverywhere(document.substr(0, cut), open);
  }
}

// Documents drawn from the pieces markup is made of, at random, deep
// enough that blocks go by between the places where elements close.
TEST(NestingPass, RandomDocuments) {
  std::mt19937 random(14);
  const char* const tokens[] = {"<a>",  "</a>", "<b c=\"d\">", "<e f='g'/>", "<h/>",  "\"",     "'",   ">",
                                "<",    "/",    "/>",          "</",         " ",     "    ",   "x",   "\n",
                                "<!--", "-->",  "<![CDATA[",   "]]>",        "<?",    "?>",     "!",   "?",
                                "=\"",  "\" ",  "<i j=\"k>l\"", "</i>",      "<m n=\"o/\"/>"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const size_t count = random() % 120;
    for (size_t i = 0; i < count; ++i) {
      // Mostly opening tags and text, so that the depth stays up.
      text += random() % 3 == 0 ? tokens[random() % 5] : tokens[random() % (sizeof tokens / sizeof tokens[0])];
    }
    ExpectSameEverywhere(text, 1 + uint32_t(random() % 8));
  }
}

}  // namespace
