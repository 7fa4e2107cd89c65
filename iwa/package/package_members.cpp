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
  if (package->request(&slot, kRequestListMembers, &request, 0) != 0) return kIwaNoPackage;
  if (request.length > kMaxListBytes) return kIwaTooLarge;
  std::vector<char> buffer(request.length);
  request.buffer = buffer.data();
  request.capacity = request.length;
  if (package->request(&slot, kRequestListMembers, &request, 0) != 0 || request.length > request.capacity)
    return kIwaNoPackage;
  names.clear();
  size_t start = 0;
  for (size_t i = 0; i < request.length; ++i) {
    if (buffer[i] != 0) continue;
    names.emplace_back(buffer.data() + start, i - start);
    start = i + 1;
  }
  return kIwaOk;
}

int16_t ReadMember(HostFile* package, const std::string& name, uint64_t limit, ByteBuffer& bytes) {
  MemberPathRequest request = {package, name.c_str()};
  HostFile* member = nullptr;
  if (package->request(&member, kRequestOpenMemberPath, &request, 0) != 0 || member == nullptr) return kIwaNoPackage;
  bytes.clear();
  uint32_t size = 0;
  if (member->size(member, &size) == 0 && size <= limit) bytes.reserve(size);
  int16_t status = kIwaOk;
  for (;;) {
    const size_t at = bytes.size();
    if (at > limit) {
      status = kIwaTooLarge;
      break;
    }
    bytes.resize(at + kReadPiece);
    uint32_t got = 0;
    if (member->read(member, bytes.data() + at, kReadPiece, &got) != 0 || got > kReadPiece) {
      status = kIwaNoPackage;
      bytes.resize(at);
      break;
    }
    bytes.resize(at + got);
    if (got == 0) break;
  }
  member->close(member);
  return status;
}
