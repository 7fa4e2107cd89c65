#ifndef TESTS_SUPPORT_FIXTURE_H
#define TESTS_SUPPORT_FIXTURE_H

// Files the tests read: fixtures in the source tree and the real documents
// of the corpus, which may be absent (the tests that need them then skip).

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// The whole file; fails the test (non-fatally) and gives "" when it cannot
// be read.
std::string ReadFile(const std::string& path);
// A path under the source tree's tests/ directory.
std::string TestsPath(const std::string& relativePathUnderTests);
// The corpus directory: NUMFILTER_CORPUS_DIR from the environment when set,
// else the one the build names.
std::string CorpusDir();
// The path of a corpus document; "" when it is not there.
std::string CorpusPath(const std::string& name);
// Reads one member of a zip file with libzip. False (and *bytes left empty)
// when the archive or the member cannot be read.
bool ReadZipMember(const std::string& zipPath, const std::string& member, std::string* bytes);

}  // namespace testing_support

using testing_support::CorpusPath;
using testing_support::ReadFile;
using testing_support::ReadZipMember;
using testing_support::TestsPath;

// Declares `var` as the path of corpus document `name`, or skips the test
// when the document is absent.
#define REQUIRE_CORPUS(var, name)                                                                     \
  const std::string var = ::testing_support::CorpusPath(name);                                        \
  if (var.empty())                                                                                    \
  GTEST_SKIP() << "corpus document " << (name) << " not found in " << ::testing_support::CorpusDir() \
               << " (set NUMFILTER_CORPUS_DIR)"

// Declares `var` as the bytes of member `member` of corpus document `name`;
// skips when the document is absent, fails when the member cannot be read.
#define REQUIRE_CORPUS_MEMBER(var, name, member)                                         \
  std::string var;                                                                       \
  do {                                                                                   \
    REQUIRE_CORPUS(var##Path_, name);                                                    \
    ASSERT_TRUE(::testing_support::ReadZipMember(var##Path_, member, &var))              \
        << "cannot read member " << (member) << " of " << var##Path_;                    \
  } while (0)

#endif
