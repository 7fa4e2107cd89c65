#ifndef PYTHON_SRC_FILE_OUTPUT_H
#define PYTHON_SRC_FILE_OUTPUT_H

// One document converted to files with numconv's own writers, so the
// files are byte for byte those of `numconv -o DIR`: JSON or HTML to one
// file, CSV to a folder of one file per table. Everything is written
// under a temporary name beside the final one and renamed into place
// when complete, so a reader (or a task retried after its worker died)
// never finds half a file under the final name.

#include <cstdint>
#include <string>
#include <vector>

#include "numconv/host/filter_module.h"

namespace numfilter_python {

enum class FileFormat : uint8_t { kJson, kCsv, kHtml };

// "json", "csv", "html"; false for any other name.
bool ParseFileFormat(const std::string& name, FileFormat* format);

struct FileConversion {
  std::string status;   // numconv's word: "converted", "unreadable", ...
  std::string message;  // empty when converted
  uint32_t tables = 0;
  uint64_t cells = 0;   // cells that hold something
  std::string output;   // the file or folder written; empty when none
};

// Converts `path` to `target`: a file for JSON and HTML, a folder for
// CSV. As numconv, a document that cannot be opened leaves nothing, and
// one the filter gave up on keeps what was read before. Temporary names
// start with kTemporaryPrefix and `tag`. Touches no Python object.
FileConversion ConvertToFiles(const numconv::FilterModule& module, const std::string& path, const std::string& target,
                              FileFormat format, const std::string& tag);

// The output names numconv gives a batch of documents in one folder, in
// order: the document's name made safe, without its extension, unique
// in the folder ("Budget.json", "Budget-2.json"; "Budget" for CSV).
std::vector<std::string> BatchOutputNames(const std::vector<std::string>& paths, FileFormat format);

// The prefix of every temporary name ConvertToFiles uses in a folder;
// with a tag of its own per batch, what a killed worker left can be found
// and removed.
extern const char* const kTemporaryPrefix;

}  // namespace numfilter_python

#endif
