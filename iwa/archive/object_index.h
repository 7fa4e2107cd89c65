#ifndef NUMFILTER_IWA_ARCHIVE_OBJECT_INDEX_H
#define NUMFILTER_IWA_ARCHIVE_OBJECT_INDEX_H

// Every object of a document by its identifier: the decompressed streams
// of all its .iwa members (in segments, each holding whole objects), and
// for each object its type and the bytes of its first message. References
// cross members, so nothing here depends on the order in which members
// were added.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "iwa/archive/chunk_stream.h"
#include "iwa/snappy/byte_buffer.h"

struct IwaObject {
  uint32_t type;
  const uint8_t* data;
  size_t length;
};

struct IndexedObject {
  uint64_t identifier;
  IwaObject object;
};

// The objects sit in one array, in stream order while members are added
// and by identifier once the index is sealed: no allocation per object.
struct ObjectIndex {
  std::vector<std::unique_ptr<ByteBuffer>> streams;
  std::vector<IndexedObject> objects;
  size_t decompressedBytes = 0;
};

// Reads one member's chunks from `source`, decoding each as it comes, and
// adds the objects of its stream; more than `limit` decompressed bytes in
// the index give kIwaTooLarge.
int16_t AddMember(ObjectIndex& index, const ByteSource& source, size_t limit);

// Orders the objects by identifier once every member is in; two objects
// with one identifier give kIwaDuplicate.
int16_t SealIndex(ObjectIndex& index);

// The object `identifier` when it is there and of type `type`; null
// otherwise. Only a sealed index finds anything.
const IwaObject* FindObject(const ObjectIndex& index, uint64_t identifier, uint32_t type);

#endif
