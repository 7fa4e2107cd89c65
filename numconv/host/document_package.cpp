/*
 * Presents a package to the filter as HostFile objects, whether it is a folder, a zip, or an
 * Index.zip nested in either. Each package or member object wraps an inner one from BundlePackage
 * or ZipPackage; requests open the package first and its members after, and reads inflate .gz
 * members on the way. The filter sees only status codes, so reasons for failure are stored in the
 * DocumentPackage, from which OpenFailure later picks a message. Wrappers stay in objects_ until
 * the DocumentPackage is destroyed, so a closed one is still valid memory.
 */
#include "numconv/host/document_package.h"

#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>

#include "numconv/host/bundle_package.h"
#include "numconv/host/package_object.h"
#include "numconv/host/worker_buffer.h"
#include "numconv/host/zip_package.h"

namespace numconv {

namespace {

enum : uint32_t {
  kInflateInput = 64 * 1024,
  kHeadBytes = 4096,  // enough to reach the root element past a long prologue
};

// The argument of request 40 with room for a longer name.
struct NamedMemberRequest {
  HostFile* package;
  char name[256];
};
// OpenInner passes this struct where a MemberRequest is expected, which works only while the name
// starts at the same offset in both.
static_assert(offsetof(NamedMemberRequest, name) == offsetof(MemberRequest, name));

}  // namespace

// One type serves the document, the package and its members, told apart by `kind`. The document
// has no inner object, and the inflate fields are used by gzip members alone.
struct DocumentPackage::Object {
  HostFile file;  // first, so the HostFile's address is the object's
  PackageObjectKind kind = PackageObjectKind::kDocument;
  DocumentPackage* owner = nullptr;
  HostFile* inner = nullptr;  // the package's or member's own object
  bool closed = false;
  bool holdsLend = false;  // a member the WorkerBuffer's block is lent for
  // A gzip-compressed member: the inflate state over the inner member.
  bool gzip = false;
  bool zReady = false;
  bool zEnded = false;
  z_stream z{};
  // Allocated by the first StartInflate, kept when a backward seek restarts the inflation, and
  // freed by Close.
  std::unique_ptr<unsigned char[]> input;
  uint32_t offset = 0;  // of the bytes handed out
};

struct DocumentPackageAccess {
  typedef DocumentPackage::Object Object;

  // A null file stays null, which Close and Guarded test for.
  static Object* From(HostFile* file) { return reinterpret_cast<Object*>(file); }

  // Objects are held by pointer, so the one returned stays put when the vector grows. If memory
  // runs out here, `inner` has not been closed and is still the caller's to close.
  static Object* NewObject(DocumentPackage* owner, PackageObjectKind kind, HostFile* inner) {
    auto object = std::make_unique<Object>();
    BindOperations<DocumentPackageAccess>(&object->file);
    object->kind = kind;
    object->owner = owner;
    object->inner = inner;
    owner->objects_.push_back(std::move(object));
    return owner->objects_.back().get();
  }

  // Closing releases the inner object once; the wrapper itself stays with
  // the DocumentPackage, so a second close is harmless.
  static void Close(HostFile* file) {
    Object* object = From(file);
    if (object == nullptr || object->kind == PackageObjectKind::kDocument || object->closed) return;
    object->closed = true;
    if (object->holdsLend) object->owner->lender_->Return();
    object->holdsLend = false;
    // zReady is set only after inflateInit2 succeeded and is cleared with each inflateEnd, so the
    // state is ended exactly once.
    if (object->zReady) inflateEnd(&object->z);
    object->zReady = false;
    object->input.reset();
    if (object->inner != nullptr) object->inner->close(object->inner);
  }

  static void NoteHead(Object* member, const void* bytes, uint32_t count) {
    std::string& head = member->owner->head_;
    // Stops at kHeadBytes: with 4000 bytes held and 500 arriving, 96 are taken.
    if (head.size() >= kHeadBytes) return;
    size_t take = kHeadBytes - head.size();
    if (take > count) take = count;
    head.append(static_cast<const char*>(bytes), take);
  }

