#ifndef NUMFILTER_IWA_ARCHIVE_CHUNK_STREAM_H
#define NUMFILTER_IWA_ARCHIVE_CHUNK_STREAM_H

// An .iwa member: chunks of a 4-byte header (type 0, 24-bit little-endian
// payload length) and one Snappy block each, read from wherever the
// member's bytes come from, one chunk at a time, so that a member is never
// held whole.

#include <cstddef>
#include <cstdint>

#include "iwa/snappy/byte_buffer.h"

// Where a member's bytes come from: `read` puts up to `n` bytes at `to`
// and sets *got, which is short of `n` only at the member's end.
struct ByteSource {
  void* context;
  int16_t (*read)(void* context, uint8_t* to, size_t n, size_t* got);
};

// The next chunk's Snappy block into `block`; *end is true, and `block`
// empty, when the member has ended before the chunk.
int16_t ReadChunk(const ByteSource& source, ByteBuffer& block, bool* end);

#endif
