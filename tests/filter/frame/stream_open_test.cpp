// Opening and closing documents: which member opens, what a failed open
// leaves behind, what a close releases, and how an export call ends when
// the host's SOAbort returns.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "filter/frame/filter_proc.h"
#include "module/frame/export_call.h"
#include "numfilter/numfilter.h"
#include "filter/frame/tag_ids.h"
#include "filter/host/output_routines.h"
#include "module/host/process_heap.h"
#include "numconv/host/memory_package.h"
#include "numconv/host/trace_recorder.h"
#include "numconv/host/zip_package.h"
#include "tests/support/fixture.h"

namespace {

const char kSmallDocument[] =
    "<?xml version=\"1.0\"?>\n"
    "<ls:document xmlns:ls=\"http://developer.apple.com/namespaces/ls\" "
    "xmlns:sf=\"http://developer.apple.com/namespaces/sf\" "
    "xmlns:sfa=\"http://developer.apple.com/namespaces/sfa\">"
    "<ls:workspace-array><ls:workspace ls:workspace-name=\"S\"/></ls:workspace-array>"
    "<sf:metadata><sf:title><sf:string sfa:string=\"T\"/></sf:title></sf:metadata>"
    "</ls:document>\n";

std::map<std::string, std::string> SmallPackage() { return {{"index.xml", kSmallDocument}}; }

// A FilterProc as a host sets one up: routines recorded, user words set.
class Instance {
 public:
  Instance() : proc_(VwAllocProc()) {
    UserWord unused = 0;
    VwLocalUp(0, &unused, proc_);
    recorder_.Attach(proc_, &VwSetSoRtn, &VwSetUser);
  }
  ~Instance() { VwFreeProc(proc_); }
  FilterProc* proc() const { return proc_; }
  numconv::TraceRecorder& recorder() { return recorder_; }

