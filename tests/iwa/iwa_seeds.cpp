// Writes seeds for fuzz_iwa_document: one-member documents made by the test
// encoder, so that the fuzzer starts from tables whose cells name every kind
// of format record (fractions, negative styles, duration styles and units,
// custom formats through each of their lists).
//   iwa_seeds OUT_DIR

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tests/support/iwa_encoder.h"

namespace {

using namespace iwa_encoder;

void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A table of one row whose cells name format keys 1 to `count` in turn.
Plan FormatsPlan(const std::map<uint32_t, Message>& formats, uint8_t cellType) {
  Plan plan;
  plan.rows = 1;
  plan.columns = static_cast<uint32_t>(formats.size());
  Row row{0, {}};
  uint32_t column = 0;
  for (const auto& [key, format] : formats)
    row.cells.push_back({column++, OldCell(4, cellType, 0x4 | 0x20, U32(key) + F64(-1234.5625))});
  plan.tiles = {Tile{0, {row}}};
  plan.formats = formats;
  return plan;
}

Message Custom(uint32_t type, const Message& record) { return Message().Varint(2, type).Sub(3, record); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: iwa_seeds OUT_DIR\n";
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  const uint64_t minusOne = 0xFFFFFFFFu;
  Plan numbers = FormatsPlan(
      {{1, Message().Varint(1, 262).Varint(11, 16)},
       {2, Message().Varint(1, 262).Varint(11, minusOne)},
       {3, Message().Varint(1, 256).Varint(2, 2).Varint(4, 2).Varint(5, 1)},
       {4, Message().Varint(1, 257).Varint(2, 2).Bytes(3, "USD").Varint(4, 3).Varint(6, 1)},
       {5, Message().Varint(1, 258).Varint(2, 253).Varint(4, 2)},
       {6, Message().Varint(1, 270).Bytes(18, "#,##0.00;(#,##0.00) 'kg'")},
       {7, Message().Varint(1, 270).Sub(41, Message().Varint(1, 7).Varint(2, 8))},
       {8, Message().Varint(1, 274)}},
      2);
  numbers.documentCustomFormats = {{{7, 8}, Custom(270, Message().Varint(1, 270).Bytes(18, "0.000%"))}};
  numbers.customFormats = {{8, Custom(274, Message().Varint(1, 274).Bytes(3, "GBP").Bytes(18, "\xC2\xA4#,##0"))}};
  Write(out / "encoder-numbers", Package(numbers).at("Index/Document.iwa"));

  Plan durations = FormatsPlan(
      {{1, Message().Varint(1, 268).Varint(7, 0).Varint(15, 4).Varint(16, 16)},
       {2, Message().Varint(1, 268).Varint(7, 1).Varint(15, 1).Varint(16, 32)},
       {3, Message().Varint(1, 268).Varint(7, 2).Varint(40, 1)},
       {4, Message().Varint(1, 272).Sub(41, Message().Varint(1, 1).Varint(2, 2))}},
      7);
  durations.documentCustomFormats = {
      {{1, 2}, Custom(272, Message().Varint(1, 272).Bytes(18, "EEEE d MMMM yyyy 'at' h:mm a"))}};
  Write(out / "encoder-durations", Package(durations).at("Index/Document.iwa"));

  return 0;
}
