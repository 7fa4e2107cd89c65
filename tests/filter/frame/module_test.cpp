// The built module as a host sees it: its dynamic symbols, and a document
// opened and closed through nothing but the entry table.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "numfilter/numfilter.h"
#include "numconv/host/trace_recorder.h"
#include "numconv/host/zip_package.h"
#include "tests/support/fixture.h"

namespace {

// Compared as a set, so the order here is free, but an export added to or dropped from the module
// must be mirrored. The last name is C++-mangled: 8 characters of name, then PKt for const
// unsigned short* and j for unsigned int.
const char* const kExports[] = {
    "SODummy",       "VwAllocProc",       "VwDoSpecial",        "VwFreeProc",   "VwGetData",
    "VwGetInfo",     "VwGetRtns",         "VwGetSectionDataFunc", "VwLocalDown",  "VwLocalUp",
    "VwSetData",     "VwSetSectionDataFunc", "VwSetSoRtn",      "VwSetUser",    "VwStreamClose",
    "VwStreamOpen",  "VwStreamRead",      "VwStreamReadRecord", "VwStreamSection", "VwStreamSeek",
    "VwStreamTell",  "_Z8XL12WToIPKtj",
};

class ModuleTest : public testing::Test {
 protected:
  // RTLD_NOW resolves every undefined function at load, so an unresolved one fails here rather
  // than in the middle of a test. A failed load leaves null, which SetUp turns into a failure
  // before a test body runs.
  static void SetUpTestSuite() { module_ = dlopen(NUMFILTER_MODULE_PATH, RTLD_NOW | RTLD_LOCAL); }

  void SetUp() override { ASSERT_NE(module_, nullptr) << dlerror(); }

  static EntryPoint Symbol(const char* name) { return reinterpret_cast<EntryPoint>(dlsym(module_, name)); }

  // The entry table as VwGetRtns fills it over `fill`.
  static EntryTable Table(uint16_t version, EntryPoint fill) {
    EntryTable table;
    // Filling first makes untouched slots recognisable afterwards: a slot VwGetRtns does not write
    // still holds `fill`.
    std::fill(std::begin(table.entries), std::end(table.entries), fill);
    reinterpret_cast<decltype(&VwGetRtns)>(Symbol("VwGetRtns"))(&table, version);
    return table;
  }

  template <typename T>
  static T Entry(const EntryTable& table, int n) {
    // Entries are numbered from 1, so entry 15 is slot 14. The cast is unchecked: T has to be the
    // signature of that very entry.
    return reinterpret_cast<T>(table.entries[n - 1]);
  }

  static void* module_;
};

void* ModuleTest::module_ = nullptr;

// Only its address matters, as a value that is neither null nor a function of the module.
void Sentinel() {}

TEST_F(ModuleTest, DynamicSymbolsAreExactlyTheExports) {
  // -D reads the dynamic symbol table and --defined-only leaves out what the module imports. The
  // quotes keep a path with spaces in one piece.
  const std::string command = std::string("nm -D --defined-only '") + NUMFILTER_MODULE_PATH + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> symbols;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string word, last;
    while (fields >> word) last = word;
    // nm puts the name last on its line, after address and type, so the last word is the symbol.
    if (!last.empty()) symbols.insert(last);
  }
  // A failed nm stops the test here, so its partial output is never compared.
  ASSERT_EQ(pclose(pipe), 0) << command;
  EXPECT_EQ(symbols, std::set<std::string>(std::begin(kExports), std::end(kExports)));
}

// Highest entry of 1 to 34 that each version reaches; 35 and 36 are written
// for every version, and entries past the reach keep the host's values.
struct VersionCase {
  uint16_t version;
  int reach;
};

class EntryTableTest : public ModuleTest, public testing::WithParamInterface<VersionCase> {};

