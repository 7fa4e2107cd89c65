#ifndef NUMCONV_HOST_OUTPUT_COLLECTOR_H
#define NUMCONV_HOST_OUTPUT_COLLECTOR_H

// The host's output routines: they follow the call protocol of the filter
// and turn the stream of calls into tables, rows of cells, format
// definitions and properties for a DocumentSink. One collector serves one
// FilterProc; its address is the first user word.
//
// A mirror can be attached: every call is then passed on, unchanged, to a
// second routine table with user words of its own (the trace recorder).

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "numfilter/numfilter.h"
#include "numconv/host/document_model.h"

namespace numconv {

struct RoutineEntry {
  int16_t id;
  SORoutine routine;
};

// A routine table by ID (index = ID, 0 unused) and the user words that go
// with it.
struct RoutineMirror {
  SORoutine routines[kSOIdMax + 1] = {};
  UserWord userWord1 = 0;
  UserWord userWord2 = 0;
};

class OutputCollector {
 public:
  explicit OutputCollector(DocumentSink* sink);
  OutputCollector(const OutputCollector&) = delete;
  OutputCollector& operator=(const OutputCollector&) = delete;

  // Every routine ID the collector implements, with its routine. The
  // routines expect the collector's address as the first user word.
  static const std::vector<RoutineEntry>& Routines();
  UserWord userWord() const { return reinterpret_cast<UserWord>(this); }

  // Calls are passed on to `mirror` too, after the collector has seen them.
  void SetMirror(const RoutineMirror* mirror) { mirror_ = mirror; }

  bool documentEnded() const { return outcome_.documentEnded; }
  bool aborted() const { return outcome_.abortCode != 0; }
  // Sections announced so far; the converter uses it to tell progress.
  uint32_t sectionsStarted() const { return sectionsStarted_; }
  uint32_t tablesBegun() const { return tablesBegun_; }

  const Outcome& outcome() const { return outcome_; }
  // Closes whatever is still open (a table cut short by an abort) and
  // gives the sink its EndDocument, with the failure (empty when the
  // document converted). Call once, after the last export call.
  void Finish(const std::string& failure, const std::string& message);

  // The kind of a value cell that names `format`: from the definition of
  // that reference when one was given, else from its kind bits.
  CellKind ValueKind(uint32_t format) const;

  // The routines, as the filter calls them.
  void EmitChar(uint16_t unit);
  void EmitCode(uint16_t code);
  void EmitBreak(int32_t kind);
  void SectionKind();
  void Abort(int32_t code);
  void OpenBlock(uint32_t tag, uint32_t number);
  void CloseBlock(uint32_t tag);
  void AddString(const uint16_t* text, uint32_t count, uint32_t* handle);
  void ColumnEntry(uint32_t width, uint32_t handle);
  void SkipCells(int32_t count);
  void TextCell();
  void ValueCell(uint32_t format);
  void CellValue(int32_t kind, const double* value);
  void SetAttr(int32_t attribute, uint32_t a, uint32_t b, uint32_t c);
  void SectionName(uint32_t handle);
  void EmitText(const uint16_t* text, uint32_t count);

  const RoutineMirror* mirror() const { return mirror_; }

 private:
  enum class CellState : uint8_t { kNone, kText, kValue };

  void BeginTableIfDue();
  void CloseSection();
  void TakePositions(uint32_t count);
  void FinishRow();
  void DeliverFormat(FormatDefinition&& format);
  bool InBlock(uint32_t tag) const;

  DocumentSink* sink_;
  const RoutineMirror* mirror_ = nullptr;
  Outcome outcome_;
  bool finished_ = false;

  // The current section.
  bool sectionOpen_ = false;
  // Positions of a row of the current section: 256, or more once a row
  // end says so.
  uint32_t rowPositions_ = kRowPositions;
  bool tableBegun_ = false;
  uint32_t sectionsStarted_ = 0;
  uint32_t tablesBegun_ = 0;
  SectionInfo section_;
  std::vector<FormatDefinition> pendingFormats_;  // emitted before the table began

  // Strings handed out by SOAddString in this section, by handle. With a
  // mirror attached the mirror hands out the handles and the collector
  // files the strings under them.
  std::unordered_map<uint32_t, std::string> strings_;
  uint32_t nextHandle_ = 1;

  // Open blocks, innermost last.
  std::vector<uint32_t> blocks_;
  FormatDefinition format_;
  Property property_;
  bool inPropertyName_ = false;

  // The cell being received and the row it goes into.
  CellState cellState_ = CellState::kNone;
  Cell cell_{};
  Row row_;

  std::unordered_map<uint32_t, FormatKind> formatKinds_;
};

}  // namespace numconv

#endif