  static bool StartInflate(Object* member) {
    member->z = z_stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer. The cleared
    // z_stream also forgets leftover input, so the next Inflate starts with a refill. If the input
    // buffer cannot be had, zReady stays set and Close ends the state.
    if (inflateInit2(&member->z, 16 + MAX_WBITS) != Z_OK) return false;
    member->zReady = true;
    member->zEnded = false;
    if (!member->input) member->input.reset(new (std::nothrow) unsigned char[kInflateInput]);
    return member->input != nullptr;
  }

  // Notes why a read of the member failed: "the member NAME is damaged:
  // why" unless `why` is a whole sentence already.
  static int32_t Fail(Object* member, const std::string& why, bool sentence = false) {
    DocumentPackage* owner = member->owner;
    // The first reason is kept, as later failures may only follow from it. The return value is 1
    // so that callers can return the call itself.
    if (owner->memberError_.empty())
      owner->memberError_ = sentence ? why : "the member " + owner->member_ + " is damaged: " + why;
    return 1;
  }

  static int32_t OverLimit(Object* member) {
    // Given as a whole sentence so that Fail does not call the member damaged: it may be sound and
    // merely too large.
    return Fail(member,
                "member " + member->owner->member_ + " is larger than the limit of " +
                    SizeWords(member->owner->memberLimit_) + " once inflated",
                true);
  }

  // Puts the next bytes of the inner member into the inflate input (none at
  // its end); false when the read fails.
  static bool RefillInput(Object* member) {
    // At the end of the inner member the read succeeds with n = 0, and avail_in = 0 is how Inflate
    // learns of it.
    uint32_t n = 0;
    if (member->inner->read(member->inner, member->input.get(), kInflateInput, &n) != 0) return false;
    member->z.next_in = member->input.get();
    member->z.avail_in = n;
    return true;
  }

  // Inflates up to `count` bytes into `buffer`; a gzip file of several
  // members inflates as their concatenation.
  static int32_t Inflate(Object* member, unsigned char* buffer, uint32_t count, uint32_t* got) {
    z_stream& z = member->z;
    // Never more than one byte past the limit: that byte tells the limit
    // was passed. (total_out starts again with each part of the file.)
    const uint64_t limit = member->owner->memberLimit_;
    // With a limit of 100 and 90 bytes handed out, room is 11: a request for 64 is cut to 11, and
    // if all 11 arrive the total of 101 shows the limit was passed.
    const uint64_t room = member->offset <= limit ? limit + 1 - member->offset : 0;
    if (count > room) count = static_cast<uint32_t>(room);
    z.next_out = buffer;
    z.avail_out = count;
    // Runs until the buffer is full or the data ends, so fewer bytes than asked for means the end
    // of the member.
    while (z.avail_out > 0 && !member->zEnded) {
      if (z.avail_in == 0) {
        if (!RefillInput(member)) return Fail(member, "the compressed member could not be read");
        if (z.avail_in == 0) {
          // No input, no output and offset 0 mean a member of zero bytes, which reads as empty.
          // The offset is tested too because inflateReset sets both totals back to 0.
          if (z.total_in == 0 && z.total_out == 0 && member->offset == 0) break;  // an empty file
          return Fail(member, "the gzip data ends too early");
        }
      }
      int status = inflate(&z, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        // One gzip part has ended, and only a look at further input tells whether another follows.
        // inflateReset leaves next_in and avail_in alone, so the next part starts at the byte
        // after this one. Trailing bytes that are not a gzip header therefore fail as damage.
        if (z.avail_in == 0 && !RefillInput(member)) return Fail(member, "the compressed member could not be read");
        if (z.avail_in == 0) {
          member->zEnded = true;
        } else if (inflateReset(&z) != Z_OK) {
          return Fail(member, "the gzip data is damaged");
        }
      } else if (status != Z_OK && status != Z_BUF_ERROR) {
        return Fail(member, std::string("the gzip data is damaged") + (z.msg != nullptr ? std::string(" (") + z.msg + ")" : ""));
      } else if (status == Z_BUF_ERROR && z.avail_in > 0) {
        return Fail(member, "the gzip data is damaged");
      }
    }
    *got = count - z.avail_out;
    // The offset has not moved yet: ReadMember and SeekMember add `got` themselves after a
    // success.
    if (uint64_t(member->offset) + *got > limit) return OverLimit(member);
    return 0;
  }

