#ifndef NUMCONV_OPTIONS_H
#define NUMCONV_OPTIONS_H

// The command line of numconv.

#include <cstdint>
#include <string>
#include <vector>

namespace numconv {

enum class OutputFormat { kJson, kCsv, kHtml, kTrace, kXlsx };

struct Options {
  bool info = false;  // `numconv info ...`
  OutputFormat format = OutputFormat::kJson;
  std::string outputDir;  // empty: standard output
  std::string table;      // --table: a name or a position from 1
  bool keepEmpty = false; // --keep-empty
  uint64_t maxMemberSize = uint64_t(1) << 30;  // --max-member-size
  bool display = false;   // --display: csv fields as the document showed them
  int jobs = 0;           // 0: one per processor
  std::string module;     // empty: the default places
  bool quiet = false;
  bool help = false;
  bool version = false;  // --version
  std::vector<std::string> inputs;
};

// The largest --max-member-size: the reader's offsets are 32 bits wide.
constexpr uint64_t kLargestMemberLimit = 0xFFFFFF00u;

// Parses argv. False with a message in `error` for a command line that
// cannot be followed.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

// The --help text.
const char* HelpText();

// The extension of a format's output files, dot included.
const char* FormatExtension(OutputFormat format);

}  // namespace numconv

#endif
