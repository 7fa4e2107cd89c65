/*
 * Compares a test's output with a stored text file, or overwrites that file when the environment
 * asks for it. ExpectGolden reads the stored text and hands both texts to DescribeFirstDifference,
 * whose empty result means a match. Problems are reported through ADD_FAILURE, so the calling test
 * keeps running.
 */
#include "tests/support/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace testing_support {

namespace {

// A final newline opens no extra line: "a" and "a\n" both give one line, and empty text gives
// none. DescribeFirstDifference relies on this to recognise texts that differ only at the very
// end.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool UpdateRequested() {
  const char* value = std::getenv("NUMFILTER_UPDATE_GOLDEN");
  return value != nullptr && std::string(value) == "1";
}

}  // namespace

std::string DescribeFirstDifference(const std::string& expected, const std::string& actual, int context) {
  if (expected == actual) return "";
  std::vector<std::string> want = SplitLines(expected);
  std::vector<std::string> got = SplitLines(actual);
  size_t i = 0;
  while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
  std::ostringstream out;
  if (i == want.size() && i == got.size()) {
    // Same lines: only the final newline differs.
    out << "the texts differ only in the newline at the end\n";
    return out.str();
  }
  out << "first difference at line " << i + 1 << " (expected " << want.size() << " lines, got " << got.size()
      << ")\n";
  // Compared before subtracting because i is unsigned and would wrap. With context 3, i = 5 starts
  // at index 2 and i = 1 starts at 0.
  size_t from = i > static_cast<size_t>(context) ? i - context : 0;
  for (size_t k = from; k < i; ++k) out << "    " << want[k] << "\n";
  // When one text is the beginning of the other, i is past the shorter list, so a marker replaces
  // the line that is not there.
  out << "  - " << (i < want.size() ? want[i] : "<end of expected text>") << "\n";
  out << "  + " << (i < got.size() ? got[i] : "<end of actual text>") << "\n";
  return out.str();
}

void ExpectGolden(const std::string& relativePathUnderTests, const std::string& actual) {
  namespace fs = std::filesystem;
  fs::path path = fs::path(NUMFILTER_SOURCE_DIR) / "tests" / relativePathUnderTests;
  if (UpdateRequested()) {
    fs::create_directories(path.parent_path());
    // Binary mode, here and in the read below, keeps newline bytes untranslated.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << actual;
    if (!out) ADD_FAILURE() << "cannot write golden file " << path.string();
    return;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "golden file tests/" << relativePathUnderTests
                  << " is missing; run with NUMFILTER_UPDATE_GOLDEN=1 to write it";
    return;
  }
  std::ostringstream content;
  content << in.rdbuf();
  std::string difference = DescribeFirstDifference(content.str(), actual);
  if (!difference.empty()) {
    ADD_FAILURE() << "output differs from tests/" << relativePathUnderTests << "\n"
                  << difference << "(NUMFILTER_UPDATE_GOLDEN=1 rewrites the file)";
  }
}

}  // namespace testing_support
