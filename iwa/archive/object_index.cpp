#include "iwa/archive/object_index.h"

#include <algorithm>

#include "iwa/archive/chunk_stream.h"
#include "iwa/snappy/snappy_block.h"
#include "iwa/status.h"
#include "iwa/wire/wire_reader.h"

namespace {

struct MessageInfo {
  uint32_t type;
  uint64_t length;
};

int16_t ReadMessageInfo(const WireField& info, MessageInfo* out) {
  if (info.type != kWireBytes) return kIwaBadWire;
  WireReader r = MakeWireReader(info.data, info.length);
  WireField f;
  for (;;) {
    const int16_t status = NextField(&r, &f);
    if (status != kIwaOk) return status;
    if (f.number == 0) return kIwaOk;
    if (f.number == 1 && f.type == kWireVarint) out->type = static_cast<uint32_t>(f.value);
    if (f.number == 3 && f.type == kWireVarint) out->length = f.value;
  }
}

// An object longer than this is no object of a document the module opens.
constexpr uint64_t kMaxObjectBytes = uint64_t{1} << 32;

// One archive header at `at`, then its messages; the first message is the
// object, later ones (patches) are passed over. With fewer than the
// object's bytes `available`, nothing is indexed and *need says how many
// bytes from `at` to wait for (or one more than there are, while even the
// header's length is cut off); otherwise *need is the object's length.
int16_t ReadObject(ObjectIndex& index, const uint8_t* at, size_t available, uint64_t* need) {
  WireReader r = MakeWireReader(at, available);
  uint64_t headerLength = 0;
  int16_t status = ReadVarint(&r, &headerLength);
  if (status == kIwaTruncated) {
    *need = uint64_t{available} + 1;
    return kIwaOk;
  }
  if (status != kIwaOk) return status;
  if (headerLength > kMaxObjectBytes) return kIwaTruncated;
  const uint64_t start = static_cast<uint64_t>(r.at - at) + headerLength;
  if (start > available) {
    *need = start;
    return kIwaOk;
  }
  WireReader header = MakeWireReader(r.at, static_cast<size_t>(headerLength));
  const uint8_t* payload = at + start;

  uint64_t identifier = 0;
  uint64_t total = 0;
  bool first = true;
  IwaObject object{};
  WireField f;
  for (;;) {
    status = NextField(&header, &f);
    if (status != kIwaOk) return status;
    if (f.number == 0) break;
    if (f.number == 1 && f.type == kWireVarint) identifier = f.value;
    if (f.number != 2) continue;
    MessageInfo info{};
    status = ReadMessageInfo(f, &info);
    if (status != kIwaOk) return status;
    if (info.length > kMaxObjectBytes - total) return kIwaTruncated;
    if (first) object = IwaObject{info.type, payload + total, static_cast<size_t>(info.length)};
    first = false;
    total += info.length;
  }
  *need = start + total;
  if (*need > available || first) return kIwaOk;
  index.objects.push_back(IndexedObject{identifier, object});
  return kIwaOk;
}

// The decompressed stream lives in segments that start small, so that a
// small document sets little aside, and double up to 4 MB, or twice an
// object that does not fit one; a segment never grows once objects point
// into it.
constexpr size_t kFirstSegmentBytes = size_t{64} << 10;
constexpr size_t kSegmentBytes = size_t{4} << 20;

// The objects of the member being read that are not indexed yet: from
// `start` of the last segment to its end. `awaited` bytes from `start` are
// needed before the first of them can be read.
struct Pending {
  size_t start;
  uint64_t awaited;
};

// The last segment, with room for `bytes` more. When it is short of them a
// new segment takes over, and the pending bytes move there; a segment left
// holding nothing but those bytes is freed.
ByteBuffer& Room(ObjectIndex& index, Pending& pending, size_t bytes) {
  ByteBuffer* last = index.streams.empty() ? nullptr : index.streams.back().get();
  if (last != nullptr && last->capacity() - last->size() >= bytes) return *last;
  const size_t tail = last == nullptr ? 0 : last->size() - pending.start;
  size_t capacity = last == nullptr ? kFirstSegmentBytes : std::min(kSegmentBytes, 2 * last->capacity());
  // Doubling for an object larger than a segment keeps its moves few.
  if (tail + bytes > capacity) capacity = tail + bytes > kSegmentBytes ? 2 * (tail + bytes) : tail + bytes;
  auto segment = std::make_unique<ByteBuffer>();
  segment->reserve(capacity);
  if (tail != 0) {
    segment->insert(segment->end(), last->begin() + static_cast<std::ptrdiff_t>(pending.start), last->end());
    last->resize(pending.start);
  }
  if (last != nullptr && last->empty())
    index.streams.back() = std::move(segment);
  else
    index.streams.push_back(std::move(segment));
  pending.start = 0;
  return *index.streams.back();
}

// Indexes every whole object that is pending.
int16_t IndexPending(ObjectIndex& index, Pending& pending) {
  const ByteBuffer& stream = *index.streams.back();
  while (pending.start < stream.size()) {
    const size_t available = stream.size() - pending.start;
    if (available < pending.awaited) return kIwaOk;
    uint64_t need = 0;
    const int16_t status = ReadObject(index, stream.data() + pending.start, available, &need);
    if (status != kIwaOk) return status;
    if (need > available) {
      pending.awaited = need;
      return kIwaOk;
    }
    pending.start += static_cast<size_t>(need);
    pending.awaited = 0;
  }
  return kIwaOk;
}

bool ByIdentifier(const IndexedObject& a, const IndexedObject& b) { return a.identifier < b.identifier; }

}  // namespace

int16_t AddMember(ObjectIndex& index, const ByteSource& source, size_t limit) {
  Pending pending{index.streams.empty() ? 0 : index.streams.back()->size(), 0};
  ByteBuffer block;
  for (;;) {
    bool end = false;
    int16_t status = ReadChunk(source, block, &end);
    if (status != kIwaOk) return status;
    if (end) break;
    size_t length = 0;
    status = SnappyBlockLength(block.data(), block.size(), &length);
    if (status != kIwaOk) return status;
    if (length > limit - index.decompressedBytes) return kIwaTooLarge;
    status = SnappyDecodeBlock(block.data(), block.size(), Room(index, pending, length));
    if (status != kIwaOk) return status;
    index.decompressedBytes += length;
    status = IndexPending(index, pending);
    if (status != kIwaOk) return status;
  }
  // An object the member ends inside.
  if (!index.streams.empty() && pending.start < index.streams.back()->size()) return kIwaTruncated;
  return kIwaOk;
}

int16_t SealIndex(ObjectIndex& index) {
  std::sort(index.objects.begin(), index.objects.end(), ByIdentifier);
  for (size_t i = 1; i < index.objects.size(); ++i)
    if (index.objects[i].identifier == index.objects[i - 1].identifier) return kIwaDuplicate;
  return kIwaOk;
}

const IwaObject* FindObject(const ObjectIndex& index, uint64_t identifier, uint32_t type) {
  const auto it = std::lower_bound(index.objects.begin(), index.objects.end(), IndexedObject{identifier, {}},
                                   ByIdentifier);
  if (it == index.objects.end() || it->identifier != identifier || it->object.type != type) return nullptr;
  return &it->object;
}
