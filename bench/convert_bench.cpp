// convert_bench [K] [DOCUMENT.numbers]
//
// A whole conversion of a large document, timed: open, every section and
// its cells, close, with a host whose output routines only count. Without
// a document it makes one at run time: grow-numbers.py K (default 2000,
// about 58 MB of XML and 144,000 cells) in a temporary folder, from the
// corpus document it ships beside. The script is looked for at
// $NUMFILTER_GROW_TOOL, then beside the corpus directory the build names.
//
// Reports MB/s of XML and cells per second: the filter alone (the member
// held in memory, read into a fresh block the host lends, request 43, as
// numconv's conversion of one document does), best and median of several
// runs; the same with one block lent across the runs, as a batch worker
// does, so that only the first run meets fresh pages; and once more
// through the zip package, inflating as the reader reads. The reference
// beside it: pugixml building a whole DOM of the same bytes (from its own
// copy of them, as the filter's reader takes its own), best and median.

#include <unistd.h>
#include <zip.h>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "numfilter/numfilter.h"
#include "filter/host/output_routines.h"
#include "numconv/host/memory_package.h"
#include "numconv/host/worker_buffer.h"
#include "numconv/host/zip_package.h"

namespace {

// What the counting host saw.
struct Counts {
  uint64_t valueCells = 0;
  uint64_t textCells = 0;
  uint64_t skipped = 0;
  uint64_t calls = 0;
  bool documentEnded = false;
  int32_t abortCode = 0;
};

Counts* Of(UserWord w) { return reinterpret_cast<Counts*>(w); }

// One counting routine per ID the filter calls, each with its own
// prototype.
void Register(FilterProc* proc) {
  VwSetSoRtn(kSOEmitChar, reinterpret_cast<SORoutine>(+[](uint16_t, UserWord u, UserWord) { ++Of(u)->calls; }), proc);
  VwSetSoRtn(kSOEmitCode, reinterpret_cast<SORoutine>(+[](uint16_t, UserWord u, UserWord) { ++Of(u)->calls; }), proc);
  VwSetSoRtn(kSOEmitBreak, reinterpret_cast<SORoutine>(+[](int32_t kind, int32_t, UserWord u, UserWord) {
               ++Of(u)->calls;
               if (kind == kBreakDocument) Of(u)->documentEnded = true;
             }),
             proc);
  VwSetSoRtn(kSOBeginColumns, reinterpret_cast<SORoutine>(+[](UserWord u, UserWord) { ++Of(u)->calls; }), proc);
  VwSetSoRtn(kSOEndColumns, reinterpret_cast<SORoutine>(+[](UserWord u, UserWord) { ++Of(u)->calls; }), proc);
  VwSetSoRtn(kSOSectionKind,
             reinterpret_cast<SORoutine>(+[](int32_t, int32_t, int32_t, UserWord u, UserWord) { ++Of(u)->calls; }),
             proc);
  VwSetSoRtn(kSOAbort,
             reinterpret_cast<SORoutine>(+[](int32_t code, UserWord u, UserWord) { Of(u)->abortCode = code; }), proc);
  VwSetSoRtn(kSOOpenBlock,
             reinterpret_cast<SORoutine>(+[](uint32_t, uint32_t, uint32_t*, UserWord u, UserWord) { ++Of(u)->calls; }),
             proc);
  VwSetSoRtn(kSOCloseBlock,
             reinterpret_cast<SORoutine>(+[](uint32_t, int32_t, UserWord u, UserWord) { ++Of(u)->calls; }), proc);
  VwSetSoRtn(kSOAddString,
             reinterpret_cast<SORoutine>(+[](const uint16_t*, uint32_t, uint32_t, uint32_t* handle, UserWord u,
                                             UserWord) { *handle = static_cast<uint32_t>(++Of(u)->calls); }),
             proc);
  VwSetSoRtn(kSOColumnEntry,
             reinterpret_cast<SORoutine>(+[](uint32_t, uint32_t, int32_t, UserWord u, UserWord) { ++Of(u)->calls; }),
             proc);
  VwSetSoRtn(kSOSkipCells,
             reinterpret_cast<SORoutine>(+[](int32_t count, int32_t, int32_t, int32_t, UserWord u, UserWord) {
               ++Of(u)->calls;
               Of(u)->skipped += static_cast<uint64_t>(count);
             }),
             proc);
  VwSetSoRtn(kSOTextCell, reinterpret_cast<SORoutine>(+[](int32_t, int32_t, int32_t, UserWord u, UserWord) {
               ++Of(u)->calls;
               ++Of(u)->textCells;
             }),
             proc);
  VwSetSoRtn(kSOValueCell, reinterpret_cast<SORoutine>(+[](int32_t, int32_t, uint32_t, UserWord u, UserWord) {
               ++Of(u)->calls;
               ++Of(u)->valueCells;
             }),
             proc);
  VwSetSoRtn(kSOCellValue, reinterpret_cast<SORoutine>(+[](int32_t, int32_t, const double*, UserWord u, UserWord) {
               ++Of(u)->calls;
             }),
             proc);
  VwSetSoRtn(kSOSetCharSet, reinterpret_cast<SORoutine>(+[](uint32_t, UserWord u, UserWord) { ++Of(u)->calls; }), proc);
  VwSetSoRtn(kSOSetAttr, reinterpret_cast<SORoutine>(+[](int32_t, uint32_t, uint32_t, uint32_t, UserWord u, UserWord) {
               ++Of(u)->calls;
             }),
             proc);
  VwSetSoRtn(kSOSectionName,
             reinterpret_cast<SORoutine>(+[](uint32_t, int32_t, UserWord u, UserWord) { ++Of(u)->calls; }), proc);
  VwSetSoRtn(kSOEmitText, reinterpret_cast<SORoutine>(+[](const uint16_t*, uint32_t, uint32_t, UserWord u, UserWord) {
               ++Of(u)->calls;
             }),
             proc);
}

// Open, sections and reads until the end of the document, close.
Counts Convert(HostFile* document) {
  Counts counts;
  FilterProc* proc = VwAllocProc();
  if (proc == nullptr) return counts;
  UserWord ignored = 0;
  VwLocalUp(0, &ignored, proc);
  Register(proc);
  VwSetUser(reinterpret_cast<UserWord>(&counts), 0, proc);
  if (VwStreamOpen(document, 0, 0, nullptr, proc) == 0) {
    // A bound, so that a filter that never ends cannot hang the benchmark.
    for (int sections = 0; sections < 100000 && !counts.documentEnded && counts.abortCode == 0; ++sections) {
      VwStreamSection(0, proc);
      if (counts.documentEnded || counts.abortCode != 0) break;
      VwStreamRead(0, proc);
    }
    VwStreamClose(0, proc);
  }
  VwFreeProc(proc);
  return counts;
}

bool ReadMember(const std::string& path, const char* name, std::string* out) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return false;
  zip_stat_t st;
  zip_file_t* file = nullptr;
  bool ok = zip_stat(archive, name, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
            (file = zip_fopen(archive, name, 0)) != nullptr;
  if (ok) {
    out->resize(st.size);
    ok = zip_fread(file, out->data(), st.size) == static_cast<zip_int64_t>(st.size);
    zip_fclose(file);
  }
  zip_discard(archive);
  return ok;
}

std::string GrowTool() {
  if (const char* tool = std::getenv("NUMFILTER_GROW_TOOL")) return tool;
#ifdef NUMFILTER_CORPUS_DIR
  return std::string(NUMFILTER_CORPUS_DIR) + "/../tools/grow-numbers.py";
#elif defined(NUMFILTER_SOURCE_DIR)
  return std::string(NUMFILTER_SOURCE_DIR) + "/../shared/tools/grow-numbers.py";
#else
  return "";
#endif
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Report(const char* what, double seconds, size_t bytes, const Counts& c) {
  const double cells = static_cast<double>(c.valueCells + c.textCells);
  std::printf("%-28s %8.3f s  %8.1f MB/s of XML  %12.0f cells/s\n", what, seconds, bytes / 1e6 / seconds,
              cells / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const int k = argc > 1 ? std::atoi(argv[1]) : 2000;
  std::string document = argc > 2 ? argv[2] : "";
  std::string folder;
  if (document.empty()) {
    const std::string tool = GrowTool();
    if (tool.empty() || access(tool.c_str(), R_OK) != 0) {
      std::fprintf(stderr, "convert_bench: grow-numbers.py not found (set NUMFILTER_GROW_TOOL)\n");
      return 2;
    }
    char pattern[] = "/tmp/convert_bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      std::perror("convert_bench: mkdtemp");
      return 2;
    }
    folder = pattern;
    document = folder + "/grown.numbers";
    const std::string command = "python3 '" + tool + "' " + std::to_string(k) + " '" + document + "' >/dev/null";
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "convert_bench: %s failed\n", command.c_str());
      return 2;
    }
  }

