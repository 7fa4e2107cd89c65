#ifndef TESTS_IWA_IWA_DRIVER_H
#define TESTS_IWA_IWA_DRIVER_H

// Whole documents through the IWA module, loaded as a host loads it, from
// the open to the close, with the trace marked as the XML module's
// document tests mark theirs: "open N", "-- section N", "-- read N",
// "close".

#include <gtest/gtest.h>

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

}  // namespace iwa_driver

#endif
