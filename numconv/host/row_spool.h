#ifndef NUMCONV_HOST_ROW_SPOOL_H
#define NUMCONV_HOST_ROW_SPOOL_H

// The rows of one table, rendered and held back in an unnamed temporary
// file until the table ends, so that a writer can leave out the trailing
// empty rows and columns of a grid without holding more than one row in
// memory: a run of empty rows is kept as its count, and every row is then
// given as many fields as the widest row's content needs.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "numconv/host/document_model.h"

namespace numconv {

// Fields a row needs for its content: up to its last cell.
inline uint32_t ContentWidth(const Row& row) { return row.cells.empty() ? 0 : row.cells.back().column + 1; }

class RowSpool {
 public:
  // With `keepEmpty` every row is kept and every row gets at least as many
  // fields as the table has columns.
  explicit RowSpool(bool keepEmpty) : keepEmpty_(keepEmpty) {}
  ~RowSpool();
  RowSpool(const RowSpool&) = delete;
  RowSpool& operator=(const RowSpool&) = delete;

  // Starts a table of `columns` columns, dropping what the last one left.
  void Begin(uint32_t columns);
  // One row: `text` renders its first `fields` fields (fields 0 for a row
  // without content); `width` is every position the row took.
  void Add(std::string_view text, uint32_t fields, uint32_t width);
  // Fields each row gets.
  uint32_t width() const { return width_; }
  // Hands every row kept to `row(text, fields)`, in order: an empty row
  // as ("", 0). False when the temporary file failed (see error()).
  bool Replay(const std::function<void(std::string_view, uint32_t)>& row);
  const std::string& error() const { return error_; }

 private:
  bool Put(uint32_t fields, uint32_t length, std::string_view text);
  void Fail(const char* what);

  bool keepEmpty_;
  FILE* file_ = nullptr;
  uint32_t width_ = 0;
  uint64_t pendingEmpty_ = 0;  // empty rows not yet followed by content
  std::string error_;
};

}  // namespace numconv

#endif
