#include "iwa/archive/object_index.h"

#include <algorithm>

#include "iwa/archive/chunk_stream.h"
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

// One archive header at `r`, then its messages; the first message is the
// object, later ones (patches) are passed over.
int16_t ReadObject(ObjectIndex& index, WireReader& r) {
  uint64_t headerLength = 0;
  int16_t status = ReadVarint(&r, &headerLength);
  if (status != kIwaOk) return status;
  if (headerLength > static_cast<uint64_t>(r.end - r.at)) return kIwaTruncated;
  WireReader header = MakeWireReader(r.at, static_cast<size_t>(headerLength));
  r.at += headerLength;

  uint64_t identifier = 0;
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
    if (info.length > static_cast<uint64_t>(r.end - r.at)) return kIwaTruncated;
    if (first) object = IwaObject{info.type, r.at, static_cast<size_t>(info.length)};
    first = false;
    r.at += info.length;
  }
  if (first) return kIwaOk;
  index.objects.push_back(IndexedObject{identifier, object});
  return kIwaOk;
}

int16_t IndexStream(ObjectIndex& index, const ByteBuffer& stream) {
  WireReader r = MakeWireReader(stream.data(), stream.size());
  while (r.at < r.end) {
    const int16_t status = ReadObject(index, r);
    if (status != kIwaOk) return status;
  }
  return kIwaOk;
}

bool ByIdentifier(const IndexedObject& a, const IndexedObject& b) { return a.identifier < b.identifier; }

}  // namespace

int16_t AddMember(ObjectIndex& index, const uint8_t* data, size_t size) {
  auto stream = std::make_unique<ByteBuffer>();
  int16_t status = DecodeChunks(data, size, *stream);
  if (status != kIwaOk) return status;
  index.decompressedBytes += stream->size();
  index.streams.push_back(std::move(stream));
  return IndexStream(index, *index.streams.back());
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
