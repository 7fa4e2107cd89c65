// display_bench
//
// One value cell's text, raw and as display text, for the formats
// documents use most: a currency amount, a short date, a one-decimal
// number, a duration and the default number format. Each iteration appends
// to a string that is cleared and reused, as the writers do.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "numconv/host/format_render.h"
#include "numconv/host/values.h"

namespace {

using numconv::CellKind;
using numconv::FormatDefinition;
using numconv::FormatElement;

// Builds one format definition: prefix, if given, becomes the first element, then come the codes
// in order. Each pair in chars puts its text before the code at that index, so {2, "h "} and {3,
// "m "} over 316, 298, 299, 301, 306 give 316, 298, "h ", 299, "m ", 301, 306. An index at or past
// the number of codes matches nothing, and its text is dropped.
FormatDefinition Block(uint32_t ref, std::vector<uint32_t> codes, const char* prefix = nullptr,
                       std::vector<std::pair<size_t, const char*>> chars = {}) {
  FormatDefinition d;
  d.ref = ref;
  if (prefix != nullptr) {
    FormatElement e;
    e.type = FormatElement::Type::kChar;
    e.text = prefix;
    d.elements.push_back(e);
  }
  for (size_t i = 0; i < codes.size(); ++i) {
    for (const auto& [at, text] : chars) {
      if (at != i) continue;
      FormatElement e;
      e.type = FormatElement::Type::kChar;
      e.text = text;
      d.elements.push_back(e);
    }
    FormatElement e;
    // The type keeps its default here; only literal text sets kChar.
    e.code = codes[i];
    d.elements.push_back(e);
  }
  // The kind is derived from the whole element list, so this has to follow the loop.
  d.kind = numconv::ClassifyFormat(d.elements);
  return d;
}

// Display looks the format up by ref; Raw ignores it and picks a routine by kind alone.
struct Sample {
  uint32_t ref;
  CellKind kind;
  double value;
};

const numconv::FormatTable& Formats() {
  // Built on the first call and shared afterwards, so the returned reference stays valid.
  static const numconv::FormatTable table = [] {
    numconv::FormatTable t;
    numconv::AddFormat(t, Block(0x2000007A, {257, 266, 257, 257, 256, 259, 256, 256}, "\xE2\x82\xAC"));
    numconv::AddFormat(t, Block(0x10000001, {292, 304, 290, 304, 296, 306}));
    numconv::AddFormat(t, Block(0x200000C6, {257, 257, 257, 256, 259, 256}));
    numconv::AddFormat(t, Block(0x04000000, {316, 298, 299, 301, 306}, nullptr, {{2, "h "}, {3, "m "}}));
    return t;
  }();
  return table;
}

const std::vector<Sample>& Samples() {
  // 0xA0000000 has no entry in Formats(), which makes it the default format case. In the duration,
  // 788400.0 forces floating division: 9.125 - 36891 gives -36881.875, where integer division
  // would lose the .125.
  static const std::vector<Sample> samples = {
      {0x2000007A, CellKind::kNumber, -2575.9}, {0x10000001, CellKind::kDate, 3195},
      {0x200000C6, CellKind::kNumber, 0.55},    {0x04000000, CellKind::kDuration, 788400.0 / 86400 - 36891},
      {0xA0000000, CellKind::kNumber, 1234567}, {0x2000007A, CellKind::kNumber, 4650},
  };
  return samples;
}

void Raw(benchmark::State& state) {
  std::string out;
  for (auto _ : state) {
    for (const Sample& s : Samples()) {
      // The routines append, so without this the texts would pile up; the capacity is kept, so a
      // string already grown need not allocate again.
      out.clear();
      switch (s.kind) {
        case CellKind::kDate: numconv::AppendDate(out, s.value, numconv::kDateBase2001); break;
        case CellKind::kDuration: numconv::AppendDuration(out, s.value); break;
        // Every kind other than date and duration is written as a plain number.
        default: numconv::AppendNumber(out, s.value); break;
      }
      // Keeps the compiler from discarding text that nothing reads.
      benchmark::DoNotOptimize(out.data());
    }
  }
  // Counts cells rather than passes: with six samples, 10 iterations are 60 items.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Samples().size()));
}
BENCHMARK(Raw);

void Display(benchmark::State& state) {
  std::string out;
  // Fetched before the loop so that building the table is not timed.
  const numconv::FormatTable& formats = Formats();
  for (auto _ : state) {
    for (const Sample& s : Samples()) {
      out.clear();
      numconv::AppendDisplay(out, formats, s.ref, s.kind, s.value, numconv::kDateBase2001);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Samples().size()));
}
BENCHMARK(Display);

}  // namespace

BENCHMARK_MAIN();