  // The operations the filter calls: no exception may cross into it, so
  // memory running out is noted and the call fails.
  template <typename Body>
  static int32_t Guarded(Object* object, Body&& body) {
    try {
      return body();
    } catch (const std::bad_alloc&) {
      // Only memory failures are caught. When no object was identified the call still fails, but
      // there is no owner to note it in.
      if (object != nullptr && object->owner != nullptr) object->owner->outOfMemory_ = true;
      return 1;
    }
  }

  static int32_t Read(HostFile* file, void* buffer, uint32_t count, uint32_t* got) {
    return Guarded(From(file), [&] { return ReadMember(file, buffer, count, got); });
  }

  static int32_t ReadMember(HostFile* file, void* buffer, uint32_t count, uint32_t* got) {
    Object* object = From(file);
    if (!ReadMayStart(object->kind, buffer, count, got) || object->closed) return 1;
    int32_t status;
    if (object->gzip) {
      status = Inflate(object, static_cast<unsigned char*>(buffer), count, got);
    } else {
      status = object->inner->read(object->inner, buffer, count, got);
      // Inflate notes its own reasons; a plain member's failure is worded here from what the
      // package can tell.
      if (status != 0) Fail(object, object->owner->ReadErrorOfPackage());
    }
    if (status != 0) return status;
    // Notes the bytes on their way to the filter, so RootElement and MemberStartsLikeXml can
    // answer without reading the member again.
    if (object->offset < kHeadBytes) NoteHead(object, buffer, *got);
    object->offset += *got;
    return 0;
  }

  // A gzip member seeks by inflating again from the start up to the offset.
  static int32_t Seek(HostFile* file, uint32_t offset) {
    return Guarded(From(file), [&] { return SeekMember(file, offset); });
  }

  static int32_t SeekMember(HostFile* file, uint32_t offset) {
    Object* object = From(file);
    if (object->kind != PackageObjectKind::kMember || object->closed) return 1;
    if (!object->gzip) {
      int32_t status = object->inner->seek(object->inner, offset);
      // Moves only when the inner seek succeeded, so that Tell keeps matching the inner object.
      if (status == 0) object->offset = offset;
      return status;
    }
    if (offset == object->offset) return 0;
    // Inflation cannot run backwards, so the inner member is rewound and a new state started.
    // zReady is cleared in between: if StartInflate then fails, Close must not end the old state a
    // second time.
    if (offset < object->offset) {
      if (object->inner->seek(object->inner, 0) != 0) return 1;
      inflateEnd(&object->z);
      object->zReady = false;
      if (!StartInflate(object)) return 1;
      object->offset = 0;
    }
    unsigned char scratch[8192];
    // Skips by inflating into a scratch buffer: from 1000 to 20000 it takes 8192, 8192 and 2616
    // bytes. Zero bytes mean the member ends before the target; the seek fails and the offset
    // stays at the end reached.
    while (object->offset < offset) {
      uint32_t want = offset - object->offset;
      if (want > sizeof scratch) want = sizeof scratch;
      uint32_t n = 0;
      if (Inflate(object, scratch, want, &n) != 0 || n == 0) return 1;
      object->offset += n;
    }
    return 0;
  }

  // Answers from the wrapper's own count, which for a gzip member is in inflated bytes.
  static int32_t Tell(HostFile* file, uint32_t* offset) {
    Object* object = From(file);
    if (object->closed) return 1;
    return AnswerForMember(object->kind, object->offset, offset);
  }

  // The inflated size of a gzip member is not known before it is read:
  // the reader then reads to the end.
  static int32_t Size(HostFile* file, uint32_t* size) {
    Object* object = From(file);
    if (object->kind != PackageObjectKind::kMember || object->closed || object->gzip || size == nullptr) return 1;
    return object->inner->size(object->inner, size);
  }

