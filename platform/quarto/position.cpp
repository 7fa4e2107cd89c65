// Saved reading positions.
//
// A position is 48 bytes, all fields in the machine's byte order:
//
//   offset  size  field
//        0     4  magic "QPOS" (0x534F5051)
//        4     4  byte offset in the member where reading resumes
//        8     4  frame of the start tag read last (0: none yet)
//       12     4  depth: elements open at the position
//       16     4  depth of the start tag read last (the frame's own depth)
//       20     4  flags: 1 an empty-element tag's end is still to come,
//                 2 character content was announced and the offset lies
//                 inside it, 4 ... inside a CDATA section of it,
//                 8 the root element has ended
//       24     8  key of the reader instance that wrote it
//       32     4  size of the member in bytes
//       36     4  zero
//       40     8  check: a keyed hash of bytes 0 to 39
//
// A frame is a saved copy of one open element (start-tag offset, name,
// namespace, TagId, the namespace declarations of its tag, the frame of its
// parent). Saving a position gives a frame to each element on the path to
// the start tag read last that has none yet; frames are shared between
// positions, looked up by start-tag offset so that reading a part again
// makes none twice, and kept for the reader's lifetime. Restoring follows
// the parent chain from the position's frame: the open-element stack, the
// namespace scope and the attribute list of the last start tag come back
// in time proportional to the depth, whatever the document's size.
//
// The check, the key (new for every UTXMLInit), the magic and the bounds
// of every field reject a block this reader did not write: garbage, or a
// position of another reader or document. All zeros is the start of the
// member.

#include <atomic>
#include <chrono>
#include <cstring>

#include "platform/quarto/reader_state.h"

namespace quarto {

namespace {

constexpr uint32_t kPositionMagic = 0x534F5051;
constexpr uint32_t kFlagPendingEnd = 1;
constexpr uint32_t kFlagInContent = 2;
constexpr uint32_t kFlagInCdata = 4;
constexpr uint32_t kFlagRootClosed = 8;
constexpr uint32_t kKnownFlags = 15;

struct Fields {
  uint32_t magic;
  uint32_t offset;
  uint32_t frame;
  uint32_t depth;
  uint32_t lastDepth;
  uint32_t flags;
  uint64_t key;
  uint32_t size;
  uint32_t zero;
  uint64_t check;
};
static_assert(sizeof(Fields) == sizeof(XmlPosition));
static_assert(offsetof(Fields, key) == 24 && offsetof(Fields, check) == 40);

inline uint64_t Mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}

uint64_t Check(const Fields& f, uint64_t key) {
  uint8_t bytes[40];
  std::memcpy(bytes, &f, sizeof bytes);
  uint64_t h = Mix(key ^ 0x7A3F1C5DE92B4608ull);
  for (int i = 0; i < 5; ++i) {
    uint64_t word;
    std::memcpy(&word, bytes + 8 * i, 8);
    h = Mix(h ^ word) + uint64_t(i);
  }
  return Mix(h);
}

inline uint32_t HashOffset(uint32_t offset) { return offset * 0x9E3779B1u; }

// The frame of the start tag at `tagOffset`, 0 when it has none.
uint32_t FindFrame(const ReaderState& s, uint32_t tagOffset) {
  if (s.frameIndex.capacity == 0) return 0;
  uint32_t mask = s.frameIndex.capacity - 1;
  for (uint32_t slot = HashOffset(tagOffset) & mask;; slot = (slot + 1) & mask) {
    uint32_t id = s.frameIndex[slot];
    if (id == 0 || s.frames[id].tagOffset == tagOffset) return id;
  }
}

void InsertFrame(ReaderState& s, uint32_t id) {
  uint32_t mask = s.frameIndex.capacity - 1;
  uint32_t slot = HashOffset(s.frames[id].tagOffset) & mask;
  while (s.frameIndex[slot] != 0) slot = (slot + 1) & mask;
  s.frameIndex[slot] = id;
}

// Room in the index for one more frame, kept at most half full.
bool GrowIndex(ReaderState& s) {
  if (uint64_t(s.frameIndexUsed + 1) * 2 <= s.frameIndex.capacity) return true;
  uint64_t slots = s.frameIndex.capacity == 0 ? 64 : uint64_t(s.frameIndex.capacity) * 2;
  if (slots > 0x80000000u) return false;
  HeapArray<uint32_t> grown;
  if (!grown.Reserve(uint32_t(slots))) return false;
  grown.capacity = uint32_t(slots);  // the index relies on a power of two
  std::memset(grown.data, 0, size_t(slots) * sizeof(uint32_t));
  s.frameIndex.Release();
  s.frameIndex = grown;
  for (uint32_t id = 1; id < s.frameCount; ++id) InsertFrame(s, id);
  return true;
}

// Gives levels[j] a frame; its parent's level has one already.
int16_t SaveLevel(ReaderState& s, uint32_t j) {
  Level& level = s.levels[j];
  if (uint32_t id = FindFrame(s, level.tagOffset)) {
    level.frame = id;
    return kXmlOk;
  }
  uint32_t first = j == 0 ? 0 : s.levels[j - 1].bindingTop;
  uint32_t count = level.bindingTop - first;
  if (s.frameCount == 0xFFFFFFFFu) return kXmlErrorLimit;
  if (!s.frames.Reserve(s.frameCount + 1) || !GrowIndex(s) ||
      !s.savedBindings.Reserve(s.savedBindingCount + count)) {
    return kXmlErrorMemory;
  }
  uint32_t id = s.frameCount++;
  Frame& frame = s.frames[id];
  frame.tagOffset = level.tagOffset;
  frame.parent = j == 0 ? 0 : s.levels[j - 1].frame;
  frame.depth = j + 1;
  frame.nameLength = level.nameLength;
  frame.prefixLength = level.prefixLength;
  frame.tagId = level.tagId;
  frame.ns = level.ns;
  frame.bindingFirst = s.savedBindingCount;
  frame.bindingCount = count;
  if (count != 0) {
    std::memcpy(&s.savedBindings[s.savedBindingCount], &s.bindings[first], count * sizeof(Binding));
  }
  s.savedBindingCount += count;
  InsertFrame(s, id);
  ++s.frameIndexUsed;
  level.frame = id;
  return kXmlOk;
}

void ResetToStart(ReaderState& s) {
  s.pos = 0;
  s.depth = 0;
  s.lastDepth = 0;
  s.pendingEnd = false;
  s.inContent = false;
  s.inCdata = false;
  s.rootClosed = false;
  s.attributesStale = false;
  s.attributeCount = 0;
  s.lastShape = nullptr;
}

}  // namespace

