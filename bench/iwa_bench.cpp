// iwa_bench [ROWS [tiles|one]]
//
// A whole conversion of a large document of the 2013+ format, timed: open
// (every member decoded and indexed), every section and its cells, close,
// through the loaded module with a host whose output routines only count.
// The document is made by the test encoder: one table of ROWS rows (default
// 25,000) and 8 columns of numbers, texts and dates in tiles of 256 rows,
// every stream cut into chunks of 65536 bytes compressed with libsnappy.
// Layout "tiles" (the default) puts each tile in a member of its own, as
// the application writes them; "one" puts everything in one member.
//
// Reports MB/s of decompressed IWA data and cells per second (best and
// median of several runs), and the growth of the peak resident size over
// one conversion against the decompressed size.

#include <malloc.h>
#include <snappy.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "numconv/host/filter_module.h"
#include "numconv/host/memory_package.h"
#include "numfilter/numfilter.h"
#include "tests/support/iwa_encoder.h"

namespace {

using namespace iwa_encoder;

struct Counts {
  uint64_t cells = 0;
  uint64_t units = 0;
  bool ended = false;
  int32_t abortCode = 0;
};

Counts* Of(UserWord w) { return reinterpret_cast<Counts*>(w); }

Plan MakePlan(uint32_t rows) {
  Plan plan;
  plan.rows = rows;
  plan.columns = 8;
  for (uint32_t k = 0; k < 1000; ++k) plan.strings[k] = "Entry number " + std::to_string(k) + " of the list";
  for (uint32_t start = 0; start < rows; start += 256) {
    Tile tile{start, {}};
    for (uint32_t r = 0; r < 256 && start + r < rows; ++r) {
      Row row{r, {}};
      const uint32_t n = start + r;
      for (uint32_t c = 0; c < 8; ++c) {
        if (c % 4 == 1)
          row.cells.push_back({c, OldCell(4, 3, 0x10, U32((n * 7 + c) % 1000))});
        else if (c == 6)
          row.cells.push_back({c, OldCell(4, 5, 0x40, F64(277862400.0 + 86400.0 * (n % 3000)))});
        else
          row.cells.push_back({c, OldCell(4, 2, 0x20, F64(n * 1.25 + c))});
      }
      tile.rows.push_back(std::move(row));
    }
    plan.tiles.push_back(std::move(tile));
  }
  return plan;
}

std::string Compressed(const std::string& stream) {
  std::string out;
  for (size_t at = 0; at < stream.size(); at += 65536) {
    std::string block;
    snappy::Compress(stream.data() + at, std::min<size_t>(65536, stream.size() - at), &block);
    out.push_back(0);
    for (int i = 0; i < 3; ++i) out.push_back(static_cast<char>((block.size() >> (8 * i)) & 0xFF));
    out += block;
  }
  return out;
}

Counts Convert(const numconv::FilterEntries& f, HostFile* document) {
  Counts counts;
  FilterProc* proc = f.allocProc();
  UserWord unused = 0;
  f.localUp(0, &unused, proc);
  f.setUser(reinterpret_cast<UserWord>(&counts), 0, proc);
  auto set = [&](int16_t id, auto fn) { f.setSoRtn(id, reinterpret_cast<SORoutine>(fn), proc); };
  set(kSOTextCell, +[](int32_t, int32_t, int32_t, UserWord u, UserWord) { ++Of(u)->cells; });
  set(kSOValueCell, +[](int32_t, int32_t, uint32_t, UserWord u, UserWord) { ++Of(u)->cells; });
  set(kSOEmitText, +[](const uint16_t*, uint32_t n, uint32_t, UserWord u, UserWord) { Of(u)->units += n; });
  set(kSOEmitBreak, +[](int32_t kind, int32_t, UserWord u, UserWord) {
    if (kind == kBreakDocument) Of(u)->ended = true;
  });
  set(kSOAbort, +[](int32_t code, UserWord u, UserWord) { Of(u)->abortCode = code; });
  set(kSOAddString, +[](const uint16_t*, uint32_t, uint32_t, uint32_t* handle, UserWord, UserWord) { *handle = 1; });
  if (f.streamOpen(document, 0, 0, nullptr, proc) == 0) {
    while (!counts.ended && counts.abortCode == 0) {
      f.streamSection(0, proc);
      if (counts.ended || counts.abortCode != 0) break;
      f.streamRead(0, proc);
    }
    f.streamClose(0, proc);
  } else {
    counts.abortCode = -1;
  }
  f.freeProc(proc);
  return counts;
}

// A line of /proc/self/status in kilobytes ("VmRSS:", "VmHWM:").
long StatusKilobytes(const char* key) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  long value = 0;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, key, std::strlen(key)) == 0) value = std::strtol(line + std::strlen(key), nullptr, 10);
  std::fclose(f);
  return value;
}

// Gives freed memory back to the system and resets the peak resident size
// to the current one, so that the peak that follows is the conversion's.
void ResetPeak() {
  malloc_trim(0);
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t rows = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 25000;
  const std::string layout = argc > 2 ? argv[2] : "tiles";
  if (layout != "tiles" && layout != "one") {
    std::fprintf(stderr, "usage: iwa_bench [ROWS [tiles|one]]\n");
    return 2;
  }
  numconv::FilterModule module;
  if (!module.Load(NUMFILTER_IWA_MODULE_PATH)) {
    std::fprintf(stderr, "iwa_bench: %s\n", module.error().c_str());
    return 1;
  }
  std::vector<std::string> tiles;
  std::map<std::string, std::string> members;
  size_t bytes = 0;
  {
    const std::string stream = Stream(MakePlan(rows), layout == "one" ? nullptr : &tiles);
    bytes += stream.size();
    members["Index/Document.iwa"] = Compressed(stream);
  }
  for (size_t i = 0; i < tiles.size(); ++i) {
    bytes += tiles[i].size();
    members["Index/Tables/Tile-" + std::to_string(i) + ".iwa"] = Compressed(tiles[i]);
  }
  std::vector<std::string>().swap(tiles);
  const size_t memberCount = members.size();
  numconv::MemoryPackage package(std::move(members));
  const double megabytes = bytes / 1e6;
  std::printf("document: %u rows x 8 columns, %.1f MB decompressed, %zu members\n", rows, megabytes,
              memberCount);

  ResetPeak();
  const long before = StatusKilobytes("VmRSS:");
  Counts counts = Convert(module.entries(), package.document());
  const long growth = StatusKilobytes("VmHWM:") - before;
  if (counts.abortCode != 0 || !counts.ended) {
    std::fprintf(stderr, "iwa_bench: the conversion failed (%d)\n", counts.abortCode);
    return 1;
  }
  std::vector<double> seconds;
  for (int run = 0; run < 7; ++run) {
    const auto start = std::chrono::steady_clock::now();
    counts = Convert(module.entries(), package.document());
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  const double best = seconds.front(), median = seconds[seconds.size() / 2];
  std::printf("cells: %llu\n", static_cast<unsigned long long>(counts.cells));
  std::printf("best   %.3f s  %.0f MB/s  %.2f M cells/s\n", best, megabytes / best, counts.cells / best / 1e6);
  std::printf("median %.3f s  %.0f MB/s  %.2f M cells/s\n", median, megabytes / median, counts.cells / median / 1e6);
  std::printf("peak resident growth of the first conversion: %.1f MB (%.2f x the decompressed size)\n",
              growth / 1024.0, growth / 1024.0 / megabytes);
  return 0;
}