TEST_P(EntryTableTest, FillsWhatTheVersionReaches) {
  const VersionCase& c = GetParam();
  const EntryPoint sentinel = &Sentinel;
  const EntryTable table = Table(c.version, sentinel);

  // Entries 4, 5 and 19 may hold any of these three; the test does not pin down which.
  const std::vector<EntryPoint> nullOps = {Symbol("VwStreamTell"), Symbol("VwStreamSeek"), Symbol("VwDoSpecial")};
  const std::vector<EntryPoint> noOps = {Symbol("SODummy"), Symbol("VwStreamReadRecord"),
                                         Symbol("VwGetSectionDataFunc"), Symbol("VwSetSectionDataFunc")};
  // Indexed by entry number, hence the unused slot 0. The nulls at 4 and 5 send those entries on
  // to the null-operation branch below.
  const char* const named[] = {nullptr,        "VwStreamOpen", "VwStreamSection", "VwStreamRead", nullptr,
                               nullptr,        "VwGetInfo",    "VwGetData",       "VwSetData",    "VwLocalUp",
                               "VwLocalDown",  "VwAllocProc",  "VwFreeProc",      "VwSetUser",    "VwSetSoRtn",
                               "VwStreamClose"};
  for (int n = 1; n <= 36; ++n) {
    const EntryPoint entry = table.entries[n - 1];
    SCOPED_TRACE("entry " + std::to_string(n));
    // Entries 35 and 36 escape this branch whatever the reach, so for version 0 they must be null
    // while 1 to 34 keep the sentinel.
    if (n <= 34 && n > c.reach) {
      EXPECT_EQ(entry, sentinel);
    } else if (n <= 15 && named[n] != nullptr) {
      EXPECT_EQ(entry, Symbol(named[n])) << named[n];
    } else if (n == 4 || n == 5 || n == 19) {
      EXPECT_NE(std::find(nullOps.begin(), nullOps.end(), entry), nullOps.end());
      EXPECT_EQ(reinterpret_cast<int16_t (*)()>(entry)(), 0);
    } else if (n == 18) {
      EXPECT_NE(std::find(noOps.begin(), noOps.end(), entry), noOps.end());
    } else {
      // Reached by 16, 17 and 20 to 34 when within reach, and by 35 and 36: the module has to
      // write null over the sentinel.
      EXPECT_EQ(entry, nullptr);
    }
  }
}

// The pairs 18/19, 22/23 and 29/30 sit on both sides of each step in reach. 0x8000 and 0xFFFF
// would be negative as signed 16-bit numbers, so they show that the version is compared unsigned.
INSTANTIATE_TEST_SUITE_P(Versions, EntryTableTest,
                         testing::Values(VersionCase{0, 0}, VersionCase{1, 18}, VersionCase{18, 18},
                                         VersionCase{19, 19}, VersionCase{22, 19}, VersionCase{23, 23},
                                         VersionCase{29, 23}, VersionCase{30, 34}, VersionCase{31, 34},
                                         VersionCase{0x8000, 34}, VersionCase{0xFFFF, 34}),
                         [](const testing::TestParamInfo<VersionCase>& info) {
                           return "Version" + std::to_string(info.param.version);
                         });

// decltype does not evaluate its operand, so these types come from the header without linking
// against the exports. SetUp fills the members by position, so their order must match the list
// there.
struct Module {
  decltype(&VwStreamOpen) open;
  decltype(&VwGetInfo) getInfo;
  decltype(&VwGetData) getData;
  decltype(&VwSetData) setData;
  decltype(&VwLocalUp) localUp;
  decltype(&VwAllocProc) alloc;
  decltype(&VwFreeProc) free;
  decltype(&VwSetUser) setUser;
  decltype(&VwSetSoRtn) setSoRtn;
  decltype(&VwStreamClose) close;
};

class ModuleDriveTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    // With a null fill, an entry the module failed to write would be null instead of a stray
    // pointer.
    const EntryTable table = Table(30, nullptr);
    m_ = {Entry<decltype(m_.open)>(table, 1),     Entry<decltype(m_.getInfo)>(table, 6),
          Entry<decltype(m_.getData)>(table, 7),  Entry<decltype(m_.setData)>(table, 8),
          Entry<decltype(m_.localUp)>(table, 9),  Entry<decltype(m_.alloc)>(table, 11),
          Entry<decltype(m_.free)>(table, 12),    Entry<decltype(m_.setUser)>(table, 13),
          Entry<decltype(m_.setSoRtn)>(table, 14), Entry<decltype(m_.close)>(table, 15)};
  }

  // Sets an instance up as a host does; null when the module gives none.
  FilterProc* NewInstance(numconv::TraceRecorder& recorder) {
    // The caller owns the result and must hand it to m_.free.
    FilterProc* proc = m_.alloc();
    if (proc == nullptr) return nullptr;
    UserWord result = 0;
    m_.localUp(42, &result, proc);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(result, 42u);
    recorder.Attach(proc, m_.setSoRtn, m_.setUser);
    return proc;
  }

  Module m_;
};

TEST_F(ModuleDriveTest, OpensAndClosesARealDocument) {
  REQUIRE_CORPUS(path, "testNumbers.numbers");
  uint16_t size = 0;
  ASSERT_EQ(m_.getInfo(&size, 1), 1u);
  EXPECT_EQ(size, 576);
  ASSERT_EQ(m_.getInfo(&size, 2), 1u);
  EXPECT_EQ(size, 616);

  numconv::ZipPackage package(path);
  numconv::TraceRecorder recorder;
  FilterProc* proc = NewInstance(recorder);
  ASSERT_NE(proc, nullptr);
  uint32_t openInfo[2] = {};
  ASSERT_EQ(m_.open(package.document(), 0, 0, openInfo, proc), 0);
  EXPECT_EQ(openInfo[0], 1u);
  EXPECT_EQ(openInfo[1], 0x14B00000u);
  // The two objects are the package and the member opened inside it.
  EXPECT_EQ(package.openObjects(), 2);

  // The save area as the host keeps it: out and back in unchanged.
  std::vector<unsigned char> saved(576), again(576, 0xEE);
  // `saved` starts as zeros and `again` as 0xEE, so a getData that wrote nothing would make the
  // comparison fail.
  m_.getData(saved.data(), proc);
  m_.setData(saved.data(), proc);
  m_.getData(again.data(), proc);
  EXPECT_EQ(saved, again);

  m_.close(0, proc);
  // A second close must find nothing left to release.
  m_.close(0, proc);
  EXPECT_EQ(package.openObjects(), 0);
  m_.free(proc);
  // Opening and closing alone must not call the host's output routines.
  EXPECT_EQ(recorder.text(), "");
}

TEST_F(ModuleDriveTest, RefusesADocumentWithoutTheXmlMember) {
  REQUIRE_CORPUS(path, "testNumbers2013.numbers");
  numconv::ZipPackage package(path);
  numconv::TraceRecorder recorder;
  FilterProc* proc = NewInstance(recorder);
  ASSERT_NE(proc, nullptr);
  uint32_t openInfo[2] = {};
  EXPECT_EQ(m_.open(package.document(), 0, 0, openInfo, proc), 9);
  EXPECT_EQ(openInfo[0], 1u);
  EXPECT_EQ(openInfo[1], 0x14B00000u);
  // Checked before the close: the failed open has already released the package itself.
  EXPECT_EQ(package.openObjects(), 0);
  m_.close(0, proc);
  m_.free(proc);
}

TEST_F(ModuleTest, IntegerConversionUnderItsDecoratedName) {
  auto convert = reinterpret_cast<decltype(&XL12WToI)>(Symbol("_Z8XL12WToIPKtj"));
  ASSERT_NE(convert, nullptr);
  // There is no terminator, so the length 3 alone bounds the conversion.
  const unsigned short text[] = {'-', '4', '5'};
  EXPECT_EQ(convert(text, 3), -45);
}

}  // namespace
