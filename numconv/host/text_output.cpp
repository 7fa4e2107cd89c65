#include "numconv/host/text_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace numconv {

TextOutput::TextOutput(FILE* file, bool owned) : file_(file), owned_(owned) {}

TextOutput::TextOutput() = default;

// An output never closed (an exception on the way) is not kept.
TextOutput::~TextOutput() {
  if (!closed_ && !tempPath_.empty()) {
    Discard();
  } else {
    Close();
  }
}

bool TextOutput::MayReplace(const std::string& path, std::string* error) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    *error = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file, and numconv replaces only those";
    return false;
  }
  return true;
}

TextOutput* TextOutput::Create(const std::string& path, std::string* error) {
  if (!MayReplace(path, error)) return nullptr;
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // Everything that allocates comes before the file is made, so that
  // running out of memory leaves nothing behind.
  auto out = std::make_unique<TextOutput>();
  out->finalPath_ = path;
  // Hidden beside the final name, which it starts with (a name hidden
  // already keeps its one dot), so that whoever cleans up after a killed
  // run by the final name's prefix finds it too.
  out->tempPath_ = folder + (base[0] == '.' ? "" : ".") + base + ".XXXXXX";
  int fd = mkostemp(out->tempPath_.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    out->tempPath_.clear();
    return nullptr;
  }
  fchmod(fd, 0644);
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    *error = std::strerror(errno);
    close(fd);
    return nullptr;  // the temporary file goes with `out`
  }
  out->file_ = file;
  out->owned_ = true;
  return out.release();
}

void TextOutput::Fail(int error) {
  if (failed_) return;
  failed_ = true;
  error_ = std::strerror(error != 0 ? error : EIO);
}

void TextOutput::Flush() {
  if (file_ == nullptr || buffer_.empty()) return;
  if (!failed_ && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) Fail(errno);
  buffer_.clear();
}

bool TextOutput::Close() {
  if (closed_) return !failed_;
  closed_ = true;
  if (file_ == nullptr) return !failed_;
  Flush();
  if (std::fflush(file_) != 0) Fail(errno);
  if (owned_ && std::fclose(file_) != 0) Fail(errno);
  file_ = nullptr;
  if (tempPath_.empty()) return !failed_;
  if (!failed_ && rename(tempPath_.c_str(), finalPath_.c_str()) != 0) Fail(errno);
  if (failed_) unlink(tempPath_.c_str());
  tempPath_.clear();
  return !failed_;
}

void TextOutput::Discard() {
  if (closed_) return;
  closed_ = true;
  buffer_.clear();
  if (file_ != nullptr && owned_) std::fclose(file_);
  file_ = nullptr;
  if (!tempPath_.empty()) unlink(tempPath_.c_str());
  tempPath_.clear();
}

}  // namespace numconv
