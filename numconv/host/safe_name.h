#ifndef NUMCONV_HOST_SAFE_NAME_H
#define NUMCONV_HOST_SAFE_NAME_H

// File names made from names inside a document (sheets, tables) or from
// document names. Whatever the name holds, the result is one plain file
// name that lands in the folder it is joined to: no separator, no "." or
// ".." of its own, no leading dot or dash, no control character, nothing
// a common file system refuses, at most 120 bytes of UTF-8.

#include <set>
#include <string>
#include <string_view>

namespace numconv {

// `name` (UTF-8) made safe; `fallback` when nothing usable is left.
std::string SafeFileStem(std::string_view name, std::string_view fallback);

// Hands out file names in one folder: the stem with `extension`, and
// "stem-2", "stem-3", ... when that name was handed out already (names
// that differ only in letter case count as the same).
class FileNamer {
 public:
  std::string Take(const std::string& stem, const std::string& extension);

 private:
  std::set<std::string> taken_;
};

}  // namespace numconv

#endif
