// The format renderer, and the Excel codes made from the same blocks, on
// hostile input, two ways, chosen by the first byte:
//   even: format blocks made from the bytes, each then shown for a set of
//         values (those of the bytes and the awkward ones) as every kind
//         of cell. Each block takes a header byte: its reference (one of
//         eight, so that conditions find each other and themselves) in
//         the low three bits, the number of elements in the rest; each
//         element takes three bytes: its type and two of payload.
//   odd:  the rest is an index.xml that the filter reads into the
//         collector, every value cell shown by the JSON, HTML and CSV
//         writers.
// A violation aborts: display text longer than the definition can explain,
// an Excel code that is empty, longer than its blocks allow or leaves a
// quoted text open.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "numconv/host/csv_writer.h"
#include "numconv/host/excel_format.h"
#include "numconv/host/format_render.h"
#include "numconv/host/html_writer.h"
#include "numconv/host/json_writer.h"
#include "numconv/host/memory_package.h"
#include "numconv/host/output_collector.h"
#include "numconv/host/text_output.h"
#include "numfilter/numfilter.h"

namespace {

using numconv::CellKind;
using numconv::FormatDefinition;
using numconv::FormatElement;

constexpr uint32_t kRefs[8] = {0xA0000000, 0x90000000, 0x20000001, 0x21000001,
                               0x22000001, 0x28000001, 0x10000001, 0x04000001};

// Codes worth hitting, so that a byte finds one; other values go in raw.
constexpr uint16_t kCodes[] = {256, 257, 259, 260, 265, 266, 267, 273, 274, 275, 276, 277, 278, 279, 280, 281,
                               289, 290, 291, 292, 293, 294, 295, 296, 297, 298, 299, 300, 301, 302, 303, 304,
                               305, 306, 307, 316, 13,  258, 0};

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
  double NextDouble() {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | Next();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

[[noreturn]] void Violation(const char* what) {
  std::fprintf(stderr, "fuzz_format_render: %s\n", what);
  std::abort();
}

// Every quote that opens a literal text is closed; \" is a quote character.
bool QuotesClosed(const std::string& code) {
  bool open = false;
  for (size_t i = 0; i < code.size(); ++i) {
    if (!open && code[i] == '\\') ++i;
    else if (code[i] == '"') open = !open;
  }
  return !open;
}

FormatElement MakeElement(uint8_t type, uint8_t a, uint8_t b) {
  FormatElement e;
  switch (type % 5) {
    case 0:
      e.code = kCodes[a % (sizeof kCodes / sizeof kCodes[0])];
      break;
    case 1:
      e.code = static_cast<uint32_t>(a) << 8 | b;
      break;
    case 2:
      e.type = FormatElement::Type::kChar;
      e.code = a;
      e.text.assign(1 + b % 3, static_cast<char>(a));
      break;
    case 3:
      e.type = FormatElement::Type::kText;
      e.text.assign(b % 8, 'x');
      break;
    default:
      e.type = FormatElement::Type::kCondition;
      e.comparison = a % 10;
      e.target = kRefs[b % 8];
      e.hasValue = true;
      e.value = (b & 0xF8) == 0 ? 0.0 : static_cast<double>(static_cast<int8_t>(b)) * 1e3;
      break;
  }
  return e;
}

void RenderBlocks(Bytes& in) {
  numconv::FormatTable table;
  size_t budget = 0;  // what the blocks may add to one text
  for (int blocks = in.Next() % 8; blocks > 0 && !in.empty(); --blocks) {
    const uint8_t header = in.Next();
    FormatDefinition format;
    format.ref = kRefs[header & 7];
    for (int n = header >> 3; n > 0 && !in.empty(); --n) {
      const uint8_t type = in.Next();
      const uint8_t a = in.Next();
      format.elements.push_back(MakeElement(type, a, in.Next()));
    }
    format.kind = numconv::ClassifyFormat(format.elements);
    for (const FormatElement& e : format.elements) budget += e.text.size() + 16;
    numconv::AddFormat(table, format);
  }
  double values[] = {0.0,
                     -0.0,
                     0.5,
                     -1.005,
                     9.995,
                     1e11,
                     1e15,
                     1e-7,
                     1e300,
                     -1e300,
                     std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::denorm_min(),
                     -36891.0,
                     in.NextDouble(),
                     in.NextDouble()};
  std::string out;
  for (uint32_t ref : kRefs) {
    for (CellKind kind : {CellKind::kNumber, CellKind::kDate, CellKind::kDuration}) {
      for (double value : values) {
        out.clear();
        numconv::AppendDisplay(out, table, ref, kind, value, 2451911);
        // Digits of the largest double, grouped, and an exponent; the
        // rest comes from the blocks. Conditions pass through up to eight.
        if (out.size() > 1024 + 8 * budget) Violation("display text longer than its definition allows");
        const numconv::ExcelCell cell = numconv::ExcelCellFor(table, ref, kind, value, 2451911);
        // A threshold code repeats its blocks; General takes fixed places.
        if (cell.code.empty() || cell.code.size() > 256 + 8 * budget) Violation("Excel code out of bounds");
        if (!QuotesClosed(cell.code)) Violation("Excel code leaves a quoted text open");
      }
    }
  }
}

void RenderDocument(const uint8_t* xml, size_t size) {
  numconv::MemoryPackage package;
  package.AddMember("index.xml", std::string(reinterpret_cast<const char*>(xml), size));
  numconv::TextOutput json, html, csv;
  numconv::JsonWriter jsonWriter(&json, "fuzz", nullptr);
  numconv::HtmlWriter htmlWriter(&html, "fuzz");
  numconv::CsvStreamWriter csvWriter(&csv, numconv::CsvOptions{true, false});
  // One collector per writer: each sees the whole document.
  for (numconv::DocumentSink* sink : {static_cast<numconv::DocumentSink*>(&jsonWriter),
                                      static_cast<numconv::DocumentSink*>(&htmlWriter),
                                      static_cast<numconv::DocumentSink*>(&csvWriter)}) {
    numconv::OutputCollector collector(sink);
    FilterProc* proc = VwAllocProc();
    if (proc == nullptr) return;
    VwLocalUp(0, nullptr, proc);
    for (const numconv::RoutineEntry& entry : numconv::OutputCollector::Routines())
      VwSetSoRtn(entry.id, entry.routine, proc);
    VwSetUser(collector.userWord(), 0, proc);
    uint32_t openInfo[2] = {};
    if (VwStreamOpen(package.document(), 0, 0, openInfo, proc) == 0) {
      for (int pairs = 0; pairs < 64; ++pairs) {
        const uint32_t before = collector.sectionsStarted();
        VwStreamSection(0, proc);
        if (collector.aborted() || collector.documentEnded() || collector.sectionsStarted() == before) break;
        VwStreamRead(0, proc);
        if (collector.aborted() || collector.documentEnded()) break;
      }
    }
    VwStreamClose(0, proc);
    VwFreeProc(proc);
    collector.Finish("", "");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 1) {
    RenderDocument(data + 1, size - 1);
  } else {
    Bytes in(data + 1, size - 1);
    RenderBlocks(in);
  }
  return 0;
}