  // Looks at what the path or descriptor is, opens the matching backend, and wraps its package
  // object. `*slot` is replaced only on success; until then it still holds the document.
  static int32_t OpenPackage(HostFile** slot) {
    Object* document = DocumentInSlot<DocumentPackageAccess>(slot);
    if (document == nullptr) return 1;
    DocumentPackage* owner = document->owner;
    struct stat st;
    // A descriptor takes precedence over the path. ENOENT and ENOTDIR both mean that nothing is
    // there; other errors leave found_ true, so OpenFailure quotes the system's message instead.
    if (owner->fd_ >= 0 ? fstat(owner->fd_, &st) != 0 : stat(owner->path_.c_str(), &st) != 0) {
      owner->found_ = errno != ENOENT && errno != ENOTDIR;
      owner->packageError_ = std::strerror(errno);
      return 1;
    }
    HostFile* inner;
    if (S_ISDIR(st.st_mode)) {
      owner->container_ = DocumentPackage::Container::kFolder;
      owner->bundle_ = std::make_unique<BundlePackage>(owner->path_);
      inner = owner->bundle_->document();
      // `inner` serves as the slot: the backend's document goes in and its package object comes
      // out in the same variable.
      if (inner->request(&inner, kRequestOpenPackage, nullptr, 0) != 0) {
        owner->packageError_ = owner->bundle_->lastError();
        return 1;
      }
      // A folder whose archives sit in a nested Index.zip: its members
      // are the package's.
      struct stat nested;
      const std::string nestedPath = owner->path_ + "/Index.zip";
      if (stat(nestedPath.c_str(), &nested) == 0 && S_ISREG(nested.st_mode)) {
        // The folder's package object is no longer needed, as members now come from the zip.
        // bundle_ itself stays, which is why InnerFailure asks zip_ first.
        inner->close(inner);
        owner->zip_ = std::make_unique<ZipPackage>(nestedPath);
        inner = owner->zip_->document();
        if (inner->request(&inner, kRequestOpenPackage, nullptr, 0) != 0) {
          owner->packageError_ = "its Index.zip cannot be opened (" + owner->zip_->lastError() + ")";
          return 1;
        }
      }
    } else {
      owner->container_ = DocumentPackage::Container::kZip;
      // container_ is already kZip here, so OpenFailure puts this reason in brackets after its
      // "not a Numbers document" sentence.
      if (!S_ISREG(st.st_mode)) {
        owner->packageError_ = "it is neither a file nor a folder";
        return 1;
      }
      owner->zip_ = std::make_unique<ZipPackage>(owner->path_, owner->fd_);
      inner = owner->zip_->document();
      if (inner->request(&inner, kRequestOpenPackage, nullptr, 0) != 0) {
        owner->packageError_ = owner->zip_->lastError();
        return 1;
      }
      // An export whose archives sit in a nested Index.zip: that zip,
      // taken into memory, is the package.
      if (!OpenNestedIndex(owner, &inner)) return 1;
    }
    Object* package;
    try {
      package = NewObject(owner, PackageObjectKind::kPackage, inner);
    } catch (...) {
      // No wrapper owns `inner` yet, so it is closed here before the exception travels on to
      // Guarded.
      inner->close(inner);
      throw;
    }
    // From here on OpenFailure looks for the trouble in the members, not in the package.
    owner->packageOpened_ = true;
    *slot = &package->file;
    return 0;
  }

  static bool OpenInner(Object* package, const std::string& name, HostFile** member) {
    // The name needs room for its terminating zero, so 255 bytes is the longest that fits.
    if (name.size() >= sizeof(NamedMemberRequest::name)) return false;
    NamedMemberRequest request{};
    request.package = package->inner;
    std::memcpy(request.name, name.c_str(), name.size() + 1);
    *member = nullptr;
    return package->inner->request(member, kRequestOpenMember, &request, 0) == 0 && *member != nullptr;
  }

  static MemberFailure InnerFailure(const DocumentPackage* owner) {
    if (owner->zip_) return owner->zip_->memberFailure();
    if (owner->bundle_) return owner->bundle_->memberFailure();
    return MemberFailure{MemberProblem::kOther, "", 0};
  }

  // Keeps the most telling refusal: a real problem replaces a missing member, but nothing replaces
  // a real problem. If index.apxl is missing and index.xml is encrypted, the encrypted one stays,
  // whatever is tried later.
  static void NoteRefusal(DocumentPackage* owner, const std::string& name, const MemberFailure& failure) {
    if (owner->refusal_.problem != MemberProblem::kNone && failure.problem == MemberProblem::kMissing) return;
    if (owner->refusal_.problem != MemberProblem::kNone && owner->refusal_.problem != MemberProblem::kMissing) return;
    owner->refusedMember_ = name;
    owner->refusal_ = failure;
  }