 private:
  FilterProc* proc_;
  numconv::TraceRecorder recorder_;
};

// The first start tag the reader reports, as TagId; 0 when there is none.
uint32_t FirstStartTag(FilterProc* proc) {
  TagRecord tag = {};
  uint32_t extra = 0;
  for (;;) {
    int16_t status = UTXMLReadNextTag(proc->state.reader, &tag, &extra);
    if (status == kXmlContent) continue;
    if (status != 0) return 0;
    if ((tag.tagFlags & kTagFlagEnd) == 0) return tag.tagId;
  }
}

struct MemberCase {
  const char* name;
  std::vector<std::string> members;
  int16_t status;
  std::vector<std::string> opened;
};

class MemberTest : public testing::TestWithParam<MemberCase> {};

TEST_P(MemberTest, OpensTheMainMember) {
  const MemberCase& c = GetParam();
  numconv::MemoryPackage package;
  for (const std::string& name : c.members) package.AddMember(name, kSmallDocument);
  Instance instance;
  const int64_t blocks = winheap::LiveBlocks();

  uint32_t openInfo[3] = {7, 7, 7};
  EXPECT_EQ(VwStreamOpen(package.document(), 0, 0, openInfo, instance.proc()), c.status);
  EXPECT_EQ(openInfo[0], 1u);
  EXPECT_EQ(openInfo[1], 0x14B00000u);
  EXPECT_EQ(openInfo[2], 7u);
  EXPECT_EQ(package.openedMembers(), c.opened);
  if (c.status == 0) {
    EXPECT_EQ(package.openObjects(), 2);
    EXPECT_EQ(FirstStartTag(instance.proc()), kLsDocument);
  } else {
    EXPECT_EQ(package.openObjects(), 0) << "the package stays open after a failed open";
  }
  VwStreamClose(0, instance.proc());
  EXPECT_EQ(package.openObjects(), 0);
  EXPECT_EQ(winheap::LiveBlocks(), blocks);
  EXPECT_EQ(instance.recorder().text(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Members, MemberTest,
    testing::Values(MemberCase{"Both", {"index.xml", "index.apxl"}, 0, {"index.apxl"}},
                    MemberCase{"ApxlOnly", {"index.apxl"}, 0, {"index.apxl"}},
                    MemberCase{"XmlOnly", {"index.xml"}, 0, {"index.xml"}},
                    MemberCase{"Neither", {"Index.xml", "index.xml.bak", "data/index.apxl"}, 9, {}}),
    [](const testing::TestParamInfo<MemberCase>& info) { return info.param.name; });

// The host's document object, with its closes counted: the filter may close
// the package it opened, never the document the host handed it when the
// package did not open.
struct CountingDocument {
  HostFile file;
  HostFile* inner;
  int closes;
};

void CountClose(HostFile* file) { ++reinterpret_cast<CountingDocument*>(file)->closes; }

int32_t ForwardRequest(HostFile** slot, int32_t code, void* argument, int32_t reserved) {
  // The slot keeps this object unless the package opens.
  HostFile* opened = reinterpret_cast<CountingDocument*>(*slot)->inner;
  const int32_t result = opened->request(&opened, code, argument, reserved);
  if (result == 0) *slot = opened;
  return result;
}

TEST(StreamOpenTest, FailedPackageRequestObtainsNothing) {
  numconv::MemoryPackage package(SmallPackage());
  package.SetRequestFails(kRequestOpenPackage, true);
  CountingDocument document = {};
  document.file.close = &CountClose;
  document.file.request = &ForwardRequest;
  document.inner = package.document();
  Instance instance;
  const int64_t blocks = winheap::LiveBlocks();

  uint32_t openInfo[2] = {};
  EXPECT_EQ(VwStreamOpen(&document.file, 0, 0, openInfo, instance.proc()), 9);
  EXPECT_EQ(openInfo[0], 1u);
  EXPECT_EQ(openInfo[1], 0x14B00000u);
  VwStreamClose(0, instance.proc());
  VwStreamClose(0, instance.proc());
  EXPECT_EQ(document.closes, 0);
  EXPECT_EQ(package.openObjects(), 0);
  EXPECT_EQ(winheap::LiveBlocks(), blocks);
}

TEST(StreamOpenTest, FailedMemberRequestClosesThePackage) {
  numconv::MemoryPackage package(SmallPackage());
  package.SetRequestFails(kRequestOpenMember, true);
  Instance instance;
  EXPECT_EQ(VwStreamOpen(package.document(), 0, 0, nullptr, instance.proc()), 9);
  EXPECT_EQ(package.openObjects(), 0);
  VwStreamClose(0, instance.proc());
  EXPECT_EQ(package.openObjects(), 0);
}

// A host whose package lacks "index.apxl" and whose member may refuse to be
// read, logging each request and close in the order the filter makes them.
struct LoggingHost {
  struct File {
    HostFile ops;
    LoggingHost* host;
    const char* name;
  };
  File document{{}, this, "document"};
  File package{{}, this, "package"};
  File member{{}, this, "member"};
  std::vector<std::string> log;
  bool readFails = false;
  std::string bytes = kSmallDocument;
  size_t offset = 0;
  // Request 43, answered from `lent` when `lends` (the member then tells
  // its size); whether the filter still had its reader when the member
  // closed.
  bool lends = false;
  std::vector<unsigned char> lent;
  FilterProc* proc = nullptr;
  bool readerAtMemberClose = false;

  LoggingHost() {
    for (File* f : {&document, &package, &member}) {
      f->ops.close = &Close;
      f->ops.request = &Request;
    }
    member.ops.read = &Read;
  }
  static File* Of(HostFile* f) { return reinterpret_cast<File*>(f); }
  static void Close(HostFile* f) {
    LoggingHost* host = Of(f)->host;
    if (f == &host->member.ops && host->proc != nullptr) host->readerAtMemberClose = host->proc->state.reader != nullptr;
    host->log.push_back(std::string("close ") + Of(f)->name);
  }
  static int32_t Size(HostFile* f, uint32_t* size) {
    *size = uint32_t(Of(f)->host->bytes.size());
    return 0;
  }
  // Request 39 is made on the object in the slot; request 40 names its
  // package in the MemberRequest and receives the member in the slot.
  static int32_t Request(HostFile** slot, int32_t code, void* argument, int32_t reserved) {
    const auto* request = static_cast<const MemberRequest*>(argument);
    File* on = Of(code == kRequestOpenMember ? request->package : *slot);
    std::string entry = std::string(on->name) + " " + std::to_string(code) + " " + std::to_string(reserved);
    if (code == kRequestOpenMember) {
      entry += std::string(" ") + request->name + (*slot == nullptr ? "" : " (slot not empty)");
    } else if (argument != nullptr) {
      entry += " (argument)";
    }
    on->host->log.push_back(entry);
    if (code == kRequestOpenPackage && on == &on->host->document) {
      *slot = &on->host->package.ops;
      return 0;
    }
    if (code == kRequestLendBuffer && on == &on->host->member && on->host->lends) {
      auto* lend = static_cast<MemberBufferRequest*>(argument);
      on->host->lent.assign(lend->size, 0xAA);
      lend->buffer = on->host->lent.data();
      return 0;
    }
    if (code == kRequestOpenMember && on == &on->host->package &&
        std::strcmp(static_cast<const MemberRequest*>(argument)->name, "index.xml") == 0) {
      *slot = &on->host->member.ops;
      return 0;
    }
    return 1;
  }
  static int32_t Read(HostFile* f, void* buffer, uint32_t count, uint32_t* got) {
    LoggingHost* host = Of(f)->host;
    if (host->readFails) return 1;
    const size_t n = std::min<size_t>(count, host->bytes.size() - host->offset);
    std::memcpy(buffer, host->bytes.data() + host->offset, n);
    host->offset += n;
    *got = uint32_t(n);
    return 0;
  }
};

// The open asks for the package, then for each member name in turn; the
// close gives back the member before the package and never the document.
// A member the reader cannot take in fails the open at the tag maps, which
// leaves everything for the close.
TEST(StreamOpenTest, RequestsAndClosesInOrder) {
  const std::vector<std::string> opening = {"document 39 0", "package 40 0 index.apxl", "package 40 0 index.xml"};
  for (bool readFails : {false, true}) {
    SCOPED_TRACE(readFails ? "member unreadable" : "member readable");
    LoggingHost host;
    host.readFails = readFails;
    Instance instance;
    const int64_t blocks = winheap::LiveBlocks();
    EXPECT_EQ(VwStreamOpen(&host.document.ops, 0, 0, nullptr, instance.proc()), readFails ? 9 : 0);
    EXPECT_EQ(host.log, opening);
    const StreamState& s = instance.proc()->state;
    EXPECT_EQ(s.hostFile, &host.document.ops);
    EXPECT_EQ(s.packageFile, &host.package.ops);
    EXPECT_EQ(s.memberFile, &host.member.ops);
    EXPECT_NE(s.reader, nullptr);
    if (!readFails) {
      EXPECT_EQ(FirstStartTag(instance.proc()), kLsDocument);
    }

    VwStreamClose(0, instance.proc());
    std::vector<std::string> closed = opening;
    closed.push_back("close member");
    closed.push_back("close package");
    EXPECT_EQ(host.log, closed);
    EXPECT_EQ(winheap::LiveBlocks(), blocks);
  }
}

// A member that tells its size is asked to lend the buffer; the reader
// reads into it, and is gone before the member closes.
TEST(StreamOpenTest, TheLentBufferOutlivesTheReader) {
  for (bool lends : {false, true}) {
    SCOPED_TRACE(lends ? "lent" : "refused");
    LoggingHost host;
    host.member.ops.size = &LoggingHost::Size;
    host.lends = lends;
    Instance instance;
    host.proc = instance.proc();
    const int64_t blocks = winheap::LiveBlocks();
    ASSERT_EQ(VwStreamOpen(&host.document.ops, 0, 0, nullptr, instance.proc()), 0);
    EXPECT_EQ(host.log.back(), "member 43 0 (argument)");
    EXPECT_EQ(FirstStartTag(instance.proc()), kLsDocument);
    const std::string small = kSmallDocument;
    EXPECT_EQ(host.lent.size(), lends ? small.size() + 1 + 16 : 0u);
    if (lends) {
      EXPECT_EQ(std::string(host.lent.begin(), host.lent.begin() + small.size()), small);
    }
    VwStreamClose(0, instance.proc());
    EXPECT_FALSE(host.readerAtMemberClose);
    EXPECT_EQ(winheap::LiveBlocks(), blocks);
  }
}

TEST(StreamOpenTest, SecondCloseReleasesNothingMore) {
  numconv::MemoryPackage package(SmallPackage());
  Instance instance;
  const int64_t blocks = winheap::LiveBlocks();
  ASSERT_EQ(VwStreamOpen(package.document(), 0, 0, nullptr, instance.proc()), 0);
  // A style table as the section scanner leaves one.
  StyleTable& table = instance.proc()->state.styleTable;
  table.block = static_cast<StyleTableEntry*>(HeapAlloc(GetProcessHeap(), 0, 4 * sizeof(StyleTableEntry)));
  ASSERT_NE(table.block, nullptr);
  table.first = table.next = table.block;
  table.end = table.block + 4;

  VwStreamClose(0, instance.proc());
  EXPECT_EQ(package.openObjects(), 0);
  EXPECT_EQ(winheap::LiveBlocks(), blocks);
  VwStreamClose(0, instance.proc());
  EXPECT_EQ(package.openObjects(), 0);
  EXPECT_EQ(winheap::LiveBlocks(), blocks);
}

TEST(StreamOpenTest, ReopeningResetsTheStreamState) {
  numconv::MemoryPackage package(SmallPackage());
  Instance instance;
  StreamState& s = instance.proc()->state;
  ASSERT_EQ(VwStreamOpen(package.document(), 0, 0, nullptr, instance.proc()), 0);
  VwStreamClose(0, instance.proc());

  // What a walk through the first document leaves behind.
  std::memset(s.readerPosition.bytes, 0x5A, sizeof s.readerPosition.bytes);
  s.metadataSeen = 1;
  s.stylesheetEnded = 1;
  s.gridColumns = 6;
  s.gridRows = 14;
  s.sheetName[0] = u'C';
  s.sheetName[255] = u'z';
  s.unused[3] = 1;
  s.columnIndex = 6;
  s.defaultDurationRef = kKindDurationFormat | 3;

  ASSERT_EQ(VwStreamOpen(package.document(), 0, 0, nullptr, instance.proc()), 0);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&s);
  EXPECT_TRUE(std::all_of(bytes, bytes + kSectionSaveSize, [](unsigned char b) { return b == 0; }));
  EXPECT_EQ(s.hostFile, package.document());
  EXPECT_NE(s.packageFile, nullptr);
  EXPECT_NE(s.memberFile, nullptr);
  EXPECT_NE(s.reader, nullptr);
  EXPECT_EQ(s.columnIndex, 0u);
  EXPECT_EQ(s.styleTable.block, nullptr);
  EXPECT_EQ(s.styleTable.end, nullptr);
  EXPECT_EQ(s.defaultDurationRef, kNoDurationFormat);
  EXPECT_EQ(FirstStartTag(instance.proc()), kLsDocument);
  VwStreamClose(0, instance.proc());
}

// Every allocation an open makes fails in turn: the open gives 9 or opens
// the document, and nothing is left over once it is closed. A reader that
// found no memory for the member says so with SOAbort(13), once.
TEST(StreamOpenTest, HeapFailureAtEveryAllocationOfTheOpen) {
  numconv::MemoryPackage package(SmallPackage());
  Instance instance;
  const uint64_t before = winheap::AllocationCount();
  ASSERT_EQ(VwStreamOpen(package.document(), 0, 0, nullptr, instance.proc()), 0);
  const uint64_t allocations = winheap::AllocationCount() - before;
  VwStreamClose(0, instance.proc());
  ASSERT_GT(allocations, 0u);

  const int64_t blocks = winheap::LiveBlocks();
  for (uint64_t n = 1; n <= allocations; ++n) {
    winheap::FailAllocation(n);
    int16_t status = VwStreamOpen(package.document(), 0, 0, nullptr, instance.proc());
    winheap::FailAllocation(0);
    EXPECT_TRUE(status == 0 || status == 9) << "allocation " << n << ": " << status;
    // The reader block is the open's first allocation; without it the open
    // gives back the package and the member at once.
    if (n == 1) {
      EXPECT_EQ(status, 9);
      EXPECT_EQ(package.openObjects(), 0);
    }
    const std::string said = instance.recorder().text();
    EXPECT_TRUE(said.empty() || (status == 9 && said == "SOAbort 13\n")) << "allocation " << n << ": " << said;
    instance.recorder().clear();
    VwStreamClose(0, instance.proc());
    EXPECT_EQ(package.openObjects(), 0) << "allocation " << n;
    EXPECT_EQ(winheap::LiveBlocks(), blocks) << "allocation " << n;
  }
}

TEST(StreamOpenTest, RoutinesNeverRegistered) {
  numconv::MemoryPackage package(SmallPackage());
  FilterProc* proc = VwAllocProc();
  ASSERT_NE(proc, nullptr);
  ASSERT_EQ(VwStreamOpen(package.document(), 0, 0, nullptr, proc), 0);
  SOEmitBreak(proc, kBreakDocument);
  SOAbort(proc, kAbortUnreadable);
  VwStreamClose(0, proc);
  EXPECT_EQ(package.openObjects(), 0);
  VwFreeProc(proc);
}

// An SOAbort that returns ends the output of that export call only; the
// next call is heard again and the instance still closes cleanly.
TEST(ExportCallTest, AbortThatReturnsSilencesTheRestOfTheCall) {
  numconv::MemoryPackage package(SmallPackage());
  Instance instance;
  FilterProc* proc = instance.proc();
  const int64_t blocks = winheap::LiveBlocks();
  ASSERT_EQ(VwStreamOpen(package.document(), 0, 0, nullptr, proc), 0);

  int16_t status = ExportCall(proc, int16_t{-1}, [&] {
    SOEmitBreak(proc, kBreakCell);
    SOAbort(proc, kAbortUnreadable);
    SOEmitBreak(proc, kBreakSection);
    return int16_t{9};
  });
  EXPECT_EQ(status, 9);
  SOEmitBreak(proc, kBreakDocument);
  EXPECT_EQ(instance.recorder().text(), "SOEmitBreak 4 0\nSOAbort 9\n");

  instance.recorder().clear();
  ExportCall(proc, [&] { SOEmitBreak(proc, kBreakSection); });
  EXPECT_EQ(instance.recorder().text(), "SOEmitBreak 3 0\n");

  SOAbort(proc, kAbortUnreadable);
  VwStreamClose(0, proc);
  EXPECT_EQ(proc->aborted, 0);
  EXPECT_EQ(package.openObjects(), 0);
  EXPECT_EQ(winheap::LiveBlocks(), blocks);
}

TEST(ExportCallTest, OutOfMemoryBecomesAbort13) {
  Instance instance;
  FilterProc* proc = instance.proc();
  int16_t status = ExportCall(proc, int16_t{-1}, [&]() -> int16_t {
    SOEmitBreak(proc, kBreakCell);
    throw std::bad_alloc();
  });
  EXPECT_EQ(status, -1);
  SOEmitBreak(proc, kBreakCell);
  EXPECT_EQ(instance.recorder().text(), "SOEmitBreak 4 0\nSOAbort 13\n");

  instance.recorder().clear();
  ExportCall(proc, [] { throw std::bad_alloc(); });
  EXPECT_EQ(instance.recorder().text(), "SOAbort 13\n");
}

TEST(StreamOpenTest, OpensAfterAnAbortedCall) {
  numconv::MemoryPackage package(SmallPackage());
  Instance instance;
  SOAbort(instance.proc(), kAbortUnreadable);
  ASSERT_EQ(VwStreamOpen(package.document(), 0, 0, nullptr, instance.proc()), 0);
  EXPECT_EQ(instance.proc()->aborted, 0);
  VwStreamClose(0, instance.proc());
}

struct CorpusCase {
  const char* document;
  int16_t status;
  uint32_t firstTag;
};

class CorpusOpenTest : public testing::TestWithParam<CorpusCase> {};

TEST_P(CorpusOpenTest, Opens) {
  const CorpusCase& c = GetParam();
  REQUIRE_CORPUS(path, c.document);
  numconv::ZipPackage package(path);
  Instance instance;
  const int64_t blocks = winheap::LiveBlocks();
  uint32_t openInfo[2] = {};
  EXPECT_EQ(VwStreamOpen(package.document(), 0, 0, openInfo, instance.proc()), c.status);
  EXPECT_EQ(openInfo[0], 1u);
  EXPECT_EQ(openInfo[1], 0x14B00000u);
  if (c.status == 0) {
    EXPECT_EQ(package.openObjects(), 2);
    EXPECT_EQ(FirstStartTag(instance.proc()), c.firstTag);
  } else {
    EXPECT_EQ(package.openObjects(), 0);
  }
  VwStreamClose(0, instance.proc());
  EXPECT_EQ(package.openObjects(), 0);
  EXPECT_EQ(winheap::LiveBlocks(), blocks);
}

INSTANTIATE_TEST_SUITE_P(Documents, CorpusOpenTest,
                         testing::Values(CorpusCase{"testNumbers.numbers", 0, kLsDocument},
                                         CorpusCase{"tableNames.numbers", 0, kLsDocument},
                                         CorpusCase{"testNumbers2013.numbers", 9, 0}));

}  // namespace
