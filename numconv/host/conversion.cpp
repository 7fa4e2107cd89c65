/*
 * Drives one document through the filter's entry points and turns the way it ends into a status
 * and a message. Convert makes a filter instance, registers the output routines, opens the
 * package, then alternates section and read calls. What the filter emits goes to the
 * OutputCollector, whose flags end the loop and whose outcome settles the status. The other
 * functions here supply words for statuses, positions and column letters. collector.Finish comes
 * once on each return path, after any instance has been released.
 */
#include "numconv/host/conversion.h"

#include <new>

#include "numconv/host/output_collector.h"
#include "numconv/host/shown_text.h"
#include "numconv/host/trace_recorder.h"

namespace numconv {

namespace {

// Catches the recorder's registrations: TraceRecorder::Attach registers
// through plain functions, which find their table here.
thread_local RoutineMirror* capturing = nullptr;

// Ids outside 1..kSOIdMax are dropped so that the index stays inside the table, and with no
// capture running the call does nothing.
void CaptureRoutine(int16_t id, SORoutine routine, FilterProc*) {
  if (capturing != nullptr && id > 0 && id <= static_cast<int16_t>(kSOIdMax)) capturing->routines[id] = routine;
}

void CaptureUser(UserWord word1, UserWord word2, FilterProc*) {
  if (capturing == nullptr) return;
  capturing->userWord1 = word1;
  capturing->userWord2 = word2;
}

// Indexes count from 0 and are shown from 1: tableIndex 1, row 4, column 27 gives "in table 2 at
// row 5, column AB". Outside a table, tableIndex is read as the number of tables already past, so
// it is shown as it is.
std::string Where(const Outcome& o) {
  if (!o.inTable) {
    return o.tableIndex == 0 ? "before the first table"
                             : "after table " + std::to_string(o.tableIndex) + ", before the next one";
  }
  std::string where = "in table " + std::to_string(o.tableIndex + 1);
  if (!o.tableName.empty()) where += " (" + PrintableText(o.tableName) + ")";
  // A column at or past the table's width means the row was full when output stopped. With
  // columnCount 0 the width is not known, and the column is named instead.
  if (o.columnCount > 0 && o.column >= o.columnCount) return where + " after row " + std::to_string(o.row + 1);
  return where + " at row " + std::to_string(o.row + 1) + ", column " + ColumnLetters(o.column);
}

}  // namespace

// Letters have no zero digit, hence the decrement before each one: column 26 starts as 27, gives
// 26 % 26 = 0 (A), then 1 gives 0 (A), so "AA". The sum is 64 bits wide so that the largest column
// does not wrap to 0.
std::string ColumnLetters(uint32_t column) {
  std::string letters;
  uint64_t n = static_cast<uint64_t>(column) + 1;
  while (n > 0) {
    --n;
    letters.insert(letters.begin(), static_cast<char>('A' + n % 26));
    n /= 26;
  }
  return letters;
}

const char* ConversionStatusName(ConversionStatus status) {
  switch (status) {
    case ConversionStatus::kConverted: return "converted";
    case ConversionStatus::kOpenFailed: return "not opened";
    case ConversionStatus::kUnreadable: return "unreadable";
    case ConversionStatus::kOutOfMemory: return "out of memory";
    case ConversionStatus::kStalled: return "stalled";
    case ConversionStatus::kNotSpreadsheet: return "not a spreadsheet";
  }
  return "failed";
}

bool NothingRead(ConversionStatus status) {
  return status == ConversionStatus::kOpenFailed || status == ConversionStatus::kNotSpreadsheet;
}

namespace {

// The application a document of the same package format comes from, by
// the root element of its main member; null for a spreadsheet.
const char* OtherApplication(const std::string& root) {
  if (root == "sl:document") return "Pages";
  if (root == "key:presentation") return "Keynote";
  return nullptr;
}

}  // namespace

ConversionResult Convert(const FilterModule& module, DocumentPackage& package, DocumentSink& sink,
                         TraceRecorder* recorder) {
  const FilterEntries& f = module.entries();
  ConversionResult result;
  // Declared before the instance below, so it is destroyed after it and still exists if an
  // exception makes the instance's destructor close the stream.
  OutputCollector collector(&sink);

  FilterProc* proc = f.allocProc();
  if (proc == nullptr) {
    result.status = ConversionStatus::kOutOfMemory;
    result.message = "out of memory: the filter could not make its instance record";
    collector.Finish(ConversionStatusName(result.status), result.message);
    return result;
  }
  // Closed and freed once, when the conversion is done or when memory
  // runs out on the host's side halfway.
  struct Instance {
    const FilterEntries& f;
    FilterProc* proc;
    ~Instance() { Release(); }
    void Release() {
      if (proc == nullptr) return;
      f.streamClose(0, proc);
      f.freeProc(proc);
      // Makes a second call do nothing, so the explicit releases below and the destructor can both
      // run.
      proc = nullptr;
    }
  } instance{f, proc};
  UserWord handle = 0;
  f.localUp(reinterpret_cast<UserWord>(proc), &handle, proc);

  // The recorder's routines become the collector's mirror; the collector's
  // own are what the filter calls.
  RoutineMirror mirror;
  if (recorder != nullptr) {
    // Set only around Attach, whose callbacks carry no pointer to the mirror; being thread_local,
    // it keeps conversions on other threads out.
    capturing = &mirror;
    recorder->Attach(proc, &CaptureRoutine, &CaptureUser);
    capturing = nullptr;
    collector.SetMirror(&mirror);
  }
  // Done before streamOpen because the filter may already call out while opening: a failed open is
  // checked for an abort code.
  for (const RoutineEntry& entry : OutputCollector::Routines()) f.setSoRtn(entry.id, entry.routine, proc);
  f.setUser(collector.userWord(), 0, proc);

  uint32_t openInfo[2] = {};
  if (f.streamOpen(package.document(), 0, 0, openInfo, proc) != 0) {
    instance.Release();
    if (collector.outcome().abortCode == 13) {
      result.status = ConversionStatus::kOutOfMemory;
      result.message = "out of memory: the filter could not load the member " + package.member();
    } else {
      result.status = ConversionStatus::kOpenFailed;
      result.message = package.OpenFailure();
    }
    collector.Finish(ConversionStatusName(result.status), result.message);
    return result;
  }
  result.opened = true;
  // The root element comes from bytes noted while the filter read the member during the open, so
  // nothing is read again. An empty name counts as a spreadsheet.
  if (const char* other = OtherApplication(package.RootElement())) {
    instance.Release();
    result.status = ConversionStatus::kNotSpreadsheet;
    result.message = std::string("this is a ") + other + " document, not a Numbers spreadsheet";
    collector.Finish(ConversionStatusName(result.status), result.message);
    return result;
  }

  for (;;) {
    uint32_t before = collector.sectionsStarted();
    f.streamSection(0, proc);
    if (collector.aborted() || collector.documentEnded()) break;
    // A section call that neither started a section nor ended or aborted the document made no
    // progress; without this test the loop could run for ever.
    if (collector.sectionsStarted() == before) {
      result.status = ConversionStatus::kStalled;
      result.message = "the filter stopped without reaching the end of the document";
      break;
    }
    f.streamRead(0, proc);
    if (collector.aborted() || collector.documentEnded()) break;
  }
  instance.Release();

  result.tables = collector.tablesBegun();
  const Outcome& outcome = collector.outcome();
  // With no abort code the status stands as it is: kConverted by default, or kStalled from the
  // loop.
  if (outcome.abortCode == 13) {
    result.status = ConversionStatus::kOutOfMemory;
    result.message = "out of memory: the filter stopped " + Where(outcome);
  } else if (outcome.abortCode != 0) {
    result.status = ConversionStatus::kUnreadable;
    // The most specific cause goes first: a noted read failure, then content that is not XML, and
    // only then the position where output stopped.
    if (!package.memberError().empty()) {
      result.message = package.memberError();
    } else if (!package.MemberStartsLikeXml()) {
      result.message = "the member " + package.member() + " does not hold XML";
    } else {
      result.message = "the document is damaged: the filter stopped reading " + Where(outcome);
    }
  }
  collector.Finish(result.status == ConversionStatus::kConverted ? std::string() : ConversionStatusName(result.status),
                   result.message);
  return result;
}

}  // namespace numconv