  // The member itself, else its .gz form when the member is missing.
  static bool OpenNamed(Object* package, const std::string& name, HostFile** inner, bool* gzip) {
    DocumentPackage* owner = package->owner;
    *gzip = false;
    if (OpenInner(package, name, inner)) return true;
    MemberFailure failure = InnerFailure(owner);
    // A member that is there but cannot be opened ends the search, so its own problem is reported
    // and not the absence of a .gz form.
    if (failure.problem != MemberProblem::kMissing) {
      NoteRefusal(owner, name, failure);
      return false;
    }
    if (OpenInner(package, name + ".gz", inner)) {
      *gzip = true;
      return true;
    }
    MemberFailure gzFailure = InnerFailure(owner);
    // When both forms are missing the plain name is recorded; otherwise the .gz form exists, and
    // its problem is the one to report.
    if (gzFailure.problem == MemberProblem::kMissing) {
      NoteRefusal(owner, name, failure);
    } else {
      NoteRefusal(owner, name + ".gz", gzFailure);
    }
    return false;
  }

  static int32_t OpenMember(HostFile** slot, const MemberRequest* request) {
    Object* package = PackageOfRequest<DocumentPackageAccess>(request);
    if (package == nullptr || package->closed) return 1;
    DocumentPackage* owner = package->owner;
    std::string name(request->name, strnlen(request->name, sizeof(NamedMemberRequest::name)));
    HostFile* inner = nullptr;
    bool gzip = false;
    if (!OpenNamed(package, name, &inner, &gzip)) return 1;
    // Tells who closes `inner` after a throw: this function while it is false, the object that
    // took it once it is true. Without the flag it could be closed twice or not at all.
    bool taken = false;
    try {
      return TakeMember(owner, slot, name, inner, gzip, &taken);
    } catch (...) {
      if (!taken) inner->close(inner);
      throw;
    }
  }

  // Anything here that throws leaves `inner` to the caller to close, up to
  // the object that takes it; after that nothing throws.
  static int32_t TakeMember(DocumentPackage* owner, HostFile** slot, const std::string& name, HostFile* inner,
                            bool gzip, bool* taken) {
    // Built before the wrapper exists because it may allocate; the swap further down cannot throw.
    std::string opened = gzip ? name + ".gz" : name;
    // A member's stored size is checked before the reader asks for memory
    // to hold it; a gzip member's inflated size only shows as it inflates.
    uint32_t size = 0;
    // A member of exactly the limit passes. When the size cannot be told, the check is skipped and
    // the member is opened.
    if (!gzip && inner->size(inner, &size) == 0 && size > owner->memberLimit_) {
      // Copying the name may throw, so this comes while `inner` is still the caller's to close.
      NoteRefusal(owner, opened, MemberFailure{MemberProblem::kTooLarge, "", size});
      *taken = true;
      inner->close(inner);
      return 1;
    }
    Object* member = NewObject(owner, PackageObjectKind::kMember, inner);
    *taken = true;
    member->gzip = gzip;
    // The filter reads a member of unknown size into memory of its own: the
    // worker's idle block goes first, so that it never holds two.
    if (gzip && owner->lender_ != nullptr) owner->lender_->Release();
    // Close ends whatever part of the inflate state was set up and closes the inner member; the
    // slot is left as it was.
    if (gzip && !StartInflate(member)) {
      Close(&member->file);
      return 1;
    }
    // Messages name the member opened last. Its head starts empty so that bytes of an earlier
    // member cannot pass for its beginning.
    owner->member_.swap(opened);
    owner->head_.clear();
    *slot = &member->file;
    return 0;
  }

