/*
 * Serves a folder on disk as a package behind the host's file-object interface. A BundlePackage
 * owns one document object; a request on that object opens the folder as a package object, and
 * requests naming the package open its files as member objects, which are then read, sought and
 * sized. Each object points back to its BundlePackage, where failed opens leave an error text and
 * open objects are counted, so the BundlePackage must outlive every package and member object.
 */
#include "numconv/host/bundle_package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "numconv/host/package_object.h"

namespace numconv {

// One record serves all three kinds; a document has no descriptor and holds -1 in `fd`.
struct BundlePackage::Object {
  HostFile file;  // first, so the HostFile's address is the object's
  PackageObjectKind kind;
  BundlePackage* owner;
  int fd;           // package: the folder; member: the file
  // Kept in step with the descriptor's position by Read and Seek, so Tell needs no system call.
  uint32_t offset;  // member
  uint32_t size;
};

// Holds static functions and no state; the type itself is the template argument that ties the
// generic package helpers to this Object.
struct BundlePackageAccess {
  typedef BundlePackage::Object Object;

  // Valid only because `file` is the first member of Object.
  static Object* From(HostFile* file) { return reinterpret_cast<Object*>(file); }

  static Object* NewObject(BundlePackage* owner, PackageObjectKind kind, int fd) {
    Object* object = new Object{};
    BindOperations<BundlePackageAccess>(&object->file);
    object->kind = kind;
    object->owner = owner;
    object->fd = fd;
    // The document is not counted: it lives as long as its owner and Close leaves it alone.
    if (kind != PackageObjectKind::kDocument) ++owner->openObjects_;
    return object;
  }

  // Members hold their own descriptor, so the folder and its files close in
  // any order.
  static void Close(HostFile* file) {
    Object* object = From(file);
    if (object == nullptr || object->kind == PackageObjectKind::kDocument) return;
    if (object->fd >= 0) close(object->fd);
    // Must come before the delete, since the owner is reached through the object.
    --object->owner->openObjects_;
    delete object;
  }

  static int32_t Read(HostFile* file, void* buffer, uint32_t count, uint32_t* got) {
    Object* object = From(file);
    if (!ReadMayStart(object->kind, buffer, count, got)) return 1;
    uint32_t total = 0;
    // A single read may deliver less than asked, so the loop goes on until `count` is met or the
    // file ends. With 10 bytes left and a count of 16, the passes return 10 and then 0, and the
    // call succeeds with 10 in `*got`.
    while (total < count) {
      ssize_t n = read(object->fd, static_cast<char*>(buffer) + total, count - total);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return 1;
      if (n == 0) break;
      total += static_cast<uint32_t>(n);
    }
    object->offset += total;
    *got = total;
    return 0;
  }

  static int32_t Seek(HostFile* file, uint32_t offset) {
    Object* object = From(file);
    if (object->kind != PackageObjectKind::kMember) return 1;
    // A position past the end is accepted here; a Read from there succeeds with 0 bytes.
    if (lseek(object->fd, static_cast<off_t>(offset), SEEK_SET) < 0) return 1;
    object->offset = offset;
    return 0;
  }

  static int32_t Tell(HostFile* file, uint32_t* offset) {
    Object* object = From(file);
    return AnswerForMember(object->kind, object->offset, offset);
  }

  static int32_t Size(HostFile* file, uint32_t* size) {
    Object* object = From(file);
    return AnswerForMember(object->kind, object->size, size);
  }

  static int32_t OpenPackage(HostFile** slot) {
    // On success the slot is switched from the document to the new package; the document object
    // stays with its owner.
    Object* document = DocumentInSlot<BundlePackageAccess>(slot);
    if (document == nullptr) return 1;
    BundlePackage* owner = document->owner;
    int fd = open(owner->path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      owner->lastError_ = std::strerror(errno);
      return 1;
    }
    Object* package;
    try {
      owner->lastError_.clear();
      package = NewObject(owner, PackageObjectKind::kPackage, fd);
    } catch (...) {
      // No Object holds the descriptor yet, so nothing else would close it.
      close(fd);
      throw;
    }
    *slot = &package->file;
    return 0;
  }

  static int32_t OpenMember(HostFile** slot, const MemberRequest* request) {
    Object* package = PackageOfRequest<BundlePackageAccess>(request);
    if (package == nullptr) return 1;
    BundlePackage* owner = package->owner;
    // Cleared first, so a successful open leaves no failure from an earlier one behind.
    owner->memberFailure_ = MemberFailure{};
    if (!BundlePackage::IsPlainMemberName(request->name)) {
      owner->lastError_ = "not a plain file name";
      owner->memberFailure_ = MemberFailure{MemberProblem::kMissing, owner->lastError_, 0};
      return 1;
    }
    return OpenFileAt(slot, owner, package->fd, request->name);
  }