uint64_t NewKey(const void* salt) {
  static std::atomic<uint64_t> counter{0};
  uint64_t ticks = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  uint64_t key = Mix(Mix(++counter) ^ Mix(uint64_t(reinterpret_cast<uintptr_t>(salt))) ^ ticks);
  return key == 0 ? 1 : key;
}

int16_t SavePosition(ReaderState& s, XmlPosition* position) {
  uint32_t j = s.lastDepth;
  while (j > 0 && s.levels[j - 1].frame == 0) --j;
  for (; j < s.lastDepth; ++j) {
    if (int16_t status = SaveLevel(s, j)) return status;
  }
  Fields f{};
  f.magic = kPositionMagic;
  f.offset = s.pos;
  f.frame = s.lastDepth == 0 ? 0 : s.levels[s.lastDepth - 1].frame;
  f.depth = s.depth;
  f.lastDepth = s.lastDepth;
  f.flags = (s.pendingEnd ? kFlagPendingEnd : 0) | (s.inContent ? kFlagInContent : 0) |
            (s.inCdata ? kFlagInCdata : 0) | (s.rootClosed ? kFlagRootClosed : 0);
  f.key = s.key;
  f.size = s.size;
  f.zero = 0;
  f.check = Check(f, s.key);
  std::memcpy(position, &f, sizeof f);
  return kXmlOk;
}

int16_t LoadPosition(ReaderState& s, const XmlPosition* position) {
  static const XmlPosition kStart{};
  if (std::memcmp(position, &kStart, sizeof kStart) == 0) {
    ResetToStart(s);
    return kXmlOk;
  }
  Fields f;
  std::memcpy(&f, position, sizeof f);
  if (f.magic != kPositionMagic || f.key != s.key || f.size != s.size || f.zero != 0 ||
      f.check != Check(f, s.key)) {
    return kXmlErrorPosition;
  }
  // The check makes a forged block unlikely; the bounds make one harmless.
  bool pendingEnd = f.flags & kFlagPendingEnd, inContent = f.flags & kFlagInContent;
  bool inCdata = f.flags & kFlagInCdata, rootClosed = f.flags & kFlagRootClosed;
  if (f.offset > s.size || f.frame >= s.frameCount || (f.flags & ~kKnownFlags) ||
      (f.frame == 0) != (f.lastDepth == 0) || f.depth > f.lastDepth ||
      (f.frame != 0 && s.frames[f.frame].depth != f.lastDepth) ||
      (pendingEnd && (f.depth == 0 || f.depth != f.lastDepth)) ||
      (inContent && (f.depth == 0 || pendingEnd)) || (inCdata && !inContent) ||
      rootClosed != (f.depth == 0 && f.lastDepth != 0)) {
    return kXmlErrorPosition;
  }
  if (!s.levels.Reserve(f.lastDepth)) return kXmlErrorMemory;
  uint32_t id = f.frame;
  uint32_t bindingTotal = 0;
  for (uint32_t j = f.lastDepth; j-- > 0;) {
    if (id == 0 || id >= s.frameCount) return kXmlErrorPosition;
    const Frame& frame = s.frames[id];
    if (frame.depth != j + 1 || frame.bindingFirst > s.savedBindingCount ||
        frame.bindingCount > s.savedBindingCount - frame.bindingFirst) {
      return kXmlErrorPosition;
    }
    Level& level = s.levels[j];
    level.tagOffset = frame.tagOffset;
    level.nameLength = frame.nameLength;
    level.prefixLength = frame.prefixLength;
    level.tagId = frame.tagId;
    level.ns = frame.ns;
    level.frame = id;
    bindingTotal += frame.bindingCount;
    id = frame.parent;
  }
  if (id != 0) return kXmlErrorPosition;
  if (!s.bindings.Reserve(bindingTotal)) return kXmlErrorMemory;
  ++s.bindingGeneration;
  uint32_t top = 0;
  for (uint32_t j = 0; j < f.lastDepth; ++j) {
    Level& level = s.levels[j];
    const Frame& frame = s.frames[level.frame];
    if (frame.bindingCount != 0) {
      std::memcpy(&s.bindings[top], &s.savedBindings[frame.bindingFirst],
                  frame.bindingCount * sizeof(Binding));
    }
    top += frame.bindingCount;
    level.bindingTop = top;
  }
  s.pos = f.offset;
  s.depth = f.depth;
  s.lastDepth = f.lastDepth;
  s.pendingEnd = pendingEnd;
  s.inContent = inContent;
  s.inCdata = inCdata;
  s.rootClosed = rootClosed;
  s.attributesStale = f.lastDepth != 0;
  s.attributeCount = 0;
  s.lastShape = nullptr;
  s.started = true;
  return kXmlOk;
}

}  // namespace quarto
