#ifndef TESTS_FILTER_SECTIONS_DOCUMENT_DRIVER_H
#define TESTS_FILTER_SECTIONS_DOCUMENT_DRIVER_H

// Whole documents through the filter, as a host drives them: sections and
// their reads until the end of the document or an abort, then the close.
// The trace marks each export call with a line of its own, in the form the
// parity runs use: "open N", "-- section N", "-- read N", "close".

#include <string>

#include "numfilter/numfilter.h"
#include "tests/support/fixture.h"
#include "tests/support/harness.h"

namespace document_driver {

// True once the trace from `from` on holds the end of the document or an
// abort.
inline bool Finished(const std::string& trace, size_t from) {
  return trace.find("SOEmitBreak 2 0\n", from) != std::string::npos ||
         trace.find("SOAbort ", from) != std::string::npos;
}

// Drives the open document of `h` to its end and closes it; the trace
// holds everything from the open on. A filter that never ends a document
// is cut off after `maxCalls` sections.
inline std::string ConvertOpen(Harness& h, int maxCalls = 1000) {
  numconv::TraceRecorder& rec = h.recorder();
  std::string out = "open " + std::to_string(h.openStatus()) + "\n" + h.Trace();
  h.ClearTrace();
  if (h.openStatus() == 0) {
    for (int calls = 0; calls < maxCalls; ++calls) {
      size_t mark = rec.text().size();
      int16_t section = VwStreamSection(0, h.proc());
      rec.AddLine("-- section " + std::to_string(section));
      if (Finished(rec.text(), mark)) break;
      mark = rec.text().size();
      int16_t read = VwStreamRead(0, h.proc());
      rec.AddLine("-- read " + std::to_string(read));
      if (Finished(rec.text(), mark)) break;
    }
    h.Close();
    rec.AddLine("close");
  }
  return out + rec.text();
}

// The document `xml` as the only member "index.xml" of a package.
inline std::string Convert(const std::string& xml) {
  Harness h(xml);
  return ConvertOpen(h);
}

// A whole-document fixture of tests/fixtures/documents.
inline std::string FixtureDocument(const std::string& name) {
  return testing_support::ReadFile(testing_support::TestsPath("fixtures/documents/" + name));
}

}  // namespace document_driver

#endif
