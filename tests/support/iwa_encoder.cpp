/*
 * Builds the bytes of a small document from the inside out. Message collects protocol-buffer
 * fields, and Object puts a header in front of a finished message. Stream turns a Plan into
 * objects that find each other by identifier, and Package passes the result through Chunks and
 * stores it under member names.
 */
#include "tests/support/iwa_encoder.h"

#include <cstring>

namespace iwa_encoder {

namespace {

// The field number sits above three bits of wire type: field 2 with type 2 (length-delimited)
// gives 0x12.
std::string Key(uint32_t field, uint32_t type) { return Varint((uint64_t{field} << 3) | type); }

// Object identifiers, which must be unique because Ref links objects by them. Tiles count up from
// 100 and rich texts take two each from 1000, so more than 900 tiles would run into the rich text
// range.
enum : uint64_t {
  kDocument = 1,
  kSheet = 2,
  kTableInfo = 3,
  kModel = 4,
  kStrings = 5,
  kRich = 6,
  kFormats = 7,
  kColumns = 8,
  kCustomFormats = 9,
  kDocumentCustomFormats = 10,
  kFirstTile = 100,
  kFirstRichPayload = 1000,
};

// Appends the row's cells to the buffer and returns a table of little-endian 16-bit offsets
// indexed by column, with 0xFFFF for a column without a cell. Cells must come in ascending column
// order, since an entry's place depends on how many were pushed before it. The table is filled up
// to at least 255 entries.
std::string Offsets(const Row& row, std::string* buffer) {
  std::vector<uint16_t> offsets;
  for (const Cell& cell : row.cells) {
    while (offsets.size() < cell.column) offsets.push_back(0xFFFF);
    offsets.push_back(static_cast<uint16_t>(row.wideOffsets ? buffer->size() / 4 : buffer->size()));
    *buffer += cell.bytes;
    // Wide offsets count units of four bytes, so each cell must start on a multiple of four: a
    // 14-byte cell is padded to 16 and the next offset is 4.
    if (row.wideOffsets)
      while (buffer->size() % 4 != 0) buffer->push_back(0);
  }
  while (offsets.size() < 255) offsets.push_back(0xFFFF);
  std::string out;
  for (uint16_t o : offsets) {
    out.push_back(static_cast<char>(o & 0xFF));
    out.push_back(static_cast<char>(o >> 8));
  }
  return out;
}

}  // namespace

// Seven bits per byte, lowest first, with the high bit set on every byte but the last: 300 becomes
// 0xAC 0x02, and 0 is a single zero byte.
std::string Varint(uint64_t value) {
  std::string out;
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
  return out;
}

Message& Message::Varint(uint32_t field, uint64_t value) {
  bytes += Key(field, 0) + iwa_encoder::Varint(value);
  return *this;
}
Message& Message::Bytes(uint32_t field, const std::string& data) {
  bytes += Key(field, 2) + iwa_encoder::Varint(data.size()) + data;
  return *this;
}
// A reference is a nested message with the identifier in field 1.
Message& Message::Ref(uint32_t field, uint64_t identifier) { return Sub(field, Message().Varint(1, identifier)); }
Message& Message::Float(uint32_t field, float value) {
  char raw[4];
  // Copies the host's byte order, as F64 does; the wire format is little-endian, so the host must
  // be too.
  std::memcpy(raw, &value, 4);
  bytes += Key(field, 5) + std::string(raw, 4);
  return *this;
}
Message& Message::Double(uint32_t field, double value) {
  bytes += Key(field, 1) + F64(value);
  return *this;
}

std::string U32(uint32_t value) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

std::string F64(double value) {
  char raw[8];
  std::memcpy(raw, &value, 8);
  return std::string(raw, 8);
}

// The header is preceded by its own length and carries the payload's size, which lets a reader
// step from one object to the next in a joined stream.
std::string Object(uint64_t identifier, uint32_t type, const std::string& payload) {
  Message info;
  info.Varint(1, identifier).Sub(2, Message().Varint(1, type).Varint(3, payload.size()));
  return Varint(info.bytes.size()) + info.bytes + payload;
}

std::string LiteralBlock(const std::string& raw) {
  std::string out = Varint(raw.size());
  // A literal's length less one has to fit in two bytes, so longer input is split: 65536 bytes are
  // stored as 0xFF 0xFF.
  for (size_t at = 0; at < raw.size(); at += 65536) {
    const size_t n = raw.size() - at < 65536 ? raw.size() - at : 65536;
    // Tag 61: the length less one in two bytes.
    out.push_back(static_cast<char>(61 << 2));
    out.push_back(static_cast<char>((n - 1) & 0xFF));
    out.push_back(static_cast<char>((n - 1) >> 8));
    out += raw.substr(at, n);
  }
  return out;
}

// Each chunk is a zero byte, the block's length in three little-endian bytes, and the block. The
// cut must not be zero, or the loop would never advance; an empty stream gives no chunks.
std::string Chunks(const std::string& stream, size_t cut) {
  std::string out;
  for (size_t at = 0; at < stream.size(); at += cut) {
    const std::string block = LiteralBlock(stream.substr(at, cut));
    out.push_back(0);
    for (int i = 0; i < 3; ++i) out.push_back(static_cast<char>((block.size() >> (8 * i)) & 0xFF));
    out += block;
  }
  return out;
}

std::string OldCell(uint8_t version, uint8_t type, uint32_t flags, const std::string& fields, uint32_t extension) {
  std::string head(4, '\0');
  head[0] = static_cast<char>(version);
  // The type is at byte 1 in version 4 and at byte 2 otherwise; the fields start at byte 12 either
  // way.
  head[version == 4 ? 1 : 2] = static_cast<char>(type);
  return head + U32(flags) + U32(extension) + fields;
}

std::string NewCell(uint8_t type, uint32_t flags, const std::string& fields) {
  std::string head(8, '\0');
  head[0] = 5;
  head[1] = static_cast<char>(type);
  return head + U32(flags) + fields;
}

// Objects may refer to ones written later, because links go by identifier and not by position.
std::string Stream(const Plan& plan, std::vector<std::string>* tileStreams) {
  std::string out;
  Message document;
  document.Ref(1, kSheet);
  if (!plan.documentCustomFormats.empty()) document.Sub(8, Message().Ref(12, kDocumentCustomFormats));
  out += Object(kDocument, 1, document.bytes);
  out += Object(kSheet, 2, Message().Bytes(1, "S").Ref(2, kTableInfo).bytes);
  out += Object(kTableInfo, 6000, Message().Ref(2, kModel).bytes);

  Message tiles;
  Message tree;
  for (size_t i = 0; i < plan.tiles.size(); ++i) {
    const Tile& tile = plan.tiles[i];
    // The loop index ties a tile together: the tile list maps i to object 100 + i, and the tree
    // maps the tile's first row to the same i.
    tiles.Sub(1, Message().Varint(1, i).Ref(2, kFirstTile + i));
    tree.Sub(1, Message().Varint(1, tile.startRow).Varint(2, i));
    Message t;
    t.Varint(4, tile.rows.size());
    for (const Row& row : tile.rows) {
      std::string buffer;
      const std::string offsets = Offsets(row, &buffer);
      Message info;
      info.Varint(1, row.tileRow).Varint(2, row.cells.size());
      if (row.newBuffers)
        info.Bytes(6, buffer).Bytes(7, offsets).Varint(8, row.wideOffsets ? 1 : 0);
      else
        info.Bytes(3, buffer).Bytes(4, offsets);
      t.Sub(5, info);
    }
    if (tileStreams != nullptr)
      tileStreams->push_back(Object(kFirstTile + i, 6002, t.bytes));
    else
      out += Object(kFirstTile + i, 6002, t.bytes);
  }
  Message store;
  // Fields 11 and 22 both refer to the one format list, so a format key means the same through
  // either.
  store.Ref(2, kColumns).Sub(3, tiles).Ref(4, kStrings).Sub(9, tree).Ref(11, kFormats).Ref(17, kRich).Ref(22, kFormats);
  if (!plan.customFormats.empty()) store.Ref(15, kCustomFormats);
  Message model;
  model.Sub(4, store).Varint(6, plan.rows).Varint(7, plan.columns).Bytes(8, "T");
  out += Object(kModel, 6001, model.bytes);

  Message strings;
  strings.Varint(1, 1);
  for (const auto& [key, text] : plan.strings) strings.Sub(3, Message().Varint(1, key).Bytes(3, text));
  out += Object(kStrings, 6005, strings.bytes);

  Message rich;
  rich.Varint(1, 8);
  uint64_t payload = kFirstRichPayload;
  for (const auto& [key, text] : plan.richTexts) {
    // Each text needs a chain of two objects: the list entry refers to the payload, which refers
    // to the storage holding the text. The first key uses 1000 and 1001, the second 1002 and 1003.
    rich.Sub(3, Message().Varint(1, key).Ref(9, payload));
    out += Object(payload, 6218, Message().Ref(1, payload + 1).bytes);
    out += Object(payload + 1, 2001, Message().Bytes(3, text).bytes);
    payload += 2;
  }
  out += Object(kRich, 6005, rich.bytes);

  Message formats;
  formats.Varint(1, 2);
  for (const auto& [key, format] : plan.formats) formats.Sub(3, Message().Varint(1, key).Sub(6, format));
  out += Object(kFormats, 6005, formats.bytes);

  if (!plan.customFormats.empty()) {
    Message customs;
    customs.Varint(1, 6);
    for (const auto& [key, custom] : plan.customFormats) customs.Sub(3, Message().Varint(1, key).Sub(8, custom));
    out += Object(kCustomFormats, 6005, customs.bytes);
  }
  if (!plan.documentCustomFormats.empty()) {
    Message list;
    // Both loops walk the same map, so the nth uuid in field 1 belongs to the nth custom format in
    // field 2.
    for (const auto& [uuid, custom] : plan.documentCustomFormats)
      list.Sub(1, Message().Varint(1, uuid.first).Varint(2, uuid.second));
    for (const auto& [uuid, custom] : plan.documentCustomFormats) list.Sub(2, custom);
    out += Object(kDocumentCustomFormats, 222, list.bytes);
  }

  Message columns;
  for (size_t i = 0; i < plan.widths.size(); ++i) columns.Sub(2, Message().Varint(1, i).Float(2, plan.widths[i]));
  out += Object(kColumns, 6006, columns.bytes);
  return out;
}

std::map<std::string, std::string> Package(const Plan& plan) {
  std::vector<std::string> tiles;
  std::map<std::string, std::string> members;
  members["Index/Document.iwa"] = Chunks(Stream(plan, plan.tileMembers ? &tiles : nullptr), plan.chunkBytes);
  // Without tileMembers the vector stays empty and no tile members are added, as Stream has put
  // the tiles in the main stream.
  for (size_t i = 0; i < tiles.size(); ++i)
    members["Index/Tables/Tile-" + std::to_string(i) + ".iwa"] = Chunks(tiles[i], plan.chunkBytes);
  return members;
}

}  // namespace iwa_encoder