  // A zip with Index.zip and no .iwa member of its own. False when the
  // nested zip is there but cannot be opened; `*inner` is then closed.
  static bool OpenNestedIndex(DocumentPackage* owner, HostFile** inner) {
    std::vector<std::string> names;
    // A package that cannot be listed is no failure here: it is used as it stands.
    if (ListInner(*inner, &names) != 0) return true;
    bool hasIndexZip = false;
    for (const std::string& name : names) {
      // One .iwa member of its own settles the matter, even when an Index.zip was met earlier in
      // the list.
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".iwa") == 0) return true;
      hasIndexZip = hasIndexZip || name == "Index.zip";
    }
    if (!hasIndexZip) return true;
    MemberPathRequest request = {*inner, "Index.zip"};
    HostFile* member = nullptr;
    bool ok = (*inner)->request(&member, kRequestOpenMemberPath, &request, 0) == 0 && member != nullptr;
    // Kept by the owner because nestedZip_ is handed a pointer to these bytes.
    owner->nestedBytes_ = std::make_unique<std::string>();
    // Reads pieces of up to 64 KiB until one comes back empty. When the open already failed, `ok`
    // is false and the loop does not start.
    for (char piece[65536]; ok;) {
      uint32_t got = 0;
      ok = member->read(member, piece, sizeof piece, &got) == 0;
      if (!ok || got == 0) break;
      owner->nestedBytes_->append(piece, got);
    }
    // The nested zip is in memory by now or has failed; either way the outer package is closed,
    // and `*inner` is cleared so that it is not used again.
    if (member != nullptr) member->close(member);
    (*inner)->close(*inner);
    *inner = nullptr;
    if (!ok) {
      owner->packageError_ = "its Index.zip cannot be read";
      return false;
    }
    owner->nestedZip_ = std::make_unique<ZipPackage>(owner->path_ + "/Index.zip", owner->nestedBytes_.get());
    HostFile* nested = owner->nestedZip_->document();
    if (nested->request(&nested, kRequestOpenPackage, nullptr, 0) != 0) {
      owner->packageError_ = "its Index.zip cannot be opened (" + owner->nestedZip_->lastError() + ")";
      return false;
    }
    *inner = nested;
    return true;
  }

  // Passes the request on with the inner package in place of the wrapper, since the backend deals
  // in its own objects. Unlike OpenMember it tries no .gz form and notes no refusal.
  static int32_t OpenMemberPath(HostFile** slot, const MemberPathRequest* request) {
    Object* package = PackageOfFile<DocumentPackageAccess>(request->package);
    if (package == nullptr || package->closed) return 1;
    MemberPathRequest inner = {package->inner, request->name};
    HostFile* file = nullptr;
    if (package->inner->request(&file, kRequestOpenMemberPath, &inner, 0) != 0 || file == nullptr) return 1;
    // The module of archives reads its members into memory of its own: the
    // worker's idle block goes, as for a gzip member.
    if (package->owner->lender_ != nullptr) package->owner->lender_->Release();
    // The module of archives reads many members: none of them is "the"
    // member a failure would name.
    *slot = &NewObject(package->owner, PackageObjectKind::kMember, file)->file;
    return 0;
  }

  static int32_t ListMembers(const MemberListRequest* request, std::vector<std::string>* names) {
    Object* package = PackageOfFile<DocumentPackageAccess>(request->package);
    if (package == nullptr || package->closed) return 1;
    return ListInner(package->inner, names);
  }

  static int32_t ListInner(HostFile* package, std::vector<std::string>* names) {
    MemberListRequest inner = {package, nullptr, 0, 0};
    HostFile* slot = package;
    // The first call has no buffer and only learns the length; the second fills a buffer of that
    // size. The length is compared once more in case it came back larger.
    if (package->request(&slot, kRequestListMembers, &inner, 0) != 0) return 1;
    std::vector<char> buffer(inner.length);
    inner.buffer = buffer.data();
    inner.capacity = inner.length;
    if (package->request(&slot, kRequestListMembers, &inner, 0) != 0 || inner.length > inner.capacity) return 1;
    size_t start = 0;
    for (size_t i = 0; i < inner.length; ++i) {
      // Each name ends with a zero byte: for "ab", 0, "c", 0 the zeros at 2 and 4 give names of 2
      // and 1 bytes. Bytes after the last zero are not taken as a name.
      if (buffer[i] != 0) continue;
      names->emplace_back(buffer.data() + start, i - start);
      start = i + 1;
    }
    return 0;
  }

  // Request 43: one lend per member, and only while it is open.
  static int32_t LendBuffer(MemberBufferRequest* request) {
    if (request == nullptr || request->member == nullptr) return 1;
    Object* member = From(request->member);
    // The request pointer is compared first: it shows that the object is one of this class, and
    // only then do the fields after `file` mean anything.
    if (member->file.request != &Request || member->kind != PackageObjectKind::kMember || member->closed ||
        member->holdsLend || member->owner->lender_ == nullptr)
      return 1;
    void* block = member->owner->lender_->Lend(request->size);
    if (block == nullptr) return 1;
    request->buffer = block;
    // Set only after a successful lend, because Close gives the block back exactly when this is
    // true.
    member->holdsLend = true;
    return 0;
  }

  static int32_t Request(HostFile** slot, int32_t code, void* argument, int32_t) {
    if (code == kRequestLendBuffer) return LendBuffer(static_cast<MemberBufferRequest*>(argument));
    Object* object = nullptr;
    // The object is looked up only so that Guarded knows whose outOfMemory_ to set;
    // DispatchRequest gets the slot and argument and not this result.
    if (code == kRequestOpenPackage && slot != nullptr) object = DocumentInSlot<DocumentPackageAccess>(slot);
    if (code == kRequestOpenMember) object = PackageOfRequest<DocumentPackageAccess>(static_cast<MemberRequest*>(argument));
    return Guarded(object, [&] { return DispatchRequest<DocumentPackageAccess>(slot, code, argument); });
  }
};

