// reader_bench: the XML pull reader alone, on the largest XML member of the
// corpus and on a large generated document (grow-numbers.py 1000, about
// 29 MB, made in a temporary folder at start and removed at the end; the
// script is looked for at $NUMFILTER_GROW_TOOL, then beside the corpus).
//
//   ReadAll   every tag, the attributes the filter asks for on each
//             element, character content through a 256-unit buffer
//   TagsOnly  every tag, nothing else
//   SkipRoot  the root element passed over with UTXMLSkipTag
//   PassRoot  the root element passed over with UTXMLPassTag (nesting only)
//
// The member is held in memory. "setup+scan" sets a reader up in each
// iteration (taking the member into its buffer) and releases it; "scan"
// sets one up once and rewinds it to the start each time. The figure is
// bytes_per_second, MB/s of XML.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "filter/frame/tag_ids.h"
#include "filter/frame/tag_maps.h"
#include "platform/quarto/quarto.h"

namespace {

// A member over bytes in memory.
struct Member {
  HostFile ops;
  const std::string* bytes;
  size_t offset;
};

Member* Of(HostFile* f) { return reinterpret_cast<Member*>(f); }

int32_t Read(HostFile* f, void* buffer, uint32_t count, uint32_t* got) {
  Member* m = Of(f);
  size_t n = std::min<size_t>(count, m->bytes->size() - m->offset);
  std::memcpy(buffer, m->bytes->data() + m->offset, n);
  m->offset += n;
  *got = uint32_t(n);
  return 0;
}

int32_t Size(HostFile* f, uint32_t* size) {
  *size = uint32_t(Of(f)->bytes->size());
  return 0;
}

struct Ask {
  uint32_t ns;
  const char* name;
};

// The attributes the filter's readers ask for, by TagId.
std::vector<std::vector<Ask>> Asks() {
  std::vector<std::vector<Ask>> asks(1024);
  const Ask cell[] = {{kNsSf, "s"}, {kNsSf, "v"}, {kNsSf, "cell-date"}, {kNsSf, "du"},
                      {kNsSf, "ct"}, {kNsSf, "col-span"}};
  for (uint32_t id : {kSfN, kSfD, kSfDu, kSfT, kSfB, kSfG, kSfS, kSfO, kSfPm, kSfRb, kSfRd, kSfRn,
                      kSfSl, kSfCb, kSfF}) {
    asks[id].assign(std::begin(cell), std::end(cell));
  }
  asks[kSfCt] = {{kNsSfa, "s"}};
  asks[kLsWorkspace] = {{kNsLs, "workspace-name"}};
  asks[kSfCellStyle] = {{kNsSfa, "ID"}, {kNsSf, "ident"}, {kNsSfa, "IDREF"}};
  asks[kSfDateFormat] = asks[kSfDurationFormat] = {{kNsSfa, "ID"}, {kNsSf, "fmt"}};
  asks[kSfDateFormatRef] = asks[kSfDurationFormatRef] = asks[kSfNumberFormatRef] = {{kNsSfa, "IDREF"}};
  asks[kSfNumberFormat] = {{kNsSfa, "ID"},
                           {kNsSf, "format-decimal-places"},
                           {kNsSf, "non-space-decimal-placeholders"},
                           {kNsSf, "min-integer-width"},
                           {kNsSf, "non-space-integer-placeholders"},
                           {kNsSf, "format-string"},
                           {kNsSf, "format-negative-style"},
                           {kNsSf, "format-type"},
                           {kNsSf, "format-fraction-accuracy"},
                           {kNsSf, "format-currency-code"},
                           {kNsSf, "format-show-thousands-separator"},
                           {kNsSf, "format-use-accounting-style"}};
  asks[kSfString] = {{kNsSfa, "string"}};
  asks[kSfNumber] = {{kNsSfa, "number"}};
  asks[kSfTabularModel] = {{kNsSf, "name"}};
  asks[kSfGrid] = {{kNsSf, "numcols"}, {kNsSf, "numrows"}};
  asks[kSfGridColumn] = {{kNsSf, "width"}};
  return asks;
}

enum Mode { kReadAll, kTagsOnly, kSkipRoot, kPassRoot };

// Sets a reader up over the member with the filter's tag maps.
void SetUp(XmlReader* block, Member* member) {
  UTXMLInit(block, &member->ops);
  for (const TagMap& map : kTagMaps) {
    UTXMLAddTagMap(block, map.namespaceUri, map.namespaceNumber, map.namespaceNumber, map.entries, map.count);
  }
}

// One pass over the member from where the reader stands; false when the
// reader fails.
bool Pass(XmlReader* block, Mode mode, const std::vector<std::vector<Ask>>& asks, uint64_t* work) {
  int16_t status;
  TagRecord tag;
  uint16_t buffer[256];
  while ((status = UTXMLReadNextTag(block, &tag, nullptr)) == kXmlOk || status == kXmlContent) {
    ++*work;
    if (mode == kSkipRoot || mode == kPassRoot) {
      status = mode == kSkipRoot ? UTXMLSkipTag(block, tag.reserved0, tag.tagId, tag.tagFlags, tag.reserved3)
                                 : UTXMLPassTag(block, tag.reserved0, tag.tagFlags, tag.reserved3);
      if (status != kXmlOk) break;
      continue;
    }
    if (mode == kTagsOnly) continue;
    if (status == kXmlContent) {
      uint32_t count;
      while (UTXMLReadContent(block, 1, buffer, 256, &count) == kXmlOk && count != 0) *work += count;
      continue;
    }
    if ((tag.tagFlags & kTagFlagEnd) || tag.tagId >= asks.size()) continue;
    for (const Ask& ask : asks[tag.tagId]) {
      const uint16_t* value;
      uint32_t length;
      if (UTXMLGetAttribute(block, ask.ns, ask.name, &value, &length) == kXmlOk) *work += length;
    }
  }
  return status == kXmlEndOfInput;
}

// With `rewind`, the reader is set up once and each iteration restores the
// start of the member (the scan alone); otherwise each iteration sets a
// reader up, which takes the member into its buffer, and releases it.
void Run(benchmark::State& state, const std::string* xml, Mode mode, bool rewind) {
  static const std::vector<std::vector<Ask>> asks = Asks();
  uint64_t work = 0;
  Member member{{nullptr, &Read, nullptr, nullptr, &Size, nullptr, nullptr}, xml, 0};
  XmlReader block;
  if (rewind) SetUp(&block, &member);
  for (auto _ : state) {
    if (!rewind) {
      member.offset = 0;
      SetUp(&block, &member);
    } else {
      const XmlPosition start{};
      UTXMLRestoreStateInfo(&block, &start);
    }
    bool ok = Pass(&block, mode, asks, &work);
    if (!rewind) UTXMLDeInit(&block);
    if (!ok) {
      state.SkipWithError("the reader failed on the document");
      break;
    }
  }
  if (rewind) UTXMLDeInit(&block);
  benchmark::DoNotOptimize(work);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml->size()));
  state.counters["MB"] = double(xml->size()) / 1e6;
}

