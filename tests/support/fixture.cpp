/*
 * Finds test inputs and loads them whole as bytes, from plain files or zip members. Corpus lookups
 * report absence through an empty path, while an unreadable plain file records a test failure.
 */
#include "tests/support/fixture.h"

#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return "";
  }
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string TestsPath(const std::string& relativePathUnderTests) {
  return (std::filesystem::path(NUMFILTER_SOURCE_DIR) / "tests" / relativePathUnderTests).string();
}

std::string CorpusDir() {
  const char* fromEnvironment = std::getenv("NUMFILTER_CORPUS_DIR");
  // A variable that is set but empty counts as unset.
  if (fromEnvironment != nullptr && *fromEnvironment != 0) return fromEnvironment;
  return NUMFILTER_CORPUS_DIR;
}

std::string CorpusPath(const std::string& name) {
  std::filesystem::path path = std::filesystem::path(CorpusDir()) / name;
  std::error_code error;
  // The error_code overload turns a failed lookup into false instead of an exception; a directory
  // also gives "".
  if (!std::filesystem::is_regular_file(path, error)) return "";
  return path.string();
}

bool ReadZipMember(const std::string& zipPath, const std::string& member, std::string* bytes) {
  bytes->clear();
  int error = 0;
  zip_t* archive = zip_open(zipPath.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return false;
  bool ok = false;
  zip_stat_t stat;
  zip_stat_init(&stat);
  // The size is used only when libzip marks it valid, since it sets the buffer length.
  if (zip_stat(archive, member.c_str(), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
    if (zip_file_t* file = zip_fopen(archive, member.c_str(), 0)) {
      std::string content(stat.size, '\0');
      // An empty member skips the read and succeeds, as 0 equals its size; a short read or -1
      // fails and leaves bytes empty.
      zip_int64_t got = content.empty() ? 0 : zip_fread(file, content.data(), content.size());
      ok = got == static_cast<zip_int64_t>(content.size());
      if (ok) bytes->swap(content);
      zip_fclose(file);
    }
  }
  zip_discard(archive);
  return ok;
}

}  // namespace testing_support
