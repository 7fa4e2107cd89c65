#ifndef NUMFILTER_IWA_ARCHIVE_OBJECT_INDEX_H
#define NUMFILTER_IWA_ARCHIVE_OBJECT_INDEX_H

// Every object of a document by its identifier: the decompressed streams
// of all its .iwa members, and for each object its type and the bytes of
// its first message. References cross members, so nothing here depends on
// the order in which members were added.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "iwa/snappy/byte_buffer.h"

struct IwaObject {
  uint32_t type;
  const uint8_t* data;
  size_t length;
};

struct ObjectIndex {
  std::vector<std::unique_ptr<ByteBuffer>> streams;
  std::unordered_map<uint64_t, IwaObject> objects;
  size_t decompressedBytes = 0;
};

// Decodes one member's bytes and indexes the objects of its stream.
int16_t AddMember(ObjectIndex& index, const uint8_t* data, size_t size);

// Indexes the objects of a decompressed stream that `index` already holds.
int16_t IndexStream(ObjectIndex& index, const ByteBuffer& stream);

// The object `identifier` when it is there and of type `type`; null
// otherwise.
const IwaObject* FindObject(const ObjectIndex& index, uint64_t identifier, uint32_t type);

#endif
