#ifndef NUMCONV_HOST_EXCEL_FORMAT_H
#define NUMCONV_HOST_EXCEL_FORMAT_H

// Excel number-format codes for the filter's format definitions, written
// so that a spreadsheet program shows a cell as numconv's display text
// does ("€"#,##0.00, 0%, m/d/yy, [h]"h" mm"m" ss"s").
//
// Most definitions translate to one code that holds for every value. Some
// cannot be said in Excel's terms for every value (conditional blocks of
// other shapes than the two below, General with its ten significant
// digits, fractions, which numconv shows in General from 1e15 up); for
// those the code
// fits the one value being written, and the result says so, so that a
// caller caches only codes that hold for every value.
//
// Conditional blocks that become one code:
// - a split negative section (>= 0 picks one block, < 0 the other):
//   "P;N", Excel's own sections for positive and negative values;
// - a threshold (>= x or > x with x > 0, then the rest):
//   "[>=x]A;[>-h]B;-B", h being half of B's last place, so that a value
//   that rounds to zero shows no minus sign and every other negative one
//   does, whatever the program's rule for signs in conditional sections.

#include <cstdint>
#include <string>

#include "numconv/host/document_model.h"
#include "numconv/host/format_render.h"

namespace numconv {

// What a cell's value becomes in the workbook.
enum class ExcelValueKind : uint8_t {
  kNumber,    // as it is
  kDate,      // serial days from 1899-12-30
  kDuration,  // days
};

struct ExcelCell {
  std::string code = "General";
  ExcelValueKind valueKind = ExcelValueKind::kNumber;
  bool everyValue = false;  // code and value kind hold for any value of this reference
};

// How a value cell of `kind` naming `ref` with `value` is written, the
// definitions filed in `table` as the renderer files them (format_render.h).
// A definition that cannot be applied gives General and the value as the
// filter passed it, which is what numconv shows then; so does one whose
// code would be longer than the 255 characters Excel reads.
ExcelCell ExcelCellFor(const FormatTable& table, uint32_t ref, CellKind kind, double value, uint32_t dateBase);

// The value the workbook holds for `value`; false for a date outside the
// years 0 to 9999, which is written as the filter passed it, in General.
bool ExcelValue(ExcelValueKind kind, double value, uint32_t dateBase, double* out);

}  // namespace numconv

#endif
