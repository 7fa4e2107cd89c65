/*
 * Reaches a package's members through the host's request and read callbacks. ListMembers gives the
 * names, OpenHostMember opens one of them, and MemberSource wraps it so that a decoder can pull
 * bytes through ReadHostMember. CloseHostMember ends the use of a member.
 */
#include "iwa/package/package_members.h"

#include <cstring>

#include "iwa/status.h"

namespace {

constexpr uint32_t kReadPiece = 64 * 1024;
// A list larger than this is no Numbers package.
constexpr uint32_t kMaxListBytes = 16 * 1024 * 1024;

}  // namespace

bool HasSuffix(const std::string& name, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
}

int16_t ListMembers(HostFile* package, std::vector<std::string>& names) {
  MemberListRequest request = {package, nullptr, 0, 0};
  HostFile* slot = package;
  // The first request has no buffer and serves to learn the length; the second fills a buffer of
  // that size.
  if (package->request(&slot, kRequestListMembers, &request, 0) != 0) return kIwaNoPackage;
  if (request.length > kMaxListBytes) return kIwaTooLarge;
  std::vector<char> buffer(request.length);
  request.buffer = buffer.data();
  request.capacity = request.length;
  // A list that no longer fits the buffer is refused, which keeps the loop below inside it.
  if (package->request(&slot, kRequestListMembers, &request, 0) != 0 || request.length > request.capacity)
    return kIwaNoPackage;
  names.clear();
  size_t start = 0;
  for (size_t i = 0; i < request.length; ++i) {
    // Each name ends at a zero byte: "a\0b\0" gives "a" and "b". Bytes after the last zero are
    // dropped.
    if (buffer[i] != 0) continue;
    names.emplace_back(buffer.data() + start, i - start);
    start = i + 1;
  }
  return kIwaOk;
}

int16_t OpenHostMember(HostFile* package, const std::string& name, uint64_t limit, HostMember* member) {
  MemberPathRequest request = {package, name.c_str()};
  *member = HostMember{nullptr, 0, limit};
  if (package->request(&member->file, kRequestOpenMemberPath, &request, 0) != 0 || member->file == nullptr) {
    // Cleared on failure so that CloseHostMember has nothing to close.
    member->file = nullptr;
    return kIwaNoPackage;
  }
  return kIwaOk;
}

namespace {

// The host's reads may give fewer bytes than asked before the end; this
// asks again until `n` bytes are in or a read gives none.
int16_t ReadHostMember(void* context, uint8_t* to, size_t n, size_t* got) {
  auto* member = static_cast<HostMember*>(context);
  *got = 0;
  while (*got < n) {
    const uint32_t ask = static_cast<uint32_t>(n - *got < kReadPiece ? n - *got : kReadPiece);
    uint32_t piece = 0;
    if (member->file->read(member->file, to + *got, ask, &piece) != 0 || piece > ask) return kIwaNoPackage;
    // The end of the member is no error: the result is kIwaOk with *got below n.
    if (piece == 0) break;
    *got += piece;
    member->read += piece;
    // The count runs across calls, so the limit holds for the whole member; exactly limit bytes
    // still pass.
    if (member->read > member->limit) return kIwaTooLarge;
  }
  return kIwaOk;
}

}  // namespace

// The source keeps only the pointer, so the member must stay in place while it is read.
ByteSource MemberSource(HostMember* member) { return ByteSource{member, &ReadHostMember}; }

void CloseHostMember(HostMember* member) {
  if (member->file != nullptr) member->file->close(member->file);
  // Makes a second close do nothing.
  member->file = nullptr;
}
