#ifndef NUMCONV_HOST_PACKAGE_OBJECT_H
#define NUMCONV_HOST_PACKAGE_OBJECT_H

// What the host's packages share in the HostFile objects they hand out.
// Each package keeps its objects in a struct of its own that starts with
// the HostFile and has a `kind`; its access struct `A` provides Close,
// Read, Seek, Tell, Size and Request, and OpenPackage(slot) and
// OpenMember(slot, request) for the two requests. The helpers below are
// the glue that is the same in every package.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "numfilter/numfilter.h"

namespace numconv {

enum class PackageObjectKind : uint8_t { kDocument, kPackage, kMember };

// Why request 40 failed, one cause each, for the message a host shows.
enum class MemberProblem : uint8_t {
  kNone,
  kMissing,      // no such member
  kEncrypted,    // the member is encrypted
  kCompression,  // compressed by a method that cannot be read
  kTooLarge,     // larger than the limit (size holds its size)
  kNotRegular,   // a folder's entry that is no regular file
  kDenied,       // the system refused to open it (detail: its message)
  kOther,        // anything else (detail: what was said)
};

struct MemberFailure {
  MemberProblem problem = MemberProblem::kNone;
  std::string detail;
  uint64_t size = 0;
};

// Points `file`'s operation table at A's operations.
template <class A>
void BindOperations(HostFile* file) {
  file->close = &A::Close;
  file->read = &A::Read;
  file->seek = &A::Seek;
  file->tell = &A::Tell;
  file->size = &A::Size;
  file->reserved = nullptr;
  file->request = &A::Request;
}

// Answers request 42 from `names`: the length always, the names when
// they fit.
inline int32_t WriteMemberList(const std::vector<std::string>& names, MemberListRequest* request) {
  uint64_t total = 0;
  for (const std::string& name : names) total += name.size() + 1;
  if (total > UINT32_MAX) return 1;
  request->length = static_cast<uint32_t>(total);
  if (total > request->capacity || request->buffer == nullptr) return 0;
  char* at = request->buffer;
  for (const std::string& name : names) {
    std::memcpy(at, name.c_str(), name.size() + 1);
    at += name.size() + 1;
  }
  return 0;
}

// A's Request: 39 opens the package, 40 and 41 a member, 42 lists the
// members (for a package that has OpenMemberPath and ListMembers); any
// other code fails.
template <class A>
int32_t DispatchRequest(HostFile** slot, int32_t code, void* argument) {
  if (slot == nullptr) return 1;
  if (code == kRequestOpenPackage) return A::OpenPackage(slot);
  if (code == kRequestOpenMember) return A::OpenMember(slot, static_cast<const MemberRequest*>(argument));
  if constexpr (requires { A::ListMembers(static_cast<const MemberListRequest*>(nullptr), nullptr); }) {
    if (code == kRequestOpenMemberPath) {
      const auto* request = static_cast<const MemberPathRequest*>(argument);
      if (request == nullptr || request->name == nullptr) return 1;
      return A::OpenMemberPath(slot, request);
    }
    if (code == kRequestListMembers) {
      auto* request = static_cast<MemberListRequest*>(argument);
      if (request == nullptr) return 1;
      std::vector<std::string> names;
      if (A::ListMembers(request, &names) != 0) return 1;
      return WriteMemberList(names, request);
    }
  }
  return 1;
}

// The object in the slot of request 39 when it is a document object of
// A's; null otherwise.
template <class A>
typename A::Object* DocumentInSlot(HostFile** slot) {
  typename A::Object* document = A::From(*slot);
  if (document == nullptr || document->file.request != &A::Request || document->kind != PackageObjectKind::kDocument)
    return nullptr;
  return document;
}

// The package object a request 40 names when it is a package object of
// A's; null otherwise.
template <class A>
typename A::Object* PackageOfRequest(const MemberRequest* request) {
  if (request == nullptr || request->package == nullptr) return nullptr;
  typename A::Object* package = A::From(request->package);
  if (package->file.request != &A::Request || package->kind != PackageObjectKind::kPackage) return nullptr;
  return package;
}

// The package object a request 41 or 42 names when it is a package object
// of A's; null otherwise.
template <class A>
typename A::Object* PackageOfFile(HostFile* file) {
  if (file == nullptr) return nullptr;
  typename A::Object* package = A::From(file);
  if (package->file.request != &A::Request || package->kind != PackageObjectKind::kPackage) return nullptr;
  return package;
}

// The checks every Read makes first: `*got` is set to 0, and false is
// returned when the object is no member or the arguments are unusable.
inline bool ReadMayStart(PackageObjectKind kind, const void* buffer, uint32_t count, uint32_t* got) {
  if (got != nullptr) *got = 0;
  return kind == PackageObjectKind::kMember && got != nullptr && (buffer != nullptr || count == 0);
}

// Tell and Size of a member that knows its offset or size: `value` goes
// to `*out`; non-zero for an object that is no member and for a null `out`.
inline int32_t AnswerForMember(PackageObjectKind kind, uint32_t value, uint32_t* out) {
  if (kind != PackageObjectKind::kMember || out == nullptr) return 1;
  *out = value;
  return 0;
}

}  // namespace numconv

#endif
