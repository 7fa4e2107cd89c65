#ifndef TESTS_PLATFORM_QUARTO_READER_HARNESS_H
#define TESTS_PLATFORM_QUARTO_READER_HARNESS_H

// What the reader's tests share: a member HostFile over bytes in memory,
// a reader that owns its block, and a compact rendering of what the reader
// reports.

#include <cstring>
#include <string>
#include <vector>

#include "platform/quarto/quarto.h"

namespace quarto_test {

// A member file over a string. Knobs make the file misbehave.
struct MemoryMember {
  HostFile ops;  // first, as hosts lay it out
  std::string bytes;
  size_t offset = 0;
  bool sizeKnown = true;
  uint64_t reportedSize = UINT64_MAX;  // what size() says, when not the truth
  uint32_t chunk = UINT32_MAX;         // most bytes one read delivers
  int failingRead = -1;                // the read (counted from 0) that fails
  bool overDeliver = false;            // claims more bytes than were asked for
  int reads = 0;
  // Request 43, once ops.request is set to Request: answered from `lent`
  // when `lends`, refused otherwise; the size asked is kept.
  bool lends = false;
  std::vector<unsigned char> lent;
  int lendRequests = 0;
  uint32_t lendSize = 0;

  explicit MemoryMember(std::string text) : bytes(std::move(text)) {
    ops = HostFile{&Close, &Read, &Seek, &Tell, &Size, nullptr, nullptr};
  }
  static MemoryMember* Of(HostFile* f) { return reinterpret_cast<MemoryMember*>(f); }
  static void Close(HostFile*) {}
  static int32_t Read(HostFile* f, void* buffer, uint32_t count, uint32_t* got) {
    MemoryMember* m = Of(f);
    if (m->reads++ == m->failingRead) return 1;
    size_t n = m->bytes.size() - m->offset;
    if (n > count) n = count;
    if (n > m->chunk) n = m->chunk;
    std::memcpy(buffer, m->bytes.data() + m->offset, n);
    m->offset += n;
    *got = m->overDeliver ? count + 1 : uint32_t(n);
    return 0;
  }
  static int32_t Seek(HostFile* f, uint32_t offset) {
    Of(f)->offset = offset;
    return 0;
  }
  static int32_t Tell(HostFile* f, uint32_t* offset) {
    *offset = uint32_t(Of(f)->offset);
    return 0;
  }
  static int32_t Request(HostFile** slot, int32_t code, void* argument, int32_t) {
    auto* request = static_cast<MemberBufferRequest*>(argument);
    MemoryMember* m = Of(*slot);
    if (code != kRequestLendBuffer || request->member != *slot) return 1;
    ++m->lendRequests;
    m->lendSize = request->size;
    if (!m->lends) return 1;
    m->lent.assign(request->size, 0xAA);
    request->buffer = m->lent.data();
    return 0;
  }
  static int32_t Size(HostFile* f, uint32_t* size) {
    MemoryMember* m = Of(f);
    if (!m->sizeKnown) return 1;
    *size = uint32_t(m->reportedSize != UINT64_MAX ? m->reportedSize : m->bytes.size());
    return 0;
  }
};

// The test vocabulary: elements a to h and root in "urn:t" (number 7, TagIds
// 1 to 9) and a, b in "urn:u" (number 8, TagIds 21, 22).
inline const TagMapEntry kMapT[] = {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"},
                                    {6, "f"}, {7, "g"}, {8, "h"}, {9, "root"}};
inline const TagMapEntry kMapU[] = {{21, "a"}, {22, "b"}};
constexpr uint32_t kNsT = 7;
constexpr uint32_t kNsU = 8;

inline std::string TagName(uint32_t tagId) {
  for (const TagMapEntry& e : kMapT) {
    if (e.tagId == tagId) return e.name;
  }
  std::string name = "u:";  // built by appending: GCC 12 warns falsely on "u:" + ...
  for (const TagMapEntry& e : kMapU) {
    if (e.tagId == tagId) return name.append(e.name);
  }
  if (tagId == kTagIdUnknown) return "?";
  name = "#";
  return name.append(std::to_string(tagId));
}

inline std::string StatusName(int16_t status) {
  switch (status) {
    case kXmlOk: return "ok";
    case kXmlAttributeAbsent: return "absent";
    case kXmlContent: return "content";
    case kXmlEndOfInput: return "end";
    case kXmlErrorSyntax: return "syntax";
    case kXmlErrorEncoding: return "encoding";
    case kXmlErrorTruncated: return "truncated";
    case kXmlErrorMismatch: return "mismatch";
    case kXmlErrorNamespace: return "namespace";
    case kXmlErrorPosition: return "position";
    case kXmlErrorMemory: return "memory";
    case kXmlErrorRead: return "read";
    case kXmlErrorState: return "state";
    case kXmlErrorLimit: return "limit";
    default: return "status" + std::to_string(status);
  }
}

inline std::string Utf8(const std::u16string& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// A reader over a member, with the test vocabulary registered unless told
// otherwise. The block is released at the end of the scope.
class Reader {
 public:
  explicit Reader(std::string xml, bool registerMaps = true) : member_(std::move(xml)) {
    initStatus_ = UTXMLInit(&block_, &member_.ops);
    if (registerMaps) {
      UTXMLAddTagMap(&block_, "urn:t", kNsT, kNsT, kMapT, 9);
      UTXMLAddTagMap(&block_, "urn:u", kNsU, kNsU, kMapU, 2);
    }
  }
  ~Reader() { UTXMLDeInit(&block_); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  XmlReader* operator->() { return &block_; }
  XmlReader* get() { return &block_; }
  int16_t initStatus() const { return initStatus_; }

  // The value of an attribute of the last start tag as UTF-8, or "-" when
  // absent, or the status's name for anything else.
  std::string Attribute(uint32_t ns, const char* name) {
    const uint16_t* value = nullptr;
    uint32_t length = 0;
    int16_t status = UTXMLGetAttribute(&block_, ns, name, &value, &length);
    if (status == kXmlAttributeAbsent) return "-";
    if (status != kXmlOk) return StatusName(status);
    if (length == 0 || value[length - 1] != 0) return "unterminated";
    return Utf8(std::u16string(reinterpret_cast<const char16_t*>(value), length - 1));
  }

  // All the character content announced last, read in pieces of `capacity`.
  std::u16string Content(uint32_t capacity = 256, int16_t* status = nullptr) {
    std::u16string text;
    std::vector<uint16_t> buffer(capacity);
    for (;;) {
      uint32_t count = 0;
      int16_t s = UTXMLReadContent(&block_, 1, buffer.data(), capacity, &count);
      if (s != kXmlOk || count == 0) {
        if (status != nullptr) *status = s;
        return text;
      }
      text.append(reinterpret_cast<const char16_t*>(buffer.data()), count);
    }
  }

  // Everything the reader reports up to the first status that is neither 0
  // nor 101: "<a" for a start tag, "</a" for an end tag, the content in
  // double quotes, then the final status's name.
  std::string Trace(uint32_t capacity = 256) {
    std::string out;
    for (;;) {
      TagRecord tag{};
      int16_t status = UTXMLReadNextTag(&block_, &tag, nullptr);
      if (status == kXmlOk) {
        out += (tag.tagFlags & kTagFlagEnd) ? "</" : "<";
        out += TagName(tag.tagId) + " ";
      } else if (status == kXmlContent) {
        int16_t contentStatus = kXmlOk;
        out += '"';
        out += Utf8(Content(capacity, &contentStatus));
        out += "\" ";
        if (contentStatus != kXmlOk) return out + StatusName(contentStatus);
      } else {
        return out + StatusName(status);
      }
    }
  }

  MemoryMember& member() { return member_; }

 private:
  MemoryMember member_;
  XmlReader block_{};
  int16_t initStatus_;
};

}  // namespace quarto_test

#endif
