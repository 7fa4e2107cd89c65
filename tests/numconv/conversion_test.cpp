// Whole conversions in the process: the module loaded as a host loads it,
// several documents at once on their own FilterProcs, the recorder as a
// mirror, and memory running out at every allocation the filter makes.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "numfilter/numfilter.h"
#include "numconv/host/conversion.h"
#include "numconv/host/json_writer.h"
#include "numconv/host/text_output.h"
#include "numconv/host/trace_recorder.h"
#include "numconv_fixtures.h"
#include "platform/winheap/winheap.h"
#include "tests/support/fixture.h"

namespace numconv {
namespace {

using numconv_fixtures::NumberCell;
using numconv_fixtures::OneTableXml;
using numconv_fixtures::TempFolder;
using numconv_fixtures::TextCell;
using numconv_fixtures::WriteFile;

std::string Example() { return TestsPath("../examples/example.numbers"); }

// The document as JSON text, and how the conversion ended.
std::string ToJson(const FilterModule& module, const std::string& path, ConversionResult* result = nullptr) {
  DocumentPackage package(path);
  TextOutput out;
  JsonWriter writer(&out, "doc", &package.member());
  ConversionResult r = Convert(module, package, writer);
  if (result != nullptr) *result = r;
  return out.text();
}

TEST(Conversion, LoadsTheModuleAndRefusesOtherLibraries) {
  FilterModule module;
  ASSERT_TRUE(module.Load(NUMFILTER_MODULE_PATH)) << module.error();
  ConversionResult result;
  std::string json = ToJson(module, Example(), &result);
  EXPECT_EQ(result.status, ConversionStatus::kConverted) << result.message;
  EXPECT_EQ(result.tables, 3u);
  EXPECT_NE(json.find("\"name\": \"Training log:Runs\""), std::string::npos);

  FilterModule missing;
  EXPECT_FALSE(missing.Load("/nonexistent/libnumfilter.so"));
  EXPECT_NE(missing.error().find("cannot load the filter module /nonexistent/libnumfilter.so"), std::string::npos);
  FilterModule other;  // a shared library that is no filter
  EXPECT_FALSE(other.Load("libz.so.1"));
  EXPECT_NE(other.error().find("it has no VwGetRtns"), std::string::npos) << other.error();
}

TEST(Conversion, DocumentsConvertAtTheSameTimeOnTheirOwnInstances) {
  FilterModule module;
  ASSERT_TRUE(module.Load(NUMFILTER_MODULE_PATH)) << module.error();
  std::vector<std::string> paths = {Example()};
  const std::string corpus = testing_support::CorpusPath("testNumbers.numbers");
  if (!corpus.empty()) paths.push_back(corpus);
  std::vector<std::string> serial;
  for (const std::string& p : paths) serial.push_back(ToJson(module, p));

  const int kThreads = 8;
  std::vector<std::string> parallel(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) parallel[t] = ToJson(module, paths[t % paths.size()]);
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(parallel[t], serial[t % paths.size()]) << "thread " << t;
}

TEST(Conversion, TheRecorderSeesTheSameCallsAsTheCollector) {
  FilterModule module;
  ASSERT_TRUE(module.Load(NUMFILTER_MODULE_PATH)) << module.error();
  TempFolder tmp;
  WriteFile(tmp / "T.numbers/index.xml",
            OneTableXml("Sheet", "Table", 2, 1, TextCell("x", 0) + NumberCell("2.5")));
  DocumentPackage package(tmp / "T.numbers");
  TextOutput out;
  JsonWriter writer(&out, "T", &package.member());
  TraceRecorder recorder;
  ASSERT_EQ(Convert(module, package, writer, &recorder).status, ConversionStatus::kConverted);
  const std::string& trace = recorder.text();
  // The section, its name by the recorder's handle, the cells, the end.
  EXPECT_NE(trace.find("SOAddString \"Sheet:Table\" 0x14B00000 11 -> h1\nSOSectionName h1 1\n"), std::string::npos)
      << trace;
  EXPECT_NE(trace.find("SOTextCell 0 0 0\nSOEmitText \"x\" 1 0x14B00000\nSOEmitCode 13\nSOEmitBreak 4 0\n"
                       "SOValueCell 2 0 0x20000001\nSOCellValue 4 0 2.5\nSOEmitBreak 4 0\n"),
            std::string::npos)
      << trace;
  EXPECT_EQ(trace.substr(trace.size() - 32), "SOEmitBreak 3 0\nSOEmitBreak 2 0\n");
  EXPECT_NE(out.text().find("\"name\": \"Sheet:Table\""), std::string::npos);
  EXPECT_NE(out.text().find("{\"kind\": \"number\", \"value\": 2.5, \"display\": \"2.50\", \"format\": \"0x20000001\"}"), std::string::npos)
      << out.text();
}

// The filter's heap fails at the n-th allocation, for every n a whole
// conversion makes: each run ends cleanly, says what happened, and gives
// every block back.
TEST(Conversion, MemoryRunningOutAnywhereEndsTheConversionCleanly) {
  FilterModule module;
  ASSERT_TRUE(module.Attach(&VwGetRtns, "the linked filter")) << module.error();
  const std::string path = Example();
  const int64_t liveBefore = winheap::LiveBlocks();
  const uint64_t before = winheap::AllocationCount();
  ConversionResult full;
  const std::string expected = ToJson(module, path, &full);
  ASSERT_EQ(full.status, ConversionStatus::kConverted);
  const uint64_t allocations = winheap::AllocationCount() - before;
  ASSERT_GT(allocations, 0u);

  int outOfMemory = 0;
  for (uint64_t n = 1; n <= allocations; ++n) {
    winheap::FailAllocation(n);
    ConversionResult r;
    std::string json = ToJson(module, path, &r);
    winheap::FailAllocation(0);
    EXPECT_EQ(winheap::LiveBlocks(), liveBefore) << "allocation " << n;
    switch (r.status) {
      case ConversionStatus::kOutOfMemory:
        ++outOfMemory;
        EXPECT_EQ(r.message.rfind("out of memory", 0), 0u) << r.message;
        EXPECT_NE(json.find("\"error\": \"out of memory\""), std::string::npos);
        break;
      case ConversionStatus::kConverted:
        EXPECT_EQ(json, expected) << "allocation " << n << " failed without a trace";
        break;
      default:
        // The reader's own memory failures reach the host as an unreadable
        // document or a failed open; the filter says no more.
        EXPECT_FALSE(r.message.empty()) << "allocation " << n;
    }
  }
  EXPECT_GT(outOfMemory, 0) << "no allocation ended in SOAbort(13)";
}

}  // namespace
}  // namespace numconv
