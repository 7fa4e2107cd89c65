#ifndef NUMFILTER_IWA_ARCHIVE_CHUNK_STREAM_H
#define NUMFILTER_IWA_ARCHIVE_CHUNK_STREAM_H

// An .iwa member: chunks of a 4-byte header (type 0, 24-bit little-endian
// payload length) and one Snappy block each. Objects straddle chunks, so
// the blocks are decoded one after the other into one stream.

#include <cstddef>
#include <cstdint>

#include "iwa/snappy/byte_buffer.h"

// Appends the decompressed stream of the member's `size` bytes to `out`.
int16_t DecodeChunks(const uint8_t* data, size_t size, ByteBuffer& out);

#endif
