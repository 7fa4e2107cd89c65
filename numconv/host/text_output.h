#ifndef NUMCONV_HOST_TEXT_OUTPUT_H
#define NUMCONV_HOST_TEXT_OUTPUT_H

// Where a writer's text goes: a file (standard output included) written in
// large pieces, or a string kept in memory. Write errors are remembered
// and reported once, at Close.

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

  // Opens `path` for writing, replacing a file there but never following a
  // symbolic link. Null with the reason in `error` when it cannot.
  static TextOutput* Create(const std::string& path, std::string* error);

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
  // Flushes and, for an owned file, closes it. False when any write failed.
  bool Close();
  bool failed() const { return failed_; }

 private:
  static constexpr size_t kFlushAt = 256 * 1024;
  void Flush();

  FILE* file_ = nullptr;
  bool owned_ = false;
  bool failed_ = false;
  bool closed_ = false;
  std::string buffer_;
};

}  // namespace numconv

#endif
