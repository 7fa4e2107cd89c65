#ifndef TESTS_SUPPORT_IWA_ENCODER_H
#define TESTS_SUPPORT_IWA_ENCODER_H

// Writes small documents of the 2013+ format at test time: protocol-buffer
// messages, archive objects, Snappy blocks and chunk framing, and a whole
// one-table package whose parts a test can change or damage.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace iwa_encoder {

std::string Varint(uint64_t value);

// A message built field by field.
struct Message {
  std::string bytes;
  Message& Varint(uint32_t field, uint64_t value);
  Message& Bytes(uint32_t field, const std::string& data);
  Message& Sub(uint32_t field, const Message& message) { return Bytes(field, message.bytes); }
  Message& Ref(uint32_t field, uint64_t identifier);
  Message& Float(uint32_t field, float value);
  Message& Double(uint32_t field, double value);
};

// One archive object: header (identifier, one message info) and payload.
std::string Object(uint64_t identifier, uint32_t type, const std::string& payload);

// A Snappy block of literals only.
std::string LiteralBlock(const std::string& raw);
// `stream` cut every `cut` bytes into chunks of literal blocks.
std::string Chunks(const std::string& stream, size_t cut = 65536);

// One stored cell.
struct Cell {
  uint32_t column;
  std::string bytes;
};
// A cell of the older storage (versions 2 to 4): type, flags, fields.
std::string OldCell(uint8_t version, uint8_t type, uint32_t flags, const std::string& fields, uint32_t extension = 0);
// A cell of storage version 5.
std::string NewCell(uint8_t type, uint32_t flags, const std::string& fields);
std::string U32(uint32_t value);
std::string F64(double value);

struct Row {
  uint32_t tileRow;
  std::vector<Cell> cells;
  bool newBuffers = false;  // f6/f7 instead of f3/f4
  bool wideOffsets = false;
};

struct Tile {
  uint32_t startRow;
  std::vector<Row> rows;
};

// A document of one sheet "S" holding one table "T".
struct Plan {
  uint32_t rows = 2;
  uint32_t columns = 2;
  std::vector<float> widths;                   // points by column
  std::vector<Tile> tiles;
  std::map<uint32_t, std::string> strings;     // key -> text
  std::map<uint32_t, std::string> richTexts;   // key -> text of its storage
  std::map<uint32_t, Message> formats;         // key -> format record
  // The table's custom formats (files before version 5): key -> custom
  // format (f2 its kind, f3 its format record).
  std::map<uint32_t, Message> customFormats;
  // The document's custom-format list: uuid halves -> custom format.
  std::map<std::pair<uint64_t, uint64_t>, Message> documentCustomFormats;
  // Streams cut into chunks of this many bytes.
  size_t chunkBytes = 65536;
  // Each tile in a member of its own, "Index/Tables/Tile-N.iwa", as the
  // application writes them; otherwise everything in one member.
  bool tileMembers = false;
};

// The objects of `plan` as one decompressed stream; with `tiles`, the
// tiles' objects go there instead, one stream each.
std::string Stream(const Plan& plan, std::vector<std::string>* tiles = nullptr);
// A package of "Index/Document.iwa" (and the tile members).
std::map<std::string, std::string> Package(const Plan& plan);

}  // namespace iwa_encoder

#endif
