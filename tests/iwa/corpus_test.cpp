// The 2013 copy of testNumbers: its golden trace, and the same tables,
// positions, kinds and values as the '09 copy through numconv's JSON.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "numconv/host/document_package.h"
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

}  // namespace
