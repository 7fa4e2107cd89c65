#ifndef PLATFORM_QUARTO_NESTING_PASS_H
#define PLATFORM_QUARTO_NESTING_PASS_H

// The nesting-only pass over elements the caller does not read (PassOver
// in reader_state.h). Its scan comes in two forms that give the same
// result on every input: construct by construct with the byte searches of
// byte_search.h (the form wherever the other cannot run, and the reference
// it is held against), and 64 bytes at a time from bit masks with AVX2,
// chosen at run time where the processor has it. (Blocks of 64 with SSE2
// alone lose to the searches: the masks cost more than the tags they
// pass.)

#include <cstdint>

#include "platform/quarto/avx2.h"
#include "platform/quarto/byte_search.h"
#include "platform/quarto/reader_state.h"

namespace quarto {

// p lies outside every tag, in the document that ends at `end` (zero
// padding after it), with `open` elements (at least one) still to close.
// kXmlOk with *stop after the '>' that closes the last of them; otherwise
// the failure, with *stop at the byte it was found at: the first zero byte
// from p (truncated at the document's end, a syntax error before it) or
// the byte after a "<!" that opens neither a comment nor a CDATA section.
using NestingScan = int16_t (*)(const uint8_t* p, uint32_t open, const uint8_t* end, const uint8_t** stop);

int16_t ScanNestingByConstruct(const uint8_t* p, uint32_t open, const uint8_t* end, const uint8_t** stop);
#ifdef QUARTO_AVX2
// Only where HasAvx2().
int16_t ScanNestingWithAvx2(const uint8_t* p, uint32_t open, const uint8_t* end, const uint8_t** stop);
#endif

// PassOver with the given scan.
int16_t PassOverWith(ReaderState& s, uint32_t depth, NestingScan scan);

}  // namespace quarto

#endif
