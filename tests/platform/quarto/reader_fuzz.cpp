// libFuzzer target for the pull reader: arbitrary bytes as the member.
// The first input byte steers: which calls follow each tag (attribute
// lookups, skips, positions taken and restored, content piece sizes); the
// rest is the document. Every status must be one the API names, a failure
// must stick until a restore succeeds (a fault of the document lies ahead
// of every position taken, so going back clears it), and the call after a
// restore must give what the call after taking that position gave. Every
// document is also read by readers in step that skip elements with the
// checking skip, its token-by-token form and the stepwise skip they stand
// in for, and by readers in step that pass over elements with each form of
// the nesting-only pass: all must give the same statuses and stand in the
// same place. One more pair reads every start tag by its kept shape and by
// the plain scan the shape stands in for: the tags and the attributes
// looked up must be the same. Readers in step look attributes up, one of
// them always in the attribute list made anew: both must answer alike.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/quarto/nesting_pass.h"
#include "platform/quarto/quarto.h"
#include "platform/quarto/reader_state.h"
#include "platform/quarto/skip_check.h"

namespace {

struct Member {
  HostFile ops;
  const uint8_t* data;
  size_t size;
  size_t offset;
};

int32_t Read(HostFile* f, void* buffer, uint32_t count, uint32_t* got) {
  Member* m = reinterpret_cast<Member*>(f);
  size_t n = m->size - m->offset;
  if (n > count) n = count;
  if (n != 0) std::memcpy(buffer, m->data + m->offset, n);
  m->offset += n;
  *got = uint32_t(n);
  return 0;
}

int32_t Size(HostFile* f, uint32_t* size) {
  *size = uint32_t(reinterpret_cast<Member*>(f)->size);
  return 0;
}

const TagMapEntry kSf[] = {{1, "a"}, {2, "b"}, {3, "c"}, {4, "n"}, {5, "t"}};
const TagMapEntry kLs[] = {{11, "a"}, {12, "workspace"}};

constexpr uint32_t kUnknown = 0xFFFFFFFF;

bool FaultOfTheDocument(int16_t s) {
  return s < 0 && s != kXmlAttributeAbsent && s != kXmlEndOfInput && s != kXmlErrorMemory && s != kXmlErrorRead &&
         s != kXmlErrorState;
}

bool Known(int16_t s) {
  return s == kXmlOk || s == kXmlAttributeAbsent || s == kXmlContent || s == kXmlEndOfInput ||
         (s <= kXmlErrorSyntax && s >= kXmlErrorLimit);
}

void Require(bool condition) {
  if (!condition) std::abort();
}

void SetUp(XmlReader* block, Member* member) {
  UTXMLInit(block, &member->ops);
  UTXMLAddTagMap(block, "http://developer.apple.com/namespaces/sf", 300, 300, kSf, 5);
  UTXMLAddTagMap(block, "http://developer.apple.com/namespaces/ls", 700, 700, kLs, 2);
  UTXMLAddTagMap(block, "urn:x", 100, 100, nullptr, 0);
}

quarto::ReaderState* StateOf(XmlReader* block) {
  quarto::ReaderBlock b;
  std::memcpy(&b, block, sizeof b);
  return b.state;
}

// n readers over the same bytes, for reading in step.
void SetUpInStep(Member* members, XmlReader* blocks, int n, const uint8_t* data, size_t size) {
  for (int i = 0; i < n; ++i) {
    members[i] = Member{{nullptr, &Read, nullptr, nullptr, &Size, nullptr, nullptr}, data, size, 0};
    SetUp(&blocks[i], &members[i]);
  }
}

// Each of n readers reads its next tag; all must give what the first
// gives. Its status.
int16_t ReadNextInStep(XmlReader* blocks, TagRecord* tags, int n) {
  const int16_t status = UTXMLReadNextTag(&blocks[0], &tags[0], nullptr);
  for (int i = 1; i < n; ++i) {
    Require(UTXMLReadNextTag(&blocks[i], &tags[i], nullptr) == status);
    Require(status != kXmlOk || (tags[i].tagId == tags[0].tagId && tags[i].tagFlags == tags[0].tagFlags &&
                                 tags[i].reserved0 == tags[0].reserved0));
  }
  return status;
}

// Where a skip left a reader: status, offset, depth and the open elements.
bool SameSkip(int16_t rx, const quarto::ReaderState& x, int16_t ry, const quarto::ReaderState& y) {
  if (rx != ry || x.pos != y.pos || x.depth != y.depth || x.rootClosed != y.rootClosed) return false;
  for (uint32_t i = 0; i < x.depth; ++i) {
    if (x.levels[i].tagOffset != y.levels[i].tagOffset || x.levels[i].nameLength != y.levels[i].nameLength ||
        x.levels[i].bindingTop != y.levels[i].bindingTop) {
      return false;
    }
  }
  return true;
}

// Readers in step: one skips with the checking skip (its AVX2 form where
// the processor has it), one with its token-by-token form, one with its
// SSE2 form where that is built, one with the stepwise skip. The steering
// byte picks the start tags after which a skip comes, the root among them,
// and whether it skips that element or its parent.
void CompareSkips(const uint8_t* data, size_t size, uint8_t steer) {
  int16_t (*const skips[])(quarto::ReaderState&, uint32_t, bool*) = {
      &quarto::SkipStepwise, &quarto::SkipChecked, &quarto::SkipCheckedByToken,
#ifdef QUARTO_SSE2
      &quarto::SkipCheckedInBlocks,
#endif
  };
  constexpr int kReaders = int(sizeof skips / sizeof skips[0]);
  Member members[kReaders];
  XmlReader blocks[kReaders];
  SetUpInStep(members, blocks, kReaders, data, size);
  for (int calls = 0; calls < 3000; ++calls) {
    TagRecord tags[kReaders] = {};
    const int16_t status = ReadNextInStep(blocks, tags, kReaders);
    if (status == kXmlContent) continue;
    if (status != kXmlOk) break;
    if ((tags[0].tagFlags & kTagFlagEnd) || (tags[0].reserved0 + steer) % 3 != 0) continue;
    // The element just started, or (as a reader that looked at one child
    // and passes the rest) its parent.
    const bool parent = tags[0].reserved3 > 1 && ((tags[0].reserved0 + steer) & 8) != 0;
    const uint32_t depth = tags[0].reserved3 - (parent ? 1 : 0);
    int16_t results[kReaders];
    bool changed[kReaders];
    for (int i = 0; i < kReaders; ++i) {
      quarto::ReaderState& s = *StateOf(&blocks[i]);
      changed[i] = s.lastDepth != depth;
      results[i] = skips[i](s, depth, &changed[i]);
    }
    for (int i = 1; i < kReaders; ++i) {
      Require(SameSkip(results[i], *StateOf(&blocks[i]), results[0], *StateOf(&blocks[0])));
    }
    if (results[0] != kXmlOk) break;
    for (int i = 0; i < kReaders; ++i) {
      Require(changed[i] == changed[0]);
      quarto::ReaderState& s = *StateOf(&blocks[i]);
      s.lastDepth = depth;
      if (changed[i]) s.attributesStale = true;
    }
  }
  for (XmlReader& block : blocks) UTXMLDeInit(&block);
}

// Readers in step: one passes over elements with the construct-by-
// construct scan, one with the block form where the processor runs it.
// The steering byte picks the start tags passed over, the root among them.
void ComparePasses(const uint8_t* data, size_t size, uint8_t steer) {
  std::vector<quarto::NestingScan> scans = {&quarto::ScanNestingByConstruct};
#ifdef QUARTO_AVX2
  if (quarto::HasAvx2()) scans.push_back(&quarto::ScanNestingWithAvx2);
#endif
  if (scans.size() < 2) return;
  constexpr int kReaders = 2;
  Member members[kReaders];
  XmlReader blocks[kReaders];
  SetUpInStep(members, blocks, kReaders, data, size);
  for (int calls = 0; calls < 3000; ++calls) {
    TagRecord tags[kReaders] = {};
    const int16_t status = ReadNextInStep(blocks, tags, kReaders);
    if (status == kXmlContent) continue;
    if (status != kXmlOk) break;
    if ((tags[0].tagFlags & kTagFlagEnd) || (tags[0].reserved0 + steer) % 2 != 0) continue;
    int16_t results[kReaders];
    for (int i = 0; i < kReaders; ++i) {
      results[i] = quarto::PassOverWith(*StateOf(&blocks[i]), tags[i].reserved3, scans[size_t(i)]);
    }
    const quarto::ReaderState& x = *StateOf(&blocks[0]);
    const quarto::ReaderState& y = *StateOf(&blocks[1]);
    Require(results[1] == results[0]);
    if (results[0] != kXmlOk) break;
    Require(SameSkip(results[1], y, results[0], x) && x.inContent == y.inContent && x.pendingEnd == y.pendingEnd);
    // What UTXMLPassTag does after the pass.
    for (int i = 0; i < kReaders; ++i) {
      quarto::ReaderState& s = *StateOf(&blocks[i]);
      if (s.lastDepth != tags[i].reserved3) s.attributesStale = true;
      s.lastDepth = tags[i].reserved3;
    }
  }
  for (XmlReader& block : blocks) UTXMLDeInit(&block);
}

// Readers in step: one takes start tags by their kept shapes, the other
// forgets every shape before each call, so that all its start tags go
// through the plain scan the shapes stand in for. Statuses, tag records and
// the attributes looked up after each start tag must agree.
void CompareShapes(const uint8_t* data, size_t size) {
  constexpr int kReaders = 2;
  Member members[kReaders];
  XmlReader blocks[kReaders];
  SetUpInStep(members, blocks, kReaders, data, size);
  quarto::ReaderState& plain = *StateOf(&blocks[1]);
  for (int calls = 0; calls < 3000; ++calls) {
    // Generation 0 is an empty shape; clearing only the kept ones costs a
    // fraction of clearing the whole table at every call.
    for (auto& set : plain.shapes) {
      for (quarto::TagShape& shape : set) {
        if (shape.generation != 0) shape.generation = 0;
      }
    }
    TagRecord tags[kReaders] = {};
    const int16_t status = ReadNextInStep(blocks, tags, kReaders);
    if (status == kXmlContent) continue;
    if (status != kXmlOk) break;
    if (tags[0].tagFlags & kTagFlagEnd) continue;
    for (uint32_t number : {100u, 300u, 700u}) {
      for (const char* name : {"a", "s", "ct", "f", "workspace-name"}) {
        const uint16_t* values[kReaders];
        uint32_t lengths[kReaders];
        int16_t found[kReaders];
        for (int i = 0; i < kReaders; ++i) found[i] = UTXMLGetAttribute(&blocks[i], number, name, &values[i], &lengths[i]);
        Require(found[1] == found[0]);
        if (found[0] != kXmlOk) continue;
        Require(lengths[1] == lengths[0] && std::memcmp(values[1], values[0], lengths[0] * sizeof(uint16_t)) == 0);
      }
    }
  }
  for (XmlReader& block : blocks) UTXMLDeInit(&block);
}

// Makes the reader answer its next lookups from the attribute list made
// anew, the list every faster form stands in for (and, with no start tag
// read, from nothing): after every call that moves it.
void ListAnew(XmlReader* block) {
  quarto::ReaderState& s = *StateOf(block);
  s.attributesStale = s.lastDepth != 0;
  s.lastShape = nullptr;
}

// One lookup by both readers in step, the second listing anew since it
// last moved: the same status and, when found, the same units.
void LookUpInStep(XmlReader* blocks, uint32_t number, const char* name) {
  const uint16_t* values[2];
  uint32_t lengths[2];
  int16_t results[2];
  for (int i = 0; i < 2; ++i) {
    results[i] = UTXMLGetAttribute(&blocks[i], number, name, &values[i], &lengths[i]);
    Require(Known(results[i]));
  }
  Require(results[0] == results[1]);
  if (results[0] == kXmlOk) {
    Require(lengths[0] == lengths[1] && lengths[0] >= 1 && values[0][lengths[0] - 1] == 0);
    Require(std::memcmp(values[0], values[1], lengths[0] * sizeof(uint16_t)) == 0);
  }
}

// Readers in step, one answering lookups as any caller meets them, one
// from the attribute list. After each tag: lookups of the vocabulary's
// names and of others alike, some through one buffer rewritten between
// them (a name at the same address need not be the same name), in every
// namespace and one no map has; between them, as the steering byte says,
// skips, passes, and positions taken and restored.
void CompareLookups(const uint8_t* data, size_t size, uint8_t steer) {
  constexpr int kReaders = 2;
  Member members[kReaders];
  XmlReader blocks[kReaders];
  SetUpInStep(members, blocks, kReaders, data, size);
  static const char* const kNames[] = {"a", "s", "ct", "c", "cell-date", "ID", "IDREF", "n", "v", "",
                                       "workspace-name", "aa", "ab", "col-span"};
  static const uint32_t kNumbers[] = {100u, 300u, 700u, 5u};
  constexpr int kNameCount = int(sizeof kNames / sizeof kNames[0]);
  char rewritten[16] = {};
  XmlPosition positions[kReaders][8];
  int taken = 0;
  for (int calls = 0; calls < 3000; ++calls) {
    TagRecord tags[kReaders] = {};
    const int16_t status = ReadNextInStep(blocks, tags, kReaders);
    if (status == kXmlContent) continue;
    if (status != kXmlOk) break;
    ListAnew(&blocks[1]);
    const uint32_t turn = tags[0].reserved0 + steer + uint32_t(calls);
    for (int k = 0; k < 6; ++k) {
      const char* name = kNames[(turn + uint32_t(k) * 5) % kNameCount];
      const uint32_t number = kNumbers[((turn >> 2) + uint32_t(k)) % 4];
      LookUpInStep(blocks, number, name);
      std::strcpy(rewritten, kNames[(turn + uint32_t(k) * 3) % kNameCount]);
      LookUpInStep(blocks, number, rewritten);
    }
    if ((steer & 0x20) && !(tags[0].tagFlags & kTagFlagEnd) && turn % 5 == 0) {
      int16_t results[kReaders];
      for (int i = 0; i < kReaders; ++i) {
        const TagRecord& t = tags[i];
        results[i] = (turn & 8) ? UTXMLSkipTag(&blocks[i], t.reserved0, t.tagId, t.tagFlags, t.reserved3)
                                : UTXMLPassTag(&blocks[i], t.reserved0, t.tagFlags, t.reserved3);
      }
      Require(results[0] == results[1]);
      if (results[0] != kXmlOk) break;
      ListAnew(&blocks[1]);
      for (const char* name : {"a", "s", "ct"}) LookUpInStep(blocks, 300u, name);
    }
    if ((steer & 0x10) && taken < 8 && turn % 7 == 0) {
      for (int i = 0; i < kReaders; ++i) Require(UTXMLGetStateInfo(&blocks[i], &positions[i][taken]) == kXmlOk);
      ++taken;
    }
    if ((steer & 0x08) && turn % 11 == 0) {
      // One beyond the positions taken: the start.
      const int j = int(turn % uint32_t(taken + 1));
      static const XmlPosition kStart{};
      for (int i = 0; i < kReaders; ++i) {
        Require(UTXMLRestoreStateInfo(&blocks[i], j == taken ? &kStart : &positions[i][j]) == kXmlOk);
      }
      ListAnew(&blocks[1]);
      for (const char* name : {"a", "s", "ct"}) LookUpInStep(blocks, 300u, name);
    }
  }
  for (XmlReader& block : blocks) UTXMLDeInit(&block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t steer = data[0];
  Member member{{nullptr, &Read, nullptr, nullptr, (steer & 0x80) ? &Size : nullptr, nullptr, nullptr},
                data + 1, size - 1, 0};
  CompareSkips(data + 1, size - 1, steer);
  ComparePasses(data + 1, size - 1, steer);
  CompareShapes(data + 1, size - 1);
  CompareLookups(data + 1, size - 1, steer);
  XmlReader block;
  SetUp(&block, &member);

  std::vector<XmlPosition> positions;
  std::vector<std::array<uint32_t, 4>> nextCall;  // what followed each position
  int recordFor = -1;                             // position whose next call comes now
  int expectFor = -1;                             // position just restored
  bool rewound = false;
  int recoveries = 0;
  int16_t failure = kXmlOk;
  uint32_t capacity = 2 + (steer & 7);
  uint16_t buffer[16];
  // Restores can keep a run going for ever: a bound on the calls keeps
  // each run short enough to fuzz at speed.
  for (int calls = 0; calls < 3000; ++calls) {
    TagRecord tag{};
    int16_t status = UTXMLReadNextTag(&block, &tag, nullptr);
    Require(Known(status));
    if (failure != kXmlOk) Require(status == failure);
    std::array<uint32_t, 4> call = {uint32_t(uint16_t(status)), status == kXmlOk ? tag.tagId : 0,
                                    status == kXmlOk ? tag.tagFlags : 0, status == kXmlOk ? tag.reserved0 : 0};
    if (recordFor >= 0) nextCall[size_t(recordFor)] = call;
    if (expectFor >= 0 && nextCall[size_t(expectFor)][0] != kUnknown) Require(nextCall[size_t(expectFor)] == call);
    recordFor = expectFor = -1;
    if (status == kXmlContent) {
      uint32_t count;
      for (int piece = 0; piece < 4; ++piece) {
        int16_t s = UTXMLReadContent(&block, 1, buffer, capacity, &count);
        Require(Known(s) && count <= capacity);
        if (s != kXmlOk || count == 0) break;
      }
      continue;
    }
    if (status != kXmlOk) {
      if (status == kXmlEndOfInput && !positions.empty() && !rewound && (steer & 0x40)) {
        // Go back somewhere and read on once more.
        expectFor = int((steer + calls) % positions.size());
        Require(UTXMLRestoreStateInfo(&block, &positions[size_t(expectFor)]) == kXmlOk);
        rewound = true;
        continue;
      }
      if (status != kXmlEndOfInput) failure = status;
      if (FaultOfTheDocument(failure) && !positions.empty() && recoveries < 3 && (steer & 0x04)) {
        // Look ahead, meet the fault, go back and read on from there.
        int j = int((steer + calls) % positions.size());
        Require(UTXMLRestoreStateInfo(&block, &positions[size_t(j)]) == kXmlOk);
        failure = kXmlOk;
        expectFor = j;
        ++recoveries;
        continue;
      }
      break;
    }
    const uint16_t* value;
    uint32_t length;
    // One namespace per name and tag, in turn.
    static const uint32_t kNamespaces[] = {100u, 300u, 700u};
    int turn = calls;
    for (const char* name : {"a", "s", "ct", "workspace-name"}) {
      int16_t s = UTXMLGetAttribute(&block, kNamespaces[turn++ % 3], name, &value, &length);
      Require(Known(s));
      if (s == kXmlOk) Require(length >= 1 && value[length - 1] == 0);
    }
    if ((steer & 0x20) && !(tag.tagFlags & kTagFlagEnd) && (tag.tagId == 2 || tag.tagId == 3)) {
      int16_t skipped = tag.tagId == 2 ? UTXMLSkipTag(&block, tag.reserved0, tag.tagId, tag.tagFlags, tag.reserved3)
                                       : UTXMLPassTag(&block, tag.reserved0, tag.tagFlags, tag.reserved3);
      Require(Known(skipped));
      if (skipped != kXmlOk) failure = skipped;
    }
    if ((steer & 0x10) && positions.size() < 64) {
      XmlPosition p;
      if (UTXMLGetStateInfo(&block, &p) == kXmlOk) {
        positions.push_back(p);
        nextCall.push_back({kUnknown, 0, 0, 0});
        recordFor = int(positions.size() - 1);
      }
    }
    if ((steer & 0x08) && positions.size() > 1 && calls % 5 == 4) {
      int j = int(size_t(calls) % positions.size());
      int16_t restored = UTXMLRestoreStateInfo(&block, &positions[size_t(j)]);
      Require(Known(restored));
      // Only a fault of the document gives way to a restore.
      if (failure != kXmlOk && !FaultOfTheDocument(failure)) Require(restored == failure);
      if (restored == kXmlOk) {
        expectFor = j;
        failure = kXmlOk;
      }
      recordFor = -1;  // what comes next follows the restore, not the position just taken
    }
  }
  // A block of garbage is refused.
  XmlPosition garbage;
  std::memset(garbage.bytes, steer | 1, sizeof garbage.bytes);
  int16_t restored = UTXMLRestoreStateInfo(&block, &garbage);
  Require(Known(restored) && restored != kXmlOk);
  UTXMLDeInit(&block);
  return 0;
}
