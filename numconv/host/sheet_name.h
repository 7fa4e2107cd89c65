#ifndef NUMCONV_HOST_SHEET_NAME_H
#define NUMCONV_HOST_SHEET_NAME_H

// Worksheet names made from a table's sheet and table names within
// Excel's rules: at most 31 characters (UTF-16 units), none of []:*?/\ or
// a control character (each becomes "_"), no apostrophe first or last,
// not the reserved "History", and unique in the workbook, letter case
// aside ("Budget (2)", "Budget (3)", ...).

#include <set>
#include <string>
#include <string_view>

namespace numconv {

// `name` (UTF-8) made a valid worksheet name; `fallback` when nothing is left.
std::string ExcelSheetName(std::string_view name, std::string_view fallback);

class SheetNamer {
 public:
  // A valid name for `name` that no earlier call handed out.
  std::string Take(std::string_view name, std::string_view fallback);

 private:
  std::set<std::string> taken_;  // in lower case
};

}  // namespace numconv

#endif