  std::string xml;
  if (!ReadMember(document, "index.xml", &xml)) {
    std::fprintf(stderr, "convert_bench: cannot read index.xml of %s\n", document.c_str());
    return 2;
  }

  const int runs = 5;
  std::vector<double> times;
  Counts counts;
  for (int i = 0; i < runs; ++i) {
    numconv::MemoryPackage package(std::map<std::string, std::string>{{"index.xml", xml}});
    const auto start = std::chrono::steady_clock::now();
    {
      // As numconv converts one document: into a fresh block it lends,
      // released at the end.
      numconv::WorkerBuffer buffer;
      package.LendBuffersFrom(&buffer);
      counts = Convert(package.document());
    }
    times.push_back(Seconds(std::chrono::steady_clock::now() - start));
  }
  if (!counts.documentEnded || counts.abortCode != 0) {
    std::fprintf(stderr, "convert_bench: the conversion did not end well (abort %d)\n", counts.abortCode);
    return 1;
  }
  std::sort(times.begin(), times.end());

  // As a batch worker converts: the member read into one block lent
  // across the runs, mapped already after the first.
  std::vector<double> lentTimes;
  {
    numconv::WorkerBuffer buffer;
    for (int i = 0; i < runs; ++i) {
      numconv::MemoryPackage package(std::map<std::string, std::string>{{"index.xml", xml}});
      package.LendBuffersFrom(&buffer);
      const auto start = std::chrono::steady_clock::now();
      Convert(package.document());
      lentTimes.push_back(Seconds(std::chrono::steady_clock::now() - start));
    }
  }
  std::sort(lentTimes.begin(), lentTimes.end());