DocumentPackage::DocumentPackage(std::string path, uint64_t memberLimit, int fd)
    : path_(std::move(path)), memberLimit_(memberLimit), fd_(fd) {
  // Made first, so the document is always objects_.front(), which document() relies on.
  DocumentPackageAccess::NewObject(this, PackageObjectKind::kDocument, nullptr);
}

// Closes what the filter left open; Close skips objects already closed. The backends are members
// and are destroyed only after this body, so the inner objects still exist here.
DocumentPackage::~DocumentPackage() {
  // Members before their packages, as the filter closes them.
  for (auto& object : objects_)
    if (object->kind == PackageObjectKind::kMember) DocumentPackageAccess::Close(&object->file);
  for (auto& object : objects_)
    if (object->kind == PackageObjectKind::kPackage) DocumentPackageAccess::Close(&object->file);
}

HostFile* DocumentPackage::document() { return &objects_.front()->file; }

namespace {

bool EndsWith(const std::string& name, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
}

}  // namespace

// Uses the largest unit that divides the size evenly, so no digits are lost: 1572864 gives "1536
// KiB" and 1536 gives "1536 bytes".
std::string SizeWords(uint64_t bytes) {
  static const struct {
    uint64_t unit;
    const char* name;
  } kUnits[] = {{uint64_t(1) << 40, "TiB"}, {uint64_t(1) << 30, "GiB"}, {uint64_t(1) << 20, "MiB"}, {1024, "KiB"}};
  for (const auto& u : kUnits)
    if (bytes >= u.unit && bytes % u.unit == 0) return std::to_string(bytes / u.unit) + " " + u.name;
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string DocumentPackage::ReadErrorOfPackage() const {
  if (zip_ && !zip_->readError().empty()) return zip_->readError();
  return "it could not be read from the package";
}

std::vector<std::string> DocumentPackage::ListPackage(const std::string& path, int fd) {
  // Works on a DocumentPackage of its own, leaving the notes of any other untouched; its
  // destructor closes the package. An empty list can mean a package that did not open as well as
  // one without members.
  DocumentPackage package(path, kDefaultMemberLimit, fd);
  HostFile* slot = package.document();
  std::vector<std::string> names;
  if (slot->request(&slot, kRequestOpenPackage, nullptr, 0) != 0) return names;
  DocumentPackageAccess::ListInner(DocumentPackageAccess::From(slot)->inner, &names);
  return names;
}

// An XML main member or an .iwpv2 name decides at once, whichever is listed first. An .iwa name or
// Index.zip is only noted, since a deciding name may still follow.
DocumentFormat DocumentPackage::FormatOf(const std::string& path, int fd) {
  const std::vector<std::string> names = ListPackage(path, fd);
  bool iwa = false;
  for (const std::string& name : names) {
    if (name == "index.xml" || name == "index.apxl" || name == "index.xml.gz" || name == "index.apxl.gz")
      return DocumentFormat::kXml;
    if (EndsWith(name, ".iwpv2")) return DocumentFormat::kEncrypted;
    if (EndsWith(name, ".iwa") || name == "Index.zip") iwa = true;
  }
  return iwa ? DocumentFormat::kIwa : DocumentFormat::kUnknown;
}

const char* DocumentFormatName(DocumentFormat format) {
  switch (format) {
    case DocumentFormat::kXml: return "XML format of Numbers '08 and '09";
    case DocumentFormat::kIwa: return "Numbers format of 2013 and later (.iwa archives)";
    case DocumentFormat::kEncrypted: return "password-protected Numbers document";
    case DocumentFormat::kUnknown: break;
  }
  return "no Numbers format";
}

// Goes through the stages of opening in order, so each test can assume the earlier stages
// succeeded: finding the path, recognising the container, opening the package, reading a member.
// The first stage that failed supplies the message.
std::string DocumentPackage::OpenFailure() const {
  if (outOfMemory_) return "out of memory while opening the package";
  if (!found_) return "no such file or folder";
  if (container_ == Container::kNone) return "cannot be opened (" + packageError_ + ")";
  if (!packageOpened_) {
    if (container_ == Container::kFolder) return "the folder cannot be opened (" + packageError_ + ")";
    return "not a Numbers document: it is neither a zip package nor a package folder" +
           (packageError_.empty() ? std::string() : " (" + packageError_ + ")");
  }
  if (!memberError_.empty()) return memberError_;
  // Opens and lists the package afresh, so it comes only after the reasons already noted.
  const DocumentFormat format = FormatOf(path_, fd_);
  if (format == DocumentFormat::kEncrypted)
    return "a password-protected document: its archives are encrypted, and numfilter does not decrypt them";
  if (format == DocumentFormat::kIwa)
    return "a document of the newer Numbers format (2013 and later) whose .iwa archives cannot be read: damaged, "
           "or the module for that format is missing";
  // No member was ever opened by name, so the refusal that NoteRefusal kept explains why.
  if (member_.empty()) {
    const std::string& name = refusedMember_;
    switch (refusal_.problem) {
      case MemberProblem::kEncrypted:
        return "member " + name + " is encrypted; numconv reads only packages without a password";
      case MemberProblem::kCompression:
        return "member " + name + " is compressed by a method numconv cannot read" +
               (refusal_.detail.empty() ? std::string() : " (" + refusal_.detail + ")");
      case MemberProblem::kTooLarge:
        return "member " + name + " is larger than the limit of " + SizeWords(memberLimit_);
      case MemberProblem::kNotRegular:
        return "member " + name + " is not a regular file";
      case MemberProblem::kDenied:
        return "member " + name + " cannot be opened: " + refusal_.detail;
      case MemberProblem::kOther:
        return "member " + name + " cannot be opened" + (refusal_.detail.empty() ? "" : ": " + refusal_.detail);
      case MemberProblem::kNone:
      case MemberProblem::kMissing:
        break;
    }
    return "holds no XML member: neither index.apxl nor index.xml (nor their .gz forms) is in the package";
  }
  if (!MemberStartsLikeXml()) return "the member " + member_ + " does not hold XML";
  return "the filter could not open the member " + member_;
}

// Takes the first tag that is not a declaration, comment or doctype: a head of an XML declaration
// followed by "<sl:document " gives "sl:document". A name cut off at the end of the head gives an
// empty string, so no partial name is returned.
std::string DocumentPackage::RootElement() const {
  size_t i = 0;
  while ((i = head_.find('<', i)) != std::string::npos) {
    ++i;
    if (i >= head_.size()) return "";
    char c = head_[i];
    if (c == '?' || c == '!') continue;  // declaration, comment, doctype
    size_t end = head_.find_first_of(" \t\r\n/>", i);
    if (end == std::string::npos) return "";
    return head_.substr(i, end - i);
  }
  return "";
}

bool DocumentPackage::MemberStartsLikeXml() const {
  size_t i = 0;
  // Steps over a UTF-8 byte order mark, which may stand before the first tag.
  if (head_.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
  while (i < head_.size() && (head_[i] == ' ' || head_[i] == '\t' || head_[i] == '\r' || head_[i] == '\n')) ++i;
  // An empty head, or one of white space alone, does not count as XML.
  return i < head_.size() && head_[i] == '<';
}

}  // namespace numconv
