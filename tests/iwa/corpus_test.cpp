// The 2013 copy of testNumbers: its golden trace, and the same tables,
// positions, kinds and values as the '09 copy through numconv's JSON.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "numconv/host/conversion.h"
#include "numconv/host/document_package.h"
#include "numconv/host/values.h"
#include "tests/iwa/iwa_driver.h"
#include "tests/support/fixture.h"
#include "tests/support/golden.h"

namespace {

std::string RunNumconv(const std::string& arguments) {
  std::string out;
  FILE* pipe = popen((std::string(NUMCONV_PATH) + " " + arguments).c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The rows of each section of numconv's JSON by section name, every
// cell's format reference taken out: the formats of the two copies differ.
std::map<std::string, std::string> RowsBySection(const std::string& json) {
  std::map<std::string, std::string> sections;
  std::string name;
  size_t at = 0;
  while (at < json.size()) {
    size_t end = json.find('\n', at);
    if (end == std::string::npos) end = json.size();
    std::string line = json.substr(at, end - at);
    at = end + 1;
    const size_t key = line.find("\"name\": \"");
    if (key != std::string::npos && line.find("\"sheet\"") == std::string::npos && line.find('[') == std::string::npos) {
      name = line.substr(key + 9, line.rfind('"') - key - 9);
      continue;
    }
    if (line.find("[null") == std::string::npos && line.find("[{\"kind\"") == std::string::npos) continue;
    for (size_t f; (f = line.find(", \"format\": \"")) != std::string::npos;)
      line.erase(f, line.find('"', f + 13) + 1 - f);
    sections[name] += line + "\n";
  }
  return sections;
}

TEST(IwaCorpus, TestNumbers2013GoldenTrace) {
  REQUIRE_CORPUS(path, "testNumbers2013.numbers");
  numconv::DocumentPackage package(path);
  const std::string trace = iwa_driver::Convert(package.document());
  ExpectGolden("iwa/golden/corpus_testNumbers2013.txt", trace);
  EXPECT_NE(trace.find("SOAddString \"Checking:Transactions\""), std::string::npos);
  EXPECT_NE(trace.find("SOEmitBreak 2 0\n-- section 0\nclose\n"), std::string::npos);
}

TEST(IwaCorpus, BothCopiesOfTestNumbersGiveTheSameCells) {
  REQUIRE_CORPUS(xml, "testNumbers.numbers");
  REQUIRE_CORPUS(iwa, "testNumbers2013.numbers");
  const auto older = RowsBySection(RunNumconv("-t json '" + xml + "'"));
  const auto newer = RowsBySection(RunNumconv("-t json '" + iwa + "'"));
  ASSERT_EQ(older.size(), 3u);
  // Keyed by name: the tables of sheet Checking come in drawable order in
  // the newer copy, the reverse of the older one's.
  EXPECT_EQ(newer, older);
  const std::string info = RunNumconv("info '" + iwa + "'");
  EXPECT_NE(info.find("Numbers format of 2013 and later"), std::string::npos) << info;
  EXPECT_LT(info.find("table Transactions"), info.find("table Account Categories"));
}

// The cells and columns of every table by "table[row,column]", as numconv
// makes them of the module's output: "text Description", "number 4650
// 0x20002002", "date 2009-10-01 0x10002003"; the formats' blocks by
// reference.
struct Collected : numconv::DocumentSink {
  std::map<std::string, std::string> cells;
  std::map<std::string, uint32_t> widths;
  std::map<uint32_t, std::string> formats;

  void BeginTable(const numconv::SectionInfo& s) override {
    for (size_t c = 0; c < s.columns.size(); ++c)
      widths[s.table + "[" + std::to_string(c) + "]"] = s.columns[c].widthTwips;
  }
  void RowDone(const numconv::SectionInfo& s, const numconv::Row& row) override {
    for (const numconv::Cell& c : row.cells) {
      std::string shown = numconv::CellKindName(c.kind);
      shown += " ";
      if (c.kind == numconv::CellKind::kText) {
        shown += row.Text(c);
      } else {
        if (c.kind == numconv::CellKind::kDate)
          numconv::AppendDate(shown, c.value, s.dateBase);
        else
          numconv::AppendNumber(shown, c.value);
        char ref[16];
        std::snprintf(ref, sizeof ref, " 0x%08X", c.format);
        shown += ref;
      }
      cells[s.table + "[" + std::to_string(row.index) + "," + std::to_string(c.column) + "]"] = shown;
    }
  }
  void FormatDefined(const numconv::FormatDefinition& f, bool) override {
    std::string codes;
    for (const numconv::FormatElement& e : f.elements) {
      if (!codes.empty()) codes.push_back(' ');
      codes.append(std::to_string(e.code));
    }
    formats[f.ref] = codes;
  }
};

// The check cases of the 2013 copy, one per line of the table.
TEST(IwaCorpus, TestNumbers2013CheckCases) {
  REQUIRE_CORPUS(path, "testNumbers2013.numbers");
  numconv::DocumentPackage package(path);
  Collected c;
  ASSERT_EQ(numconv::Convert(iwa_driver::Module(), package, c).status, numconv::ConversionStatus::kConverted);
  const struct {
    const char* at;
    const char* shown;
  } cases[] = {
      {"Transactions[1,2]", "text Description"},
      {"Transactions[0,5]", "number 4650 0x20002002"},   // currency EUR, 2 decimals
      {"Transactions[2,1]", "date 2009-10-01 0x10002003"},  // M/d/yy
      {"Transactions[4,3]", "text Gas"},                 // popup item 4
      {"Transactions[2,5]", "number 3875 0x20002005"},   // a formula's cached result
      {"Account Categories[6,1]", "number -2575.9 0x20004002"},
      {"Table 1[2,2]", "number 0.5 0x20006002"},         // automatic decimals
      {"Table 1[1,1]", "text Test"},
  };
  for (const auto& k : cases) EXPECT_EQ(c.cells[k.at], k.shown) << k.at;
  EXPECT_EQ(c.widths["Transactions[2]"], 3580u);  // 179.87 pt
  EXPECT_EQ(c.widths["Table 1[0]"], 1440u);       // none stored
  size_t table1 = 0;
  for (const auto& [at, shown] : c.cells) table1 += at.rfind("Table 1[", 0) == 0;
  EXPECT_EQ(table1, 4u);
  // The euro sign, #,##0.00; M/d/yy with the 24-hour marker.
  EXPECT_EQ(c.formats[0x20002002], "8364 257 266 257 257 256 259 256 256");
  EXPECT_EQ(c.formats[0x10002003], "292 304 290 304 296 306");
}

}  // namespace
