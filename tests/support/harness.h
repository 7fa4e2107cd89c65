#ifndef TESTS_SUPPORT_HARNESS_H
#define TESTS_SUPPORT_HARNESS_H

// A filter instance over an in-memory document, for tests that drive the
// filter's readers directly: a FilterProc made with the linked exports, a
// TraceRecorder attached to it, and a package holding the XML text as
// "index.xml", opened with VwStreamOpen. The destructor closes and frees.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "filter/frame/filter_proc.h"
#include "numconv/host/memory_package.h"
#include "numconv/host/trace_recorder.h"
#include "platform/quarto/quarto.h"

namespace testing_support {

class Harness {
 public:
  // Opens a package whose only member is `indexXml` as "index.xml".
  explicit Harness(std::string_view indexXml);
  // Opens a package with the given members.
  explicit Harness(std::map<std::string, std::string> members);
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // What VwStreamOpen returned (0: open).
  int16_t openStatus() const { return openStatus_; }
  FilterProc* proc() const { return proc_; }
  XmlReader* reader() const { return proc_->state.reader; }
  numconv::TraceRecorder& recorder() { return recorder_; }
  numconv::MemoryPackage& package() { return package_; }

  // Reads tags from the filter's reader until the nth (1 for the first)
  // start tag with `tagId`, counting from where the reader stands, and
  // stops just after it, as the section scanner leaves a reader for an
  // element's own reader. 0 when found; otherwise the status that ended
  // the search (-101 when the document ended first). Produces no output.
  int16_t SeekToStartTag(uint32_t tagId, int nth = 1);
  // The tag record of the tag read last by SeekToStartTag.
  const TagRecord& tag() const { return tag_; }

  const std::string& Trace() const { return recorder_.text(); }
  void ClearTrace() { recorder_.clear(); }

  // VwStreamClose, once (the destructor does it when no test did).
  void Close();

 private:
  void Open();

  numconv::MemoryPackage package_;
  numconv::TraceRecorder recorder_;
  FilterProc* proc_ = nullptr;
  int16_t openStatus_ = -1;
  bool open_ = false;
  TagRecord tag_{};
};

}  // namespace testing_support

using testing_support::Harness;

#endif
