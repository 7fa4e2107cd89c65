/*
 * Serves a package from a map of byte strings through the HostFile operations. One Object type
 * stands for the document, a package or a member, and its kind decides which operations it
 * answers. Requests lead from the document to a package object and from there to members, each new
 * object replacing the one in the caller's slot. Package and member objects are counted on the
 * owner until Close deletes them, and members read straight from the owner's map.
 */
#include "numconv/host/memory_package.h"

#include <cstring>

#include "numconv/host/package_object.h"
#include "numconv/host/worker_buffer.h"

namespace numconv {

// Objects point back to their MemoryPackage and, for members, to a string inside its map. Adding
// other members leaves that string where it is, since a std::map does not move its entries.
struct MemoryPackage::Object {
  HostFile file;  // first, so the HostFile's address is the object's
  PackageObjectKind kind;
  MemoryPackage* owner;
  const std::string* bytes;  // members only
  uint32_t offset;
  bool holdsLend;  // a member the lender's block is lent for
};

struct MemoryPackageAccess {
  typedef MemoryPackage::Object Object;

  // Valid only for a HostFile that NewObject made, as the cast relies on the file being the first
  // field.
  static Object* From(HostFile* file) { return reinterpret_cast<Object*>(file); }

  static void Close(HostFile* file) {
    Object* object = From(file);
    if (object == nullptr || object->kind == PackageObjectKind::kDocument) return;
    // The block goes back before the object is deleted, because holdsLend is the only record that
    // this member has it.
    if (object->holdsLend) object->owner->lender_->Return();
    --object->owner->openObjects_;
    delete object;
  }

  static int32_t Read(HostFile* file, void* buffer, uint32_t count, uint32_t* got) {
    Object* object = From(file);
    if (!ReadMayStart(object->kind, buffer, count, got)) return 1;
    // Cannot wrap: Seek refuses offsets past the end and Read moves by no more than what is left.
    uint64_t left = object->bytes->size() - object->offset;
    // With 10 bytes, offset 8 and a count of 4, this reads 2 and leaves the offset at 10. The next
    // read gets 0 bytes and still succeeds, which is how the end shows.
    uint32_t n = left < count ? static_cast<uint32_t>(left) : count;
    if (n > 0) std::memcpy(buffer, object->bytes->data() + object->offset, n);
    object->offset += n;
    *got = n;
    return 0;
  }

  // Any offset up to the end is allowed; beyond it fails and leaves the
  // offset where it was.
  static int32_t Seek(HostFile* file, uint32_t offset) {
    Object* object = From(file);
    if (object->kind != PackageObjectKind::kMember || offset > object->bytes->size()) return 1;
    object->offset = offset;
    return 0;
  }

  static int32_t Tell(HostFile* file, uint32_t* offset) {
    Object* object = From(file);
    return AnswerForMember(object->kind, object->offset, offset);
  }

  static int32_t Size(HostFile* file, uint32_t* size) {
    Object* object = From(file);
    if (object->kind != PackageObjectKind::kMember || size == nullptr) return 1;
    *size = static_cast<uint32_t>(object->bytes->size());
    return 0;
  }

  static Object* NewObject(MemoryPackage* owner, PackageObjectKind kind, const std::string* bytes) {
    Object* object = new Object{};
    BindOperations<MemoryPackageAccess>(&object->file);
    object->kind = kind;
    object->owner = owner;
    object->bytes = bytes;
    object->offset = 0;
    object->holdsLend = false;
    // The document belongs to the MemoryPackage and is not closed by a caller, so counting it
    // would keep openObjects from returning to zero.
    if (kind != PackageObjectKind::kDocument) ++owner->openObjects_;
    return object;
  }

  // 39 on the document: the slot receives a new package object.
  static int32_t OpenPackage(HostFile** slot) {
    // The document object leaves the slot but is not lost, since its owner keeps it in document_.
    Object* document = DocumentInSlot<MemoryPackageAccess>(slot);
    if (document == nullptr) return 1;
    MemoryPackage* owner = document->owner;
    if (owner->fail39_) return 1;
    *slot = &NewObject(owner, PackageObjectKind::kPackage, nullptr)->file;
    return 0;
  }