  // Folders of the path are walked one by one, none of them a link, so a
  // request reaches nothing outside the package folder.
  static int32_t OpenMemberPath(HostFile** slot, const MemberPathRequest* request) {
    Object* package = PackageOfFile<BundlePackageAccess>(request->package);
    if (package == nullptr) return 1;
    BundlePackage* owner = package->owner;
    std::string path = request->name;
    // The walk closes each folder as it moves on; starting from a duplicate keeps the package's
    // own descriptor open.
    int dir = dup(package->fd);
    size_t start = 0;
    // For "a/b/c.bin" the loop opens "a", then "b" inside it, and leaves "c.bin" as the leaf. An
    // empty, "." or ".." part sets `dir` to -1, which ends the loop.
    for (size_t slash; dir >= 0 && (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
      const std::string part = path.substr(start, slash - start);
      int next = BundlePackage::IsPlainMemberName(part.c_str())
                     ? openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                     : -1;
      close(dir);
      dir = next;
    }
    const std::string leaf = path.substr(start);
    if (dir < 0 || !BundlePackage::IsPlainMemberName(leaf.c_str())) {
      if (dir >= 0) close(dir);
      owner->lastError_ = "not a path inside the package folder";
      return 1;
    }
    const int32_t status = OpenFileAt(slot, owner, dir, leaf.c_str());
    close(dir);
    return status;
  }

  // Regular files under the folder, by their paths from it; links are not
  // followed.
  static int32_t ListMembers(const MemberListRequest* request, std::vector<std::string>* names) {
    Object* package = PackageOfFile<BundlePackageAccess>(request->package);
    if (package == nullptr) return 1;
    std::error_code ec;
    const std::filesystem::path root = package->owner->path_;
    std::filesystem::recursive_directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      if (it->is_regular_file(ec) && !it->is_symlink(ec))
        names->push_back(std::filesystem::relative(it->path(), root, ec).generic_string());
    }
    // Names are appended as they are found, so after a failure the list may already hold some.
    return ec ? 1 : 0;
  }

  static int32_t OpenFileAt(HostFile** slot, BundlePackage* owner, int dirFd, const char* name) {
    int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
      // Saved at once, because later library calls may change errno.
      int error = errno;
      owner->lastError_ = std::strerror(error);
      // With O_NOFOLLOW a link as the last name fails with ELOOP, hence "not regular".
      MemberProblem problem = error == ENOENT  ? MemberProblem::kMissing
                              : error == ELOOP ? MemberProblem::kNotRegular
                              : error == EACCES || error == EPERM ? MemberProblem::kDenied
                                                                  : MemberProblem::kOther;
      owner->memberFailure_ = MemberFailure{problem, owner->lastError_, 0};
      return 1;
    }
    struct stat st;
    // Checks the opened descriptor, not the name, so the file tested is the one that will be read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      owner->lastError_ = "not a regular file";
      owner->memberFailure_ = MemberFailure{MemberProblem::kNotRegular, owner->lastError_, 0};
      return 1;
    }
    // Sizes and offsets are 32-bit here: 4294967295 bytes still pass, 4294967296 do not.
    if (st.st_size > static_cast<off_t>(UINT32_MAX)) {
      close(fd);
      owner->lastError_ = "too large";
      owner->memberFailure_ = MemberFailure{MemberProblem::kTooLarge, "", static_cast<uint64_t>(st.st_size)};
      return 1;
    }
    // Regular files never block; the flag only kept a FIFO from hanging
    // the open itself.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    Object* member;
    try {
      member = NewObject(owner, PackageObjectKind::kMember, fd);
    } catch (...) {
      close(fd);
      throw;
    }
    member->size = static_cast<uint32_t>(st.st_size);
    *slot = &member->file;
    return 0;
  }

  static int32_t Request(HostFile** slot, int32_t code, void* argument, int32_t) {
    return DispatchRequest<BundlePackageAccess>(slot, code, argument);
  }
};

// For a document NewObject only stores the owner pointer, so it can run before `path_` is built.
BundlePackage::BundlePackage(std::string path)
    : document_(BundlePackageAccess::NewObject(this, PackageObjectKind::kDocument, -1)), path_(std::move(path)) {}

BundlePackage::~BundlePackage() { delete document_; }

HostFile* BundlePackage::document() { return &document_->file; }

// Accepts one path component: "a.bin" passes, while null, "", ".", "..", "a/b" and any name with a
// backslash are refused.
bool BundlePackage::IsPlainMemberName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\') return false;
  return true;
}

}  // namespace numconv