  std::vector<double> domTimes;
  for (int i = 0; i < runs; ++i) {
    pugi::xml_document dom;
    const auto start = std::chrono::steady_clock::now();
    const pugi::xml_parse_result parsed = dom.load_buffer(xml.data(), xml.size());
    domTimes.push_back(Seconds(std::chrono::steady_clock::now() - start));
    if (!parsed) {
      std::fprintf(stderr, "convert_bench: pugixml refuses the document: %s\n", parsed.description());
      return 1;
    }
  }
  std::sort(domTimes.begin(), domTimes.end());

  double zipped = 0;
  {
    numconv::ZipPackage package(document);
    const auto start = std::chrono::steady_clock::now();
    Convert(package.document());
    zipped = Seconds(std::chrono::steady_clock::now() - start);
  }

  std::printf("document: %zu bytes of XML, %llu value cells, %llu text cells, %llu empty cells, %llu output calls\n",
              xml.size(), static_cast<unsigned long long>(counts.valueCells),
              static_cast<unsigned long long>(counts.textCells), static_cast<unsigned long long>(counts.skipped),
              static_cast<unsigned long long>(counts.calls));
  Report("in memory, best", times.front(), xml.size(), counts);
  Report("in memory, median", times[runs / 2], xml.size(), counts);
  Report("in memory, lent buffer, best", lentTimes.front(), xml.size(), counts);
  Report("zip package (inflating)", zipped, xml.size(), counts);
  std::printf("%-28s %8.3f s  %8.1f MB/s of XML\n", "pugixml DOM, best", domTimes.front(),
              xml.size() / 1e6 / domTimes.front());
  std::printf("%-28s %8.3f s  %8.1f MB/s of XML\n", "pugixml DOM, median", domTimes[runs / 2],
              xml.size() / 1e6 / domTimes[runs / 2]);

  if (!folder.empty()) {
    std::remove(document.c_str());
    rmdir(folder.c_str());
  }
  return 0;
}
