// The member buffer a batch worker lends the filter (request 43): one lend
// at a time, reused document after document, released after an outsized
// one; conversions give the same output whether it is lent or not.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "numconv/host/conversion.h"
#include "numconv/host/document_package.h"
#include "numconv/host/json_writer.h"
#include "numconv/host/member_block.h"
#include "numconv/host/text_output.h"
#include "numconv/host/worker_buffer.h"
#include "numconv_fixtures.h"

namespace numconv {
namespace {

using numconv_fixtures::Gzip;
using numconv_fixtures::NumberCell;
using numconv_fixtures::OneTableXml;
using numconv_fixtures::TempFolder;
using numconv_fixtures::TextCell;
using numconv_fixtures::WriteZip;

TEST(WorkerBuffer, LendsOneBlockAtATimeGrownToTheLargest) {
  WorkerBuffer buffer(1000);
  void* first = buffer.Lend(100);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(buffer.Lend(10), nullptr) << "a second lend while one is out";
  buffer.Return();
  EXPECT_EQ(buffer.Lend(60), first) << "a smaller member reuses the block";
  buffer.Return();
  ASSERT_NE(buffer.Lend(800), nullptr);
  buffer.Return();
  EXPECT_EQ(buffer.capacity(), 800u);
  // Beyond the keep limit the block lasts one document.
  ASSERT_NE(buffer.Lend(1001), nullptr);
  EXPECT_TRUE(buffer.lent());
  buffer.Return();
  EXPECT_EQ(buffer.capacity(), 0u);
  EXPECT_FALSE(buffer.lent());
}

// Blocks of a huge page and more are mapped on huge-page boundaries, in
// whole huge pages; smaller ones come from the heap. Every byte asked is
// writable either way.
TEST(MemberBlock, LargeBlocksAreWholeAlignedHugePages) {
  constexpr size_t kHuge = size_t(2) << 20;
  struct Case {
    size_t size;
    bool mapped;
  };
  const bool onLinux =
#ifdef __linux__
      true;
#else
      false;
#endif
  for (const Case& c : {Case{100, false}, Case{kHuge - 1, false}, Case{kHuge, onLinux}, Case{3 * kHuge + 17, onLinux}}) {
    SCOPED_TRACE(c.size);
    MemberBlock block = AllocateMemberBlock(c.size);
    ASSERT_NE(block.bytes, nullptr);
    EXPECT_EQ(block.mapped != 0, c.mapped);
    if (block.mapped != 0) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block.bytes) % kHuge, 0u);
      EXPECT_EQ(block.mapped % kHuge, 0u);
      EXPECT_GE(block.mapped, c.size);
      EXPECT_LT(block.mapped - c.size, kHuge);
    }
    std::memset(block.bytes, 0x5a, c.size);
    EXPECT_EQ(block.bytes[c.size - 1], 0x5a);
    FreeMemberBlock(&block);
    EXPECT_EQ(block.bytes, nullptr);
  }
}

// Request 43 on `file` for `size` bytes; the memory, or null when refused.
void* AskLend(HostFile* file, uint32_t size) {
  MemberBufferRequest request = {file, size, nullptr};
  HostFile* slot = file;
  return file->request(&slot, kRequestLendBuffer, &request, 0) == 0 ? request.buffer : nullptr;
}

