#ifndef NUMCONV_HOST_TEXT_OUTPUT_H
#define NUMCONV_HOST_TEXT_OUTPUT_H

// Where a writer's text goes: a file (standard output included) written in
// large pieces, or a string kept in memory. Write errors are remembered
// and reported once, at Close, with the system's reason.
//
// A file made by Create is written under a temporary name beside its final
// one and renamed only when Close finds every write done: a failed or
// abandoned output never leaves anything under the final name.

#include <cstdio>
#include <string>
#include <string_view>

namespace numconv {

class TextOutput {
 public:
  // Writes to `file`; `owned` files are closed by Close.
  TextOutput(FILE* file, bool owned);
  // Keeps the text in memory (text()).
  TextOutput();
  ~TextOutput();
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  // Opens a temporary file for `path`, to replace a regular file there when
  // complete. Null with the reason in `error` when it cannot, or when
  // `path` names anything but a regular file (a folder, a FIFO, a device,
  // a symbolic link), which is never opened.
  static TextOutput* Create(const std::string& path, std::string* error);
  // True when `path` is free or names a regular file, which may be
  // replaced; else false with the reason in `error`.
  static bool MayReplace(const std::string& path, std::string* error);

  void Write(std::string_view text) {
    buffer_.append(text);
    if (file_ != nullptr && buffer_.size() >= kFlushAt) Flush();
  }
  void Write(char c) {
    buffer_ += c;
    if (file_ != nullptr && buffer_.size() >= kFlushAt) Flush();
  }
  std::string& buffer() { return buffer_; }
  void MaybeFlush() {
    if (file_ != nullptr && buffer_.size() >= kFlushAt) Flush();
  }

  // The file written to; null for an output kept in memory.
  FILE* file() const { return file_; }
  // The text so far, for an output kept in memory.
  const std::string& text() const { return buffer_; }
  // Flushes and, for an owned file, closes it; a file made by Create then
  // takes its final name. False when any write failed (see error()).
  bool Close();
  // Closes without keeping anything: a file made by Create is removed.
  void Discard();
  bool failed() const { return failed_; }
  // The system's reason for the first failure; empty while none failed.
  const std::string& error() const { return error_; }

 private:
  static constexpr size_t kFlushAt = 256 * 1024;
  void Flush();
  void Fail(int error);

  FILE* file_ = nullptr;
  bool owned_ = false;
  bool failed_ = false;
  bool closed_ = false;
  std::string buffer_;
  std::string error_;
  std::string finalPath_;  // Create: the name the file takes at Close
  std::string tempPath_;
};

}  // namespace numconv

#endif
