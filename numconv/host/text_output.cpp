#include "numconv/host/text_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace numconv {

TextOutput::TextOutput(FILE* file, bool owned) : file_(file), owned_(owned) {}

TextOutput::TextOutput() = default;

TextOutput::~TextOutput() { Close(); }

TextOutput* TextOutput::Create(const std::string& path, std::string* error) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error != nullptr) *error = std::strerror(errno);
    return nullptr;
  }
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    if (error != nullptr) *error = std::strerror(errno);
    close(fd);
    return nullptr;
  }
  return new TextOutput(file, true);
}

void TextOutput::Flush() {
  if (file_ == nullptr || buffer_.empty()) return;
  if (!failed_ && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) failed_ = true;
  buffer_.clear();
}

bool TextOutput::Close() {
  if (closed_) return !failed_;
  closed_ = true;
  if (file_ == nullptr) return !failed_;
  Flush();
  if (std::fflush(file_) != 0) failed_ = true;
  if (owned_ && std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

}  // namespace numconv