TEST(WorkerBuffer, OnlyAnOpenMemberOfALendingPackageGetsIt) {
  TempFolder tmp;
  WriteZip(tmp / "z.numbers", {{"index.xml", "<xml/>"}});
  WorkerBuffer buffer;
  for (bool lending : {false, true}) {
    SCOPED_TRACE(lending ? "lending" : "not lending");
    DocumentPackage doc(tmp / "z.numbers");
    if (lending) doc.LendBuffersFrom(&buffer);
    HostFile* package = doc.document();
    ASSERT_EQ(package->request(&package, kRequestOpenPackage, nullptr, 0), 0);
    EXPECT_EQ(AskLend(package, 64), nullptr) << "the package object";
    MemberRequest open = {package, "index.xml"};
    HostFile* member = nullptr;
    ASSERT_EQ(package->request(&member, kRequestOpenMember, &open, 0), 0);
    void* lent = AskLend(member, 64);
    EXPECT_EQ(lent != nullptr, lending);
    EXPECT_EQ(AskLend(member, 64), nullptr) << "a second lend for the same member";
    EXPECT_EQ(buffer.lent(), lending);
    member->close(member);
    EXPECT_FALSE(buffer.lent()) << "the close gives it back";
    EXPECT_EQ(AskLend(member, 64), nullptr) << "a closed member";
    package->close(package);
  }
}

// Members opened by path (the module of the 2013+ format) go into the
// filter's own memory: the worker gives up its idle block for them.
TEST(WorkerBuffer, AMemberOpenedByPathReleasesTheIdleBlock) {
  TempFolder tmp;
  WriteZip(tmp / "a.numbers", {{"Index/Document.iwa", "data"}});
  WorkerBuffer buffer;
  ASSERT_NE(buffer.Lend(4096), nullptr);
  buffer.Return();
  DocumentPackage doc(tmp / "a.numbers");
  doc.LendBuffersFrom(&buffer);
  HostFile* package = doc.document();
  ASSERT_EQ(package->request(&package, kRequestOpenPackage, nullptr, 0), 0);
  EXPECT_EQ(buffer.capacity(), 4096u);
  MemberPathRequest open = {package, "Index/Document.iwa"};
  HostFile* member = nullptr;
  ASSERT_EQ(package->request(&member, kRequestOpenMemberPath, &open, 0), 0);
  EXPECT_EQ(buffer.capacity(), 0u);
  member->close(member);
  package->close(package);
}

std::string ToJson(const FilterModule& module, const std::string& path, WorkerBuffer* buffer) {
  DocumentPackage package(path);
  if (buffer != nullptr) package.LendBuffersFrom(buffer);
  TextOutput out;
  JsonWriter writer(&out, "doc", &package.member());
  Convert(module, package, writer);
  return out.text();
}

TEST(WorkerBuffer, ABatchReadsEveryDocumentAsWithoutIt) {
  FilterModule module;
  ASSERT_TRUE(module.Load(NUMFILTER_MODULE_PATH)) << module.error();
  TempFolder tmp;
  std::string cells;
  for (int i = 0; i < 400; ++i) cells += NumberCell(std::to_string(i)) + TextCell("row " + std::to_string(i));
  const std::string large = OneTableXml("Big", "T", 2, 400, cells);
  const std::string small = OneTableXml("Small", "T", 2, 1, NumberCell("7") + TextCell("seven"));
  WriteZip(tmp / "large.numbers", {{"index.xml", large}});
  WriteZip(tmp / "small.numbers", {{"index.xml", small}});
  // A gzip member has no size before it is read: nothing is lent for it,
  // and the worker gives up its block for the filter's own.
  WriteZip(tmp / "gzip.numbers", {{"index.xml.gz", Gzip(small)}});
  // Each document, and the block the worker holds after it: sized to the
  // largest member met, its spare byte and padding included.
  const size_t largeBlock = large.size() + 1 + 16;
  const std::vector<std::pair<std::string, size_t>> batch = {
      {tmp / "small.numbers", small.size() + 17}, {tmp / "large.numbers", largeBlock},
      {tmp / "small.numbers", largeBlock}, {tmp / "gzip.numbers", 0}, {tmp / "small.numbers", small.size() + 17}};
  WorkerBuffer buffer;
  for (const auto& [path, block] : batch) {
    SCOPED_TRACE(path);
    const std::string expected = ToJson(module, path, nullptr);
    EXPECT_EQ(ToJson(module, path, &buffer), expected);
    EXPECT_FALSE(buffer.lent());
    EXPECT_EQ(buffer.capacity(), block);
  }
}

}  // namespace
}  // namespace numconv
