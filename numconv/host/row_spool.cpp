/*
 * Writes a table's rows to a temporary file as records, each two 32-bit numbers and then any text,
 * and reads them back in order. Begin opens the file, Add appends through Put, and Replay closes
 * it, so each table needs its own Begin. The first failure stays in error_, which Begin does not
 * clear, and Replay then returns false.
 */
#include "numconv/host/row_spool.h"

#include <cerrno>
#include <cstring>

namespace numconv {

namespace {

// A record: fields and text length, then the text; a run of empty rows is
// kEmptyRun and its count.
constexpr uint32_t kEmptyRun = UINT32_MAX;

}  // namespace

RowSpool::~RowSpool() {
  if (file_ != nullptr) std::fclose(file_);
}

void RowSpool::Fail(const char* what) {
  // EIO stands in when errno is 0, so that the message cannot describe success.
  if (error_.empty()) error_ = std::string(what) + ": " + std::strerror(errno != 0 ? errno : EIO);
}

void RowSpool::Begin(uint32_t columns) {
  if (file_ != nullptr) std::fclose(file_);
  file_ = std::tmpfile();
  if (file_ == nullptr) Fail("cannot make a temporary file");
  width_ = keepEmpty_ ? columns : 0;
  pendingEmpty_ = 0;
}

bool RowSpool::Put(uint32_t fields, uint32_t length, std::string_view text) {
  if (file_ == nullptr) return false;
  uint32_t head[2] = {fields, length};
  if (std::fwrite(head, sizeof head, 1, file_) != 1 ||
      (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size())) {
    Fail("cannot write a temporary file");
    return false;
  }
  return true;
}

void RowSpool::Add(std::string_view text, uint32_t fields, uint32_t width) {
  if (keepEmpty_ && width > width_) width_ = width;
  // Empty rows are only counted until content follows, so trailing ones never reach the file. Rows
  // of 2, 0, 0, 3 and 0 fields leave three records: the first row, a run of 2, and the row of 3.
  if (fields == 0 && !keepEmpty_) {
    ++pendingEmpty_;
    return;
  }
  while (pendingEmpty_ > 0) {
    uint32_t run = pendingEmpty_ > UINT32_MAX - 1 ? UINT32_MAX - 1 : static_cast<uint32_t>(pendingEmpty_);
    if (!Put(kEmptyRun, run, {})) return;
    pendingEmpty_ -= run;
  }
  if (fields > width_) width_ = fields;
  Put(fields, static_cast<uint32_t>(text.size()), text);
}

bool RowSpool::Replay(const std::function<void(std::string_view, uint32_t)>& row) {
  if (file_ == nullptr || !error_.empty()) return false;
  // C requires a flush or a seek between writing and reading the same stream.
  if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
    Fail("cannot read a temporary file");
    return false;
  }
  std::string text;
  uint32_t head[2];
  while (std::fread(head, sizeof head, 1, file_) == 1) {
    if (head[0] == kEmptyRun) {
      for (uint32_t i = 0; i < head[1]; ++i) row({}, 0);
      continue;
    }
    // The buffer is reused for the next row, so the view given to `row` holds only during that
    // call.
    text.resize(head[1]);
    if (head[1] > 0 && std::fread(text.data(), 1, head[1], file_) != head[1]) {
      Fail("cannot read a temporary file");
      return false;
    }
    row(text, head[0]);
  }
  // The loop stops on end of file and on a read error alike; ferror tells them apart.
  if (std::ferror(file_)) {
    Fail("cannot read a temporary file");
    return false;
  }
  std::fclose(file_);
  file_ = nullptr;
  return true;
}

}  // namespace numconv
