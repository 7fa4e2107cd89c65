/*
 * Checks the memory and zip packages through the HostFile calls a reader makes. The usual path is
 * document, then request 39, which replaces the slot with a package file, then request 40, which
 * yields a member to read, seek and close. PackageTest runs each of its cases on both kinds with
 * the same members, and openObjects shows whether everything opened was closed again. The
 * remaining tests cover what concerns one kind: damaged archives, the log of opened members,
 * buffer lending and a corpus document. The last one drives the filter itself through the test
 * harness.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "filter/frame/tag_ids.h"
#include "numfilter/numfilter.h"
#include "numconv/host/memory_package.h"
#include "numconv/host/worker_buffer.h"
#include "numconv/host/zip_package.h"
#include "platform/quarto/quarto.h"
#include "tests/support/fixture.h"
#include "tests/support/harness.h"

namespace {

using Members = std::map<std::string, std::string>;

// Bytes that differ at every offset of a long stretch, so that a read from
// the wrong place shows.
std::string Pattern(size_t size) {
  // A linear congruential generator with a fixed seed, so each run gets the same bytes; unsigned
  // overflow wraps and is part of the method. The letter comes from the upper half of x because
  // the low bits of such a generator repeat quickly. The first step gives x = 3554416254, whose
  // upper half is 54236, a multiple of 26, so byte 0 is 'a'.
  std::string out(size, '\0');
  uint32_t x = 12345;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245 + 12345;
    out[i] = static_cast<char>('a' + (x >> 16) % 26);
  }
  return out;
}

const Members& TestMembers() {
  // Built on the first call and kept, so references into it, such as the one to big.bin, stay
  // valid through a test.
  static const Members members = {
      {"index.xml", "<ls:document/>"},
      {"big.bin", Pattern(300000)},
      {"Data/empty", ""},
  };
  return members;
}

// Both package kinds behind one face, so every behaviour is checked on each.
class Package {
 public:
  // The fixture deletes through this base, and OnDisk relies on its own destructor running to
  // remove its file.
  virtual ~Package() = default;
  virtual HostFile* document() = 0;
  // The tests expect an open package file and each open member to count as one, and the document
  // itself as none.
  virtual int openObjects() const = 0;
  virtual void SetRequestFails(int32_t code, bool fail) = 0;
};

// Forwards each call to a MemoryPackage built directly from the members, with no file involved.
class InMemory : public Package {
 public:
  explicit InMemory(const Members& members) : package_(members) {}
  HostFile* document() override { return package_.document(); }
  int openObjects() const override { return package_.openObjects(); }
  void SetRequestFails(int32_t code, bool fail) override { package_.SetRequestFails(code, fail); }
  numconv::MemoryPackage package_;
};

// Only makes up a name and creates nothing. The process ID keeps parallel test processes apart and
// the serial keeps calls within one process apart: in process 4711 the first name ends in
// 4711-1.zip.
std::string TempZipPath() {
  static int serial = 0;
  return (std::filesystem::temp_directory_path() /
          ("numfilter-packages-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".zip"))
      .string();
}

// Writes the members to a zip file; "big.bin" deflated, the rest stored,
// so that both kinds of entry are read.
void WriteZip(const std::string& path, const Members& members) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, bytes] : members) {
    // The bytes are borrowed until zip_close, so the members must outlive this function's work on
    // the archive.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    ASSERT_NE(source, nullptr);
    zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
    ASSERT_GE(index, 0);
    zip_set_file_compression(archive, index, name == "big.bin" ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  }
  // A failed zip_close leaves the archive valid, so its message can still be read. After a success
  // the archive is gone, but then the streamed text is not evaluated.
  ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

// Owns a zip file for as long as the package lives. The package is held by pointer because it is
// made in the constructor's body, after the file has been written.
class OnDisk : public Package {
 public:
  explicit OnDisk(const Members& members) : path_(TempZipPath()) {
    WriteZip(path_, members);
    package_ = std::make_unique<numconv::ZipPackage>(path_);
  }
  ~OnDisk() override {
    // The package goes first, so that it no longer uses the file when the file is removed.
    package_.reset();
    std::filesystem::remove(path_);
  }
  HostFile* document() override { return package_->document(); }
  int openObjects() const override { return package_->openObjects(); }
  void SetRequestFails(int32_t code, bool fail) override { package_->SetRequestFails(code, fail); }
  std::string path_;
  std::unique_ptr<numconv::ZipPackage> package_;
};

enum class Kind { kMemory, kZip };

// gtest makes a new fixture for each test, so the package, its open count and any forced failures
// start afresh.
class PackageTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (GetParam() == Kind::kMemory) {
      package = std::make_unique<InMemory>(TestMembers());
    } else {
      package = std::make_unique<OnDisk>(TestMembers());
    }
  }

  // Request 39 as an open makes it: the slot holds the document first.
  HostFile* OpenPackage() {
    // Returns null when the request is refused. On success the request must have put a different
    // object into the slot, and the caller has to close it.
    HostFile* slot = package->document();
    if (slot->request(&slot, kRequestOpenPackage, nullptr, 0) != 0) return nullptr;
    EXPECT_NE(slot, package->document());
    return slot;
  }

  // Request 40 with a MemberRequest naming `name`; the slot holds
  // `sentinel` until the request writes it.
  int32_t OpenMember(HostFile* packageFile, const char* name, HostFile** member) {
    // Lays out a request with the package pointer first and the name after it. The static_assert
    // stops the build if the name's offset ever moves away from that of MemberRequest.
    struct {
      HostFile* package;
      char name[64];
    } request{};
    static_assert(offsetof(decltype(request), name) == offsetof(MemberRequest, name));
    request.package = packageFile;
    // At most 63 characters are copied, and the struct was zeroed, so the name ends in a null byte
    // even when a longer one is cut.
    std::strncpy(request.name, name, sizeof(request.name) - 1);
    // The status goes back unchecked, because several tests expect a refusal and then look at what
    // the slot holds.
    return packageFile->request(member, kRequestOpenMember, &request, 0);
  }

  // Reads from the current position until a read succeeds with 0 bytes, which is how the end of a
  // member shows. Setting got to 0 before each call means that a read which leaves it untouched
  // ends the loop.
  std::string ReadAll(HostFile* member, uint32_t chunk) {
    std::string out;
    std::string buffer(chunk, '\0');
    for (;;) {
      uint32_t got = 0;
      EXPECT_EQ(member->read(member, buffer.data(), chunk, &got), 0);
      if (got == 0) break;
      EXPECT_LE(got, chunk);
      out.append(buffer.data(), got);
    }
    return out;
  }

  std::unique_ptr<Package> package;
};

TEST_P(PackageTest, OpensMembersThatReadSeekTellAndSize) {
  HostFile* packageFile = OpenPackage();
  ASSERT_NE(packageFile, nullptr);
  const std::string& big = TestMembers().at("big.bin");
  HostFile* member = nullptr;
  ASSERT_EQ(OpenMember(packageFile, "big.bin", &member), 0);
  ASSERT_NE(member, nullptr);
  // The package file and the one member.
  EXPECT_EQ(package->openObjects(), 2);

  // The offset starts at 1, so a tell that writes nothing cannot pass the check for 0.
  uint32_t size = 0, offset = 1;
  ASSERT_EQ(member->size(member, &size), 0);
  EXPECT_EQ(size, big.size());
  ASSERT_EQ(member->tell(member, &offset), 0);
  EXPECT_EQ(offset, 0u);
  // 7777 does not divide 300000, so the last piece is a short one: 38 full reads make 295526 bytes
  // and leave 4474.
  EXPECT_EQ(ReadAll(member, 7777), big);
  ASSERT_EQ(member->tell(member, &offset), 0);
  EXPECT_EQ(offset, big.size());

  // Backwards and forwards, then on to the end.
  for (uint32_t at : {123456u, 10u, 299999u, 0u, 200000u}) {
    // In the zip this member is deflated, so a step back, as from 123456 to 10, has no matching
    // file offset to jump to.
    ASSERT_EQ(member->seek(member, at), 0) << at;
    char piece[16] = {};
    uint32_t got = 0;
    ASSERT_EQ(member->read(member, piece, sizeof(piece), &got), 0);
    // Only the read at 299999 is cut short: min(16, 300000 - 299999) is 1.
    uint32_t expected = std::min<uint32_t>(sizeof(piece), static_cast<uint32_t>(big.size() - at));
    ASSERT_EQ(got, expected) << at;
    EXPECT_EQ(std::string(piece, got), big.substr(at, got)) << at;
    ASSERT_EQ(member->tell(member, &offset), 0);
    EXPECT_EQ(offset, at + got);
  }
  // The end itself is a valid position, one past it is not. The empty read that follows shows that
  // the refused seek left the member at the end.
  EXPECT_EQ(member->seek(member, static_cast<uint32_t>(big.size())), 0);
  EXPECT_NE(member->seek(member, static_cast<uint32_t>(big.size()) + 1), 0);
  EXPECT_EQ(ReadAll(member, 100), "");

  // A member without bytes opens like any other and reports its end on the first read.
  HostFile* empty = nullptr;
  ASSERT_EQ(OpenMember(packageFile, "Data/empty", &empty), 0);
  ASSERT_EQ(empty->size(empty, &size), 0);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(ReadAll(empty, 10), "");

  member->close(member);
  empty->close(empty);
  packageFile->close(packageFile);
  EXPECT_EQ(package->openObjects(), 0);
}

TEST_P(PackageTest, MissingMembersFailAndWriteNothing) {
  HostFile* packageFile = OpenPackage();
  ASSERT_NE(packageFile, nullptr);
  // Only the address matters: it marks a slot that the request has not touched.
  HostFile sentinelFile{};
  // Names are looked up inside the package, exactly.
  for (const char* name : {"index.apxl", "INDEX.XML", "/index.xml", "./index.xml", "../index.xml", "Data", ""}) {
    HostFile* slot = &sentinelFile;
    EXPECT_NE(OpenMember(packageFile, name, &slot), 0) << name;
    EXPECT_EQ(slot, &sentinelFile) << name;
  }
  // Only the package file is open; the refused requests added nothing to the count.
  EXPECT_EQ(package->openObjects(), 1);
  packageFile->close(packageFile);
  EXPECT_EQ(package->openObjects(), 0);
}

TEST_P(PackageTest, RequestsFailWhereTheyDoNotApply) {
  HostFile* document = package->document();
  HostFile* slot = document;
  // Request 40 on the document, request 39 on a package, unknown codes.
  EXPECT_NE(OpenMember(document, "index.xml", &slot), 0);
  HostFile* packageFile = OpenPackage();
  ASSERT_NE(packageFile, nullptr);
  // The slot starts as the package file itself, so the check after the request shows that a
  // refusal leaves it alone.
  HostFile* again = packageFile;
  EXPECT_NE(packageFile->request(&again, kRequestOpenPackage, nullptr, 0), 0);
  EXPECT_EQ(again, packageFile);
  HostFile* member = nullptr;
  EXPECT_NE(packageFile->request(&member, 41, nullptr, 0), 0);
  // The right code without a MemberRequest must be refused too, and the slot must still be null
  // after both calls.
  EXPECT_NE(packageFile->request(&member, kRequestOpenMember, nullptr, 0), 0);
  EXPECT_EQ(member, nullptr);
  // The document and the package serve no reads.
  uint32_t got = 1;
  // got starts at 1, so the 0 expected below has to come from a refused read.
  char byte;
  EXPECT_NE(document->read(document, &byte, 1, &got), 0);
  EXPECT_NE(packageFile->read(packageFile, &byte, 1, &got), 0);
  EXPECT_EQ(got, 0u);
  packageFile->close(packageFile);
  EXPECT_EQ(package->openObjects(), 0);
}

TEST_P(PackageTest, EitherRequestCanBeMadeToFail) {
  package->SetRequestFails(kRequestOpenPackage, true);
  // A null result stands for a refused request 39, which must leave nothing open. The same package
  // then has to work again once the switch is turned off.
  EXPECT_EQ(OpenPackage(), nullptr);
  EXPECT_EQ(package->openObjects(), 0);
  package->SetRequestFails(kRequestOpenPackage, false);

  HostFile* packageFile = OpenPackage();
  ASSERT_NE(packageFile, nullptr);
  package->SetRequestFails(kRequestOpenMember, true);
  HostFile* member = nullptr;
  // This time the package file is already open, and only the member request is made to fail. The
  // slot stays null, and the same package file serves the next attempt.
  EXPECT_NE(OpenMember(packageFile, "index.xml", &member), 0);
  EXPECT_EQ(member, nullptr);
  package->SetRequestFails(kRequestOpenMember, false);
  ASSERT_EQ(OpenMember(packageFile, "index.xml", &member), 0);
  // Fourteen bytes in reads of 4 end with a piece of 2.
  EXPECT_EQ(ReadAll(member, 4), "<ls:document/>");
  member->close(member);
  packageFile->close(packageFile);
  EXPECT_EQ(package->openObjects(), 0);
}

TEST_P(PackageTest, PackageMayBeClosedBeforeItsMembers) {
  HostFile* packageFile = OpenPackage();
  ASSERT_NE(packageFile, nullptr);
  HostFile* first = nullptr;
  HostFile* second = nullptr;
  ASSERT_EQ(OpenMember(packageFile, "index.xml", &first), 0);
  ASSERT_EQ(OpenMember(packageFile, "index.xml", &second), 0);
  // An open member must keep alive whatever it reads from, since the package file is closed here
  // and both reads come later.
  packageFile->close(packageFile);
  // Two members read on independently.
  char a[3], b[5];
  uint32_t got = 0;
  ASSERT_EQ(first->read(first, a, 3, &got), 0);
  ASSERT_EQ(second->read(second, b, 5, &got), 0);
  // Both handles name the same member, yet each starts at offset 0: had they shared a position,
  // the second would have begun after the first three bytes.
  EXPECT_EQ(std::string(a, 3), "<ls");
  EXPECT_EQ(std::string(b, 5), "<ls:d");
  first->close(first);
  second->close(second);
  EXPECT_EQ(package->openObjects(), 0);
}

// The suite runs each case once per kind, and the lambda gives the test names a readable ending,
// Memory or Zip, in place of an index.
INSTANTIATE_TEST_SUITE_P(Kinds, PackageTest, ::testing::Values(Kind::kMemory, Kind::kZip),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return info.param == Kind::kMemory ? std::string("Memory") : std::string("Zip");
                         });

TEST(ZipPackage, ArchiveThatCannotBeOpenedFailsRequest39) {
  const std::string notAZip = TempZipPath();
  // The order matters, as both rounds use one path: first nothing is there, then a file that is no
  // archive.
  for (bool exists : {false, true}) {
    if (exists) {
      FILE* file = std::fopen(notAZip.c_str(), "wb");
      ASSERT_NE(file, nullptr);
      std::fputs("PK but not a zip", file);
      std::fclose(file);
    }
    // Constructing the package succeeds either way; the error shows only in request 39, which
    // keeps the slot and fills lastError.
    numconv::ZipPackage package(notAZip);
    HostFile* slot = package.document();
    EXPECT_NE(slot->request(&slot, kRequestOpenPackage, nullptr, 0), 0);
    EXPECT_EQ(slot, package.document());
    EXPECT_FALSE(package.lastError().empty());
    EXPECT_EQ(package.openObjects(), 0);
  }
  std::filesystem::remove(notAZip);
}

// Changes a 32-bit field of big.bin's central directory entry in a zip
// file written by WriteZip.
void PatchCentralField(const std::string& path, size_t fieldOffset, uint32_t value) {
  std::string bytes;
  {
    // The inner scope closes the reading stream before the same file is truncated and rewritten.
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string name = "big.bin";
  size_t at = std::string::npos;
  // Looks for the signature of a central directory header. The search runs on after a match and
  // keeps the last one, because the directory follows the members' data, where the same four bytes
  // could turn up by chance.
  for (size_t i = bytes.find("PK\x01\x02"); i != std::string::npos; i = bytes.find("PK\x01\x02", i + 1)) {
    // The name follows the 46 fixed bytes of such a header.
    if (bytes.compare(i + 46, name.size(), name) == 0) at = i;
  }
  ASSERT_NE(at, std::string::npos);
  // Zip fields are little-endian: 299999, or 0x000493DF, is stored as DF 93 04 00.
  for (int k = 0; k < 4; ++k) bytes[at + fieldOffset + k] = static_cast<char>(value >> (8 * k));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A deflated member read whole in one call (as the reader reads it) is
// inflated in one piece, one read in pieces streams; either way a wrong
// CRC, or more data than the directory says, fails the read that ends the
// member.
TEST(ZipPackage, InflatesAWholeMemberInOneReadAndChecksIt) {
  const std::string expected = TestMembers().at("big.bin");
  struct Case {
    const char* name;
    size_t field;  // in the central directory entry; 0: left as written
    uint32_t value;
    bool readable;
  };
  // In a central directory header the CRC lies at offset 16 and the uncompressed size at 24.
  // SizeTooSmall states one byte less than the 300000 that the data inflates to.
  const Case cases[] = {
      {"AsWritten", 0, 0, true},
      {"WrongCrc", 16, 0x12345678u, false},
      {"SizeTooSmall", 24, 299999u, false},
  };
  for (const Case& c : cases) {
    const std::string path = TempZipPath();
    WriteZip(path, TestMembers());
    if (c.field != 0) PatchCentralField(path, c.field, c.value);
    // A buffer of 300001 bytes takes the whole member with one byte to spare, while 4096 forces
    // many reads of the same file.
    for (uint32_t chunk : {uint32_t(expected.size() + 1), 4096u}) {
      numconv::ZipPackage package(path);
      HostFile* packageFile = package.document();
      ASSERT_EQ(packageFile->request(&packageFile, kRequestOpenPackage, nullptr, 0), 0) << c.name;
      MemberRequest request{packageFile, "big.bin"};
      HostFile* member = nullptr;
      ASSERT_EQ(packageFile->request(&member, kRequestOpenMember, &request, 0), 0) << c.name;
      std::string actual;
      std::string buffer(chunk, '\0');
      bool failed = false;
      // got starts at 1 only to enter the loop. A damaged member may still deliver good pieces
      // first, so the verdict is whether any read failed before the end was reached.
      for (uint32_t got = 1; got != 0 && !failed;) {
        failed = member->read(member, buffer.data(), chunk, &got) != 0;
        if (!failed) actual.append(buffer.data(), got);
      }
      EXPECT_EQ(!failed, c.readable) << c.name << " in reads of " << chunk;
      if (c.readable) {
        // EXPECT_TRUE keeps two strings of 300000 bytes out of the failure message.
        EXPECT_TRUE(actual == expected) << c.name << " in reads of " << chunk;
      }
      // The member is closed after a failed read as well, and the count must still come back to 0.
      member->close(member);
      packageFile->close(packageFile);
      EXPECT_EQ(package.openObjects(), 0);
    }
    std::filesystem::remove(path);
  }
}

TEST(MemoryPackage, RecordsTheMembersItOpened) {
  numconv::MemoryPackage package;
  package.AddMember("index.apxl", "a");
  package.AddMember("index.xml", "x");
  HostFile* slot = package.document();
  ASSERT_EQ(slot->request(&slot, kRequestOpenPackage, nullptr, 0), 0);
  MemberRequest request{slot, "index.xml"};
  HostFile* member = nullptr;
  ASSERT_EQ(slot->request(&member, kRequestOpenMember, &request, 0), 0);
  // index.apxl is in the package but was not asked for, so the list holds opened members and not
  // available ones.
  EXPECT_EQ(package.openedMembers(), std::vector<std::string>{"index.xml"});
  member->close(member);
  slot->close(slot);
}

// Request 43: the lender's one block for one open member at a time, back
// with the member's close; no lender, no block.
TEST(MemoryPackage, LendsItsWorkerBufferToOneMemberAtATime) {
  // Declared outside the loop so that it outlives each package that borrows from it.
  numconv::WorkerBuffer buffer;
  for (bool lending : {false, true}) {
    SCOPED_TRACE(lending ? "lending" : "no lender");
    numconv::MemoryPackage package(std::map<std::string, std::string>{{"index.xml", "<x/>"}});
    if (lending) package.LendBuffersFrom(&buffer);
    HostFile* slot = package.document();
    ASSERT_EQ(slot->request(&slot, kRequestOpenPackage, nullptr, 0), 0);
    MemberRequest open{slot, "index.xml"};
    HostFile* member = nullptr;
    ASSERT_EQ(slot->request(&member, kRequestOpenMember, &open, 0), 0);
    // Asks for 100 bytes on behalf of the member. The block comes back in the request's buffer
    // field, and the slot passed along is not looked at.
    MemberBufferRequest lend = {member, 100, nullptr};
    HostFile* unused = nullptr;
    // The request must succeed exactly when a lender was set.
    ASSERT_EQ(member->request(&unused, kRequestLendBuffer, &lend, 0) == 0, lending);
    EXPECT_EQ(lend.buffer != nullptr, lending);
    EXPECT_EQ(buffer.lent(), lending);
    MemberBufferRequest again = {member, 100, nullptr};
    EXPECT_NE(member->request(&unused, kRequestLendBuffer, &again, 0), 0);  // one lend per member
    MemberBufferRequest onPackage = {slot, 100, nullptr};
    EXPECT_NE(slot->request(&unused, kRequestLendBuffer, &onPackage, 0), 0);  // members only
    member->close(member);
    // Closing the member is enough to return the block; nothing here hands it back explicitly.
    EXPECT_FALSE(buffer.lent());
    slot->close(slot);
  }
}

// A real document: the member streams in pieces to the same bytes as a
// whole read; the newer binary format has no XML member.
TEST(ZipPackage, StreamsTheMainMemberOfACorpusDocument) {
  // The macros declare the names given first: expected is compared with the member's bytes, and
  // binary is used as the path of the newer document.
  REQUIRE_CORPUS_MEMBER(expected, "testNumbers.numbers", "index.xml");
  REQUIRE_CORPUS(binary, "testNumbers2013.numbers");
  numconv::ZipPackage package(CorpusPath("testNumbers.numbers"));
  HostFile* packageFile = package.document();
  ASSERT_EQ(packageFile->request(&packageFile, kRequestOpenPackage, nullptr, 0), 0);
  MemberRequest request{packageFile, "index.xml"};
  HostFile* member = nullptr;
  ASSERT_EQ(packageFile->request(&member, kRequestOpenMember, &request, 0), 0);
  std::string actual;
  char buffer[65536];
  for (uint32_t got = 1; got != 0;) {
    ASSERT_EQ(member->read(member, buffer, sizeof(buffer), &got), 0);
    actual.append(buffer, got);
  }
  // Compared with EXPECT_TRUE, so a mismatch reports the two sizes and not the whole documents.
  EXPECT_TRUE(actual == expected) << "member differs: " << actual.size() << " bytes, " << expected.size()
                                  << " expected";
  member->close(member);
  packageFile->close(packageFile);

  numconv::ZipPackage newer(binary);
  packageFile = newer.document();
  ASSERT_EQ(packageFile->request(&packageFile, kRequestOpenPackage, nullptr, 0), 0);
  for (const char* name : {"index.apxl", "index.xml"}) {
    MemberRequest missing{packageFile, {}};
    // The name is copied in afterwards because a char array cannot be initialised from a pointer;
    // both names are short literals.
    std::strcpy(missing.name, name);
    member = nullptr;
    EXPECT_NE(packageFile->request(&member, kRequestOpenMember, &missing, 0), 0) << name;
    EXPECT_EQ(member, nullptr);
  }
  packageFile->close(packageFile);
  EXPECT_EQ(package.openObjects() + newer.openObjects(), 0);
}

// The test harness drives the filter over a memory package: the objects
// the open obtained are all closed again.
TEST(Harness, SeeksToTheNthStartTagAndClosesEverything) {
  // Three sf:n elements: two siblings, the second with text inside, and a third nested in sf:grid,
  // so that the searches below must pass both content and depth.
  const char* xml =
      "<?xml version=\"1.0\"?>\n"
      "<ls:document xmlns:ls=\"http://developer.apple.com/namespaces/ls\"\n"
      "    xmlns:sf=\"http://developer.apple.com/namespaces/sf\">\n"
      "  <sf:n sf:v=\"1\"/><sf:n sf:v=\"2\">text</sf:n>\n"
      "  <sf:grid><sf:n sf:v=\"3\"/></sf:grid>\n"
      "</ls:document>\n";
  Harness harness(xml);
  ASSERT_EQ(harness.openStatus(), 0);
  EXPECT_EQ(harness.package().openedMembers(), std::vector<std::string>{"index.xml"});
  // The package file and index.xml stay open while the reader works.
  EXPECT_EQ(harness.package().openObjects(), 2);

  // Reads the v attribute of the current tag. The length counts one closing unit, which is
  // dropped, so "2" comes with length 2; the test for 0 keeps the subtraction from wrapping. Each
  // unit is narrowed to a char, which suits the digits used here.
  auto value = [&]() {
    const uint16_t* units = nullptr;
    uint32_t length = 0;
    if (UTXMLGetAttribute(harness.reader(), kNsSf, "v", &units, &length) != 0 || length == 0) return std::string();
    return std::string(units, units + length - 1);
  };
  ASSERT_EQ(harness.SeekToStartTag(kSfN, 2), 0);
  EXPECT_EQ(harness.tag().tagId, kSfN);
  EXPECT_EQ(value(), "2");
  // Counting goes on from where the reader stands, past content and into
  // nested elements.
  ASSERT_EQ(harness.SeekToStartTag(kSfN), 0);
  EXPECT_EQ(value(), "3");
  // The third element was the last, so another search runs to the end of the input.
  EXPECT_EQ(harness.SeekToStartTag(kSfN), kXmlEndOfInput);
  EXPECT_EQ(harness.Trace(), "");

  // The count is checked after an explicit Close, while the harness and its package still exist.
  harness.Close();
  EXPECT_EQ(harness.package().openObjects(), 0);
}

}  // namespace