// The named member of a zip file; "" when it cannot be read.
std::string ZipMember(const std::string& path, const char* name) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return "";
  std::string bytes;
  zip_stat_t stat;
  if (zip_stat(archive, name, 0, &stat) == 0) {
    if (zip_file_t* file = zip_fopen(archive, name, 0)) {
      bytes.resize(size_t(stat.size));
      if (zip_fread(file, bytes.data(), stat.size) != zip_int64_t(stat.size)) bytes.clear();
      zip_fclose(file);
    }
  }
  zip_close(archive);
  return bytes;
}

std::string CorpusDir() {
  if (const char* dir = std::getenv("NUMFILTER_CORPUS_DIR")) return dir;
  return NUMFILTER_CORPUS_DIR;
}

// The largest index.xml among the corpus packages.
std::string LargestCorpusMember(std::string* name) {
  std::string largest;
  for (const char* package : {"testNumbers.numbers", "tableNames.numbers", "testPages.pages"}) {
    std::string bytes = ZipMember(CorpusDir() + "/" + package, "index.xml");
    if (bytes.size() > largest.size()) {
      largest.swap(bytes);
      *name = package;
    }
  }
  return largest;
}

// index.xml of grow-numbers.py 1000, made in a temporary folder.
std::string GrownDocument() {
  std::string tool = std::getenv("NUMFILTER_GROW_TOOL") != nullptr
                         ? std::getenv("NUMFILTER_GROW_TOOL")
                         : CorpusDir() + "/../tools/grow-numbers.py";
  std::string pattern = (std::filesystem::temp_directory_path() / "reader_bench_XXXXXX").string();
  std::vector<char> folder(pattern.begin(), pattern.end());
  folder.push_back('\0');
  if (mkdtemp(folder.data()) == nullptr) return "";
  std::string package = std::string(folder.data()) + "/grown.numbers";
  std::string command = "python3 '" + tool + "' 1000 '" + package + "' '" + CorpusDir() +
                        "/testNumbers.numbers' >/dev/null";
  std::string bytes;
  if (std::system(command.c_str()) == 0) bytes = ZipMember(package, "index.xml");
  std::remove(package.c_str());
  rmdir(folder.data());
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string corpusName;
  static const std::string corpus = LargestCorpusMember(&corpusName);
  static const std::string grown = GrownDocument();
  if (corpus.empty()) std::fprintf(stderr, "reader_bench: no corpus member found in %s\n", CorpusDir().c_str());
  if (grown.empty()) std::fprintf(stderr, "reader_bench: could not generate the large document\n");
  struct Document {
    std::string label;
    const std::string* xml;
  };
  const Document documents[] = {{"corpus:" + corpusName, &corpus}, {"grown1000", &grown}};
  const std::pair<const char*, Mode> modes[] = {{"ReadAll", kReadAll}, {"TagsOnly", kTagsOnly}, {"SkipRoot", kSkipRoot}, {"PassRoot", kPassRoot}};
  for (const Document& d : documents) {
    if (d.xml->empty()) continue;
    for (const auto& [label, mode] : modes) {
      for (bool rewind : {false, true}) {
        std::string name = std::string(label) + (rewind ? "/scan/" : "/setup+scan/") + d.label;
        benchmark::RegisterBenchmark(name.c_str(), Run, d.xml, mode, rewind)->Unit(benchmark::kMillisecond);
      }
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
