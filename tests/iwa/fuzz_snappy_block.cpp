// libFuzzer target: the Snappy block decoder against libsnappy. Whatever
// the input, both accept it with the same bytes or both refuse it; the one
// difference allowed is a declared length beyond what the block could
// expand to, which only this decoder refuses up front.

#include <snappy.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "iwa/snappy/snappy_block.h"
#include "iwa/status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteBuffer mine;
  const int16_t status = SnappyDecodeBlock(data, size, mine);
  // libsnappy would allocate such a length before it looks any further.
  if (status == kIwaTooLarge) return 0;
  std::string theirs;
  const bool ok = snappy::Uncompress(reinterpret_cast<const char*>(data), size, &theirs);
  if ((status == kIwaOk) != ok) std::abort();
  if (ok && std::string(mine.begin(), mine.end()) != theirs) std::abort();
  return 0;
}
