#ifndef NUMFILTER_IWA_SNAPPY_SNAPPY_BLOCK_H
#define NUMFILTER_IWA_SNAPPY_SNAPPY_BLOCK_H

// One raw Snappy block (no framing, no checksum): a varint length, then
// literals and back-copies.

#include <cstddef>
#include <cstdint>

#include "iwa/snappy/byte_buffer.h"

// The decompressed length the block of `size` bytes at `in` declares:
// kIwaOk, kIwaTruncated without a length, kIwaTooLarge for a length no
// block of that size can honestly expand to.
int16_t SnappyBlockLength(const uint8_t* in, size_t size, size_t* length);

// Decodes the block of `size` bytes at `in` and appends its bytes to
// `out`; `out` grows only when its capacity is short of the declared
// length. Copies reach back only into this block's own output. kIwaOk, or
// kIwaBadSnappy / kIwaTruncated / kIwaTooLarge with `out` as it was.
int16_t SnappyDecodeBlock(const uint8_t* in, size_t size, ByteBuffer& out);

#endif