  // 40 with a MemberRequest naming a package object of ours: the slot
  // receives the member, or stays as it was when there is no such member.
  static int32_t OpenMember(HostFile** slot, const MemberRequest* request) {
    Object* package = PackageOfRequest<MemoryPackageAccess>(request);
    if (package == nullptr) return 1;
    MemoryPackage* owner = package->owner;
    if (owner->fail40_) return 1;
    return OpenNamed(slot, owner, request->name);
  }

  // 41: any name length; the failure switch of 40 covers it too.
  static int32_t OpenMemberPath(HostFile** slot, const MemberPathRequest* request) {
    Object* package = PackageOfFile<MemoryPackageAccess>(request->package);
    if (package == nullptr || package->owner->fail40_) return 1;
    return OpenNamed(slot, package->owner, request->name);
  }

  // Names are appended in the map's sorted order, and the failure switches have no effect here.
  static int32_t ListMembers(const MemberListRequest* request, std::vector<std::string>* names) {
    Object* package = PackageOfFile<MemoryPackageAccess>(request->package);
    if (package == nullptr) return 1;
    for (const auto& member : package->owner->members_) names->push_back(member.first);
    return 0;
  }

  // Shared by both ways of opening a member. The slot and the list of opened names change only
  // once the name is found.
  static int32_t OpenNamed(HostFile** slot, MemoryPackage* owner, const char* name) {
    auto it = owner->members_.find(name);
    if (it == owner->members_.end()) return 1;
    *slot = &NewObject(owner, PackageObjectKind::kMember, &it->second)->file;
    owner->openedMembers_.push_back(it->first);
    return 0;
  }

  // 43: one lend per open member, when a lender is set.
  static int32_t LendBuffer(MemberBufferRequest* request) {
    // Comparing the request pointer shows that the object is one of these before From casts it;
    // another host's file would have a different layout.
    if (request == nullptr || request->member == nullptr || request->member->request != &Request) return 1;
    Object* member = From(request->member);
    if (member->kind != PackageObjectKind::kMember || member->holdsLend || member->owner->lender_ == nullptr) return 1;
    void* block = member->owner->lender_->Lend(request->size);
    if (block == nullptr) return 1;
    request->buffer = block;
    // Set only after the lend succeeded, so a refused member may ask again and Close returns
    // nothing it did not get.
    member->holdsLend = true;
    return 0;
  }

  static int32_t Request(HostFile** slot, int32_t code, void* argument, int32_t) {
    // Request 43 names its member in the argument and does not use the slot, so it is answered
    // before the general dispatch.
    if (code == kRequestLendBuffer) return LendBuffer(static_cast<MemberBufferRequest*>(argument));
    return DispatchRequest<MemoryPackageAccess>(slot, code, argument);
  }
};

// document_ is initialized before openObjects_, as it is declared first. NewObject must therefore
// leave the counter alone for a document.
MemoryPackage::MemoryPackage()
    : document_(MemoryPackageAccess::NewObject(this, PackageObjectKind::kDocument, nullptr)) {}

MemoryPackage::MemoryPackage(std::map<std::string, std::string> members) : MemoryPackage() {
  members_ = std::move(members);
}

// Deleted directly, because Close ignores the document.
MemoryPackage::~MemoryPackage() { delete document_; }

void MemoryPackage::AddMember(const std::string& name, std::string bytes) { members_[name] = std::move(bytes); }

HostFile* MemoryPackage::document() { return &document_->file; }

// Codes other than these two are ignored. The switch for 40 also stops opening by path.
void MemoryPackage::SetRequestFails(int32_t code, bool fail) {
  if (code == kRequestOpenPackage) fail39_ = fail;
  if (code == kRequestOpenMember) fail40_ = fail;
}

}  // namespace numconv
