#ifndef TESTS_IWA_IWA_DRIVER_H
#define TESTS_IWA_IWA_DRIVER_H

// Whole documents through the IWA module, loaded as a host loads it, from
// the open to the close, with the trace marked as the XML module's
// document tests mark theirs: "open N", "-- section N", "-- read N",
// "close".
//
// With NUMFILTER_IWA_CASES naming a folder, every package a test converts
// is also written there, one folder per package, so that the Windows check
// can convert the same packages with the DLL and compare the traces.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "numconv/host/filter_module.h"
#include "numconv/host/trace_recorder.h"
#include "numfilter/numfilter.h"

namespace iwa_driver {

inline const numconv::FilterModule& Module() {
  static numconv::FilterModule module;
  static const bool loaded = module.Load(NUMFILTER_IWA_MODULE_PATH);
  EXPECT_TRUE(loaded) << module.error();
  return module;
}

inline bool Finished(const std::string& trace, size_t from) {
  return trace.find("SOEmitBreak 2 0\n", from) != std::string::npos ||
         trace.find("SOAbort ", from) != std::string::npos;
}

// The trace of `document` (the HostFile a host passes to VwStreamOpen).
inline std::string Convert(HostFile* document, int maxCalls = 1000) {
  const numconv::FilterEntries& f = Module().entries();
  FilterProc* proc = f.allocProc();
  UserWord unused = 0;
  f.localUp(0, &unused, proc);
  numconv::TraceRecorder rec;
  rec.Attach(proc, f.setSoRtn, f.setUser);
  const int16_t open = f.streamOpen(document, 0, 0, nullptr, proc);
  std::string out = "open " + std::to_string(open) + "\n" + rec.text();
  rec.clear();
  if (open == 0) {
    for (int calls = 0; calls < maxCalls; ++calls) {
      size_t mark = rec.text().size();
      rec.AddLine("-- section " + std::to_string(f.streamSection(0, proc)));
      if (Finished(rec.text(), mark)) break;
      mark = rec.text().size();
      rec.AddLine("-- read " + std::to_string(f.streamRead(0, proc)));
      if (Finished(rec.text(), mark)) break;
    }
    f.streamClose(0, proc);
    rec.AddLine("close");
  }
  f.freeProc(proc);
  return out + rec.text();
}

// Writes `members` to NUMFILTER_IWA_CASES/<number>-<test>-<what> when the
// variable is set; the number keeps the names apart and in test order.
inline void Keep(const std::string& what, const std::map<std::string, std::string>& members) {
  const char* folder = std::getenv("NUMFILTER_IWA_CASES");
  if (folder == nullptr || *folder == '\0') return;
  static int kept = 0;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::to_string(1000 + ++kept).substr(1);
  name.append("-").append(test->test_suite_name()).append(".").append(test->name());
  if (!what.empty()) name.append("-").append(what, 0, 48);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
  const std::filesystem::path root = std::filesystem::path(folder) / name;
  for (const auto& [member, bytes] : members) {
    const std::filesystem::path path = root / member;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << path;
  }
}

}  // namespace iwa_driver

#endif
