#ifndef NUMCONV_HOST_TRACE_RECORDER_H
#define NUMCONV_HOST_TRACE_RECORDER_H

// The recording host: every output routine the filter calls, written as one
// trace line per call in the format of docs/trace.md. Tests compare the
// text with golden files; numconv streams it to a file.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "numfilter/numfilter.h"

namespace numconv {

class TraceRecorder {
 public:
  typedef void (*SetSoRtnFn)(int16_t id, SORoutine routine, FilterProc* proc);
  typedef void (*SetUserFn)(UserWord word1, UserWord word2, FilterProc* proc);

  TraceRecorder() = default;
  TraceRecorder(const TraceRecorder&) = delete;
  TraceRecorder& operator=(const TraceRecorder&) = delete;

  // Registers the recorder's routines under every output routine ID and
  // sets user word 1 to the recorder's address (word 2 to 0), through the
  // given registration functions: the module's exports, linked or looked
  // up in a loaded module's entry table. The recorder must outlive every
  // output call on `proc`.
  void Attach(FilterProc* proc, SetSoRtnFn setSoRtn, SetUserFn setUser);

  // The lines recorded since the last clear(); empty while streaming.
  const std::string& text() const { return text_; }
  // Forgets the recorded text. Handle numbering goes on, so that handles
  // handed out before stay valid in later lines.
  void clear() { text_.clear(); }
  // Writes each line to `file` as it comes instead of keeping it; null goes
  // back to keeping lines in text().
  void streamTo(FILE* file) { stream_ = file; }
  // Number of SOAddString handles handed out so far.
  uint32_t handleCount() const { return handleCount_; }

  // Called by SOOpenBlock after its line is recorded, with the address of
  // the block's word (null when none); a test may change the word there.
  std::function<void(uint32_t tag, uint32_t number, uint32_t* word)> onOpenBlock;

  // Used by the routines: appends one finished line (without its newline).
  void AddLine(const std::string& line);
  // Hands out the next string handle (1, 2, ...).
  uint32_t NextHandle() { return ++handleCount_; }

 private:
  std::string text_;
  FILE* stream_ = nullptr;
  uint32_t handleCount_ = 0;
};

// The pieces of a trace line, shared with anything that writes the format.
namespace trace {

// "0x" and eight upper-case hex digits.
std::string Hex(uint32_t value);
// Shortest text that reads back to the same double.
std::string Double(double value);
// `count` UTF-16 units as quoted UTF-8 with escapes; null text is "null".
std::string Quoted(const uint16_t* text, uint32_t count);
// "hN" for a handle the recorder handed out; "h?N" for any other value.
std::string Handle(uint32_t handle, uint32_t handedOut);

}  // namespace trace

}  // namespace numconv

#endif
