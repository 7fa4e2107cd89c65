#include "numconv/host/zip_package.h"

#include <libdeflate.h>
#include <unistd.h>
#include <zip.h>

#include <cstring>
#include <string>
#include <vector>

#include "numconv/host/package_object.h"

namespace numconv {

zip_t* OpenZip(const std::string& path, int fd, int* error) {
  if (fd < 0) return zip_open(path.c_str(), ZIP_RDONLY, error);
  // libzip owns the descriptor it is given and reads from its position.
  int copy = dup(fd);
  if (copy < 0 || lseek(copy, 0, SEEK_SET) < 0) {
    if (copy >= 0) close(copy);
    *error = ZIP_ER_OPEN;
    return nullptr;
  }
  zip_t* archive = zip_fdopen(copy, ZIP_RDONLY, error);
  if (archive == nullptr) close(copy);
  return archive;
}

struct ZipPackage::Object {
  HostFile file;  // first, so the HostFile's address is the object's
  PackageObjectKind kind;
  ZipPackage* owner;
  // Package: the archive, closed once the package and all its members are.
  zip_t* archive;
  bool packageClosed;
  int openMembers;
  // Member: its package, entry, stream and position.
  Object* package;
  zip_uint64_t index;
  zip_file_t* stream;
  uint32_t offset;
  uint32_t size;
  bool seekable;  // stored without compression: zip_fseek works
  // Deflated, not encrypted, CRC known: a read of the whole member from its
  // start inflates it in one call straight into the reader's buffer.
  bool wholeInflate;
  uint32_t crc;
  zip_uint64_t compressedSize;
};

namespace {

// What one thread keeps between whole-member inflates, so that a batch
// worker reuses it document after document.
struct InflateScratch {
  libdeflate_decompressor* decompressor = nullptr;
  std::vector<unsigned char> compressed;
  ~InflateScratch() {
    if (decompressor != nullptr) libdeflate_free_decompressor(decompressor);
  }
};

// The uncompressed size an entry may have, from the central directory;
// false when it is unknown or too large to hand to the filter.
bool DecideMemberSize(const zip_stat_t& stat, uint32_t* size) {
  if (!(stat.valid & ZIP_STAT_SIZE) || stat.size > UINT32_MAX) return false;
  *size = static_cast<uint32_t>(stat.size);
  return true;
}

}  // namespace

struct ZipPackageAccess {
  typedef ZipPackage::Object Object;

  static Object* From(HostFile* file) { return reinterpret_cast<Object*>(file); }

  static Object* NewObject(ZipPackage* owner, PackageObjectKind kind) {
    Object* object = new Object{};
    BindOperations<ZipPackageAccess>(&object->file);
    object->kind = kind;
    object->owner = owner;
    if (kind != PackageObjectKind::kDocument) ++owner->openObjects_;
    return object;
  }

  // The archive goes when nothing uses it any more: the filter closes the
  // member before the package, but a host may do it the other way round.
  static void ReleasePackageIfUnused(Object* package) {
    if (!package->packageClosed || package->openMembers > 0) return;
    zip_discard(package->archive);
    --package->owner->openObjects_;
    delete package;
  }

  static void Close(HostFile* file) {
    Object* object = From(file);
    if (object == nullptr) return;
    switch (object->kind) {
      case PackageObjectKind::kDocument:
        return;
      case PackageObjectKind::kPackage:
        object->packageClosed = true;
        ReleasePackageIfUnused(object);
        return;
      case PackageObjectKind::kMember: {
        Object* package = object->package;
        if (object->stream != nullptr) zip_fclose(object->stream);
        --object->owner->openObjects_;
        delete object;
        --package->openMembers;
        ReleasePackageIfUnused(package);
        return;
      }
    }
  }

  // The whole member into `buffer` (size bytes): the raw deflate data
  // read in one piece, inflated in one call, its CRC checked. Output that
  // would exceed the size the directory gives is refused, not truncated.
  static bool InflateWhole(Object* member, void* buffer) {
    thread_local InflateScratch scratch;
    if (scratch.decompressor == nullptr) scratch.decompressor = libdeflate_alloc_decompressor();
    if (scratch.decompressor == nullptr || member->compressedSize > SIZE_MAX) return false;
    std::string& why = member->owner->readError_;
    // What may throw comes before the raw stream is opened.
    scratch.compressed.resize(static_cast<size_t>(member->compressedSize));
    zip_file_t* raw = zip_fopen_index(member->package->archive, member->index, ZIP_FL_COMPRESSED);
    if (raw == nullptr) {
      why = zip_strerror(member->package->archive);
      return false;
    }
    const zip_int64_t n = zip_fread(raw, scratch.compressed.data(), member->compressedSize);
    const bool failed = n < 0;
    zip_fclose(raw);
    if (failed) {
      why = "the compressed data could not be read";
      return false;
    }
    if (static_cast<zip_uint64_t>(n) != member->compressedSize) {
      why = "the compressed data ends early";
      return false;
    }
    size_t produced = 0;
    if (libdeflate_deflate_decompress(scratch.decompressor, scratch.compressed.data(), scratch.compressed.size(),
                                      buffer, member->size, &produced) != LIBDEFLATE_SUCCESS ||
        produced != member->size) {
      why = "the compressed data is invalid";
      return false;
    }
    if (libdeflate_crc32(0, buffer, member->size) != member->crc) {
      why = "its CRC does not match";
      return false;
    }
    return true;
  }

  static int32_t Read(HostFile* file, void* buffer, uint32_t count, uint32_t* got) {
    Object* object = From(file);
    if (!ReadMayStart(object->kind, buffer, count, got)) return 1;
    if (object->stream == nullptr) return 1;
    if (object->wholeInflate && object->offset == 0 && count >= object->size) {
      if (!InflateWhole(object, buffer)) return 1;
      object->offset = object->size;
      *got = object->size;
      return 0;
    }
    uint32_t left = object->size - object->offset;
    if (count > left) count = left;
    uint32_t total = 0;
    while (total < count) {
      zip_int64_t n = zip_fread(object->stream, static_cast<char*>(buffer) + total, count - total);
      if (n < 0) {
        object->owner->readError_ = zip_file_strerror(object->stream);
        return 1;
      }
      if (n == 0) break;
      total += static_cast<uint32_t>(n);
    }
    object->offset += total;
    // At the end, one more read lets the stream meet its end, where the
    // CRC is checked.
    if (object->offset == object->size && total > 0) {
      char extra;
      const zip_int64_t more = zip_fread(object->stream, &extra, 1);
      if (more != 0) {
        object->owner->readError_ = more < 0 ? zip_file_strerror(object->stream) : "it holds more than its stated size";
        return 1;
      }
    }
    *got = total;
    return 0;
  }

  // Reads and drops `count` bytes of the member's stream.
  static bool Skip(Object* member, uint32_t count) {
    char scratch[8192];
    while (count > 0) {
      uint32_t want = count < sizeof(scratch) ? count : static_cast<uint32_t>(sizeof(scratch));
      zip_int64_t n = zip_fread(member->stream, scratch, want);
      if (n <= 0) return false;
      count -= static_cast<uint32_t>(n);
      member->offset += static_cast<uint32_t>(n);
    }
    return true;
  }

  // Compressed entries cannot seek (and a zip_fseek tried on one leaves the
  // stream in error): forward means reading on, backward opening the entry
  // again and reading up to the offset.
  static int32_t Seek(HostFile* file, uint32_t offset) {
    Object* member = From(file);
    if (member->kind != PackageObjectKind::kMember || offset > member->size || member->stream == nullptr) return 1;
    if (offset == member->offset) return 0;
    if (member->seekable) {
      if (zip_fseek(member->stream, offset, SEEK_SET) != 0) return 1;
      member->offset = offset;
      return 0;
    }
    if (offset < member->offset) {
      zip_fclose(member->stream);
      member->offset = 0;
      member->stream = zip_fopen_index(member->package->archive, member->index, 0);
      if (member->stream == nullptr) return 1;
    }
    return Skip(member, offset - member->offset) ? 0 : 1;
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
    Object* document = DocumentInSlot<ZipPackageAccess>(slot);
    if (document == nullptr) return 1;
    ZipPackage* owner = document->owner;
    if (owner->fail39_) return 1;
    int error = 0;
    zip_t* archive = nullptr;
    if (owner->bytes_ != nullptr) {
      zip_error_t sourceError;
      zip_error_init(&sourceError);
      zip_source_t* source = zip_source_buffer_create(owner->bytes_->data(), owner->bytes_->size(), 0, &sourceError);
      if (source != nullptr) archive = zip_open_from_source(source, ZIP_RDONLY, &sourceError);
      if (archive == nullptr && source != nullptr) zip_source_free(source);
      error = zip_error_code_zip(&sourceError);
      zip_error_fini(&sourceError);
    } else {
      archive = OpenZip(owner->path_, owner->fd_, &error);
    }
    if (archive == nullptr) {
      zip_error_t zipError;
      zip_error_init_with_code(&zipError, error);
      owner->lastError_ = zip_error_strerror(&zipError);
      zip_error_fini(&zipError);
      return 1;
    }
    owner->lastError_.clear();
    Object* package;
    try {
      package = NewObject(owner, PackageObjectKind::kPackage);
    } catch (...) {
      zip_discard(archive);
      throw;
    }
    package->archive = archive;
    *slot = &package->file;
    return 0;
  }

  static int32_t Refuse(ZipPackage* owner, MemberProblem problem, std::string detail, uint64_t size = 0) {
    owner->memberFailure_ = MemberFailure{problem, std::move(detail), size};
    return 1;
  }

  // The name is looked up as an entry of the archive, exactly as given: no
  // request reaches anything outside it.
  static int32_t OpenMember(HostFile** slot, const MemberRequest* request) {
    Object* package = PackageOfRequest<ZipPackageAccess>(request);
    if (package == nullptr) return 1;
    if (package->owner->fail40_) return Refuse(package->owner, MemberProblem::kOther, "refused");
    return OpenEntry(slot, package, request->name);
  }

  static int32_t OpenMemberPath(HostFile** slot, const MemberPathRequest* request) {
    Object* package = PackageOfFile<ZipPackageAccess>(request->package);
    if (package == nullptr) return 1;
    return OpenEntry(slot, package, request->name);
  }

  static int32_t ListMembers(const MemberListRequest* request, std::vector<std::string>* names) {
    Object* package = PackageOfFile<ZipPackageAccess>(request->package);
    if (package == nullptr || package->packageClosed) return 1;
    const zip_int64_t count = zip_get_num_entries(package->archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* name = zip_get_name(package->archive, static_cast<zip_uint64_t>(i), 0);
      if (name != nullptr) names->emplace_back(name);
    }
    return 0;
  }

  static int32_t OpenEntry(HostFile** slot, Object* package, const char* name) {
    if (package->packageClosed) return 1;
    ZipPackage* owner = package->owner;
    owner->memberFailure_ = MemberFailure{};
    zip_int64_t index = zip_name_locate(package->archive, name, 0);
    if (index < 0) return Refuse(owner, MemberProblem::kMissing, "");
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(package->archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE))
      return Refuse(owner, MemberProblem::kOther, zip_strerror(package->archive));
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
      return Refuse(owner, MemberProblem::kEncrypted, "");
    if ((stat.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(stat.comp_method, 0))
      return Refuse(owner, MemberProblem::kCompression, "method " + std::to_string(stat.comp_method));
    // Offsets are 32 bits wide: a larger member is refused before a byte
    // of it is read.
    uint32_t size = 0;
    if (!DecideMemberSize(stat, &size)) return Refuse(owner, MemberProblem::kTooLarge, "", stat.size);
    zip_file_t* stream = zip_fopen_index(package->archive, static_cast<zip_uint64_t>(index), 0);
    if (stream == nullptr) {
      zip_error_t* error = zip_get_error(package->archive);
      int code = zip_error_code_zip(error);
      if (code == ZIP_ER_ENCRNOTSUPP || code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD)
        return Refuse(owner, MemberProblem::kEncrypted, "");
      if (code == ZIP_ER_COMPNOTSUPP) return Refuse(owner, MemberProblem::kCompression, "");
      return Refuse(owner, MemberProblem::kOther, zip_error_strerror(error));
    }
    Object* member;
    try {
      member = NewObject(owner, PackageObjectKind::kMember);
    } catch (...) {
      zip_fclose(stream);
      throw;
    }
    member->package = package;
    member->index = static_cast<zip_uint64_t>(index);
    member->stream = stream;
    member->size = size;
    const bool plain = !(stat.valid & ZIP_STAT_ENCRYPTION_METHOD) || stat.encryption_method == ZIP_EM_NONE;
    const bool known = (stat.valid & ZIP_STAT_COMP_METHOD) != 0;
    member->seekable = known && stat.comp_method == ZIP_CM_STORE && plain;
    // Deflate adds a few bytes per block at most: compressed data much
    // larger than its output is damaged, and is not read whole into memory.
    member->wholeInflate = known && stat.comp_method == ZIP_CM_DEFLATE && plain && size > 0 &&
                           (stat.valid & ZIP_STAT_CRC) && (stat.valid & ZIP_STAT_COMP_SIZE) &&
                           stat.comp_size <= uint64_t(size) + size / 1024 + 1024;
    member->crc = stat.crc;
    member->compressedSize = stat.comp_size;
    ++package->openMembers;
    *slot = &member->file;
    return 0;
  }

  static int32_t Request(HostFile** slot, int32_t code, void* argument, int32_t) {
    return DispatchRequest<ZipPackageAccess>(slot, code, argument);
  }
};

ZipPackage::ZipPackage(std::string path, int fd)
    : document_(ZipPackageAccess::NewObject(this, PackageObjectKind::kDocument)), path_(std::move(path)), fd_(fd) {}

ZipPackage::ZipPackage(std::string name, const std::string* bytes)
    : document_(ZipPackageAccess::NewObject(this, PackageObjectKind::kDocument)), path_(std::move(name)),
      bytes_(bytes) {}

ZipPackage::~ZipPackage() { delete document_; }

HostFile* ZipPackage::document() { return &document_->file; }

void ZipPackage::SetRequestFails(int32_t code, bool fail) {
  if (code == kRequestOpenPackage) fail39_ = fail;
  if (code == kRequestOpenMember) fail40_ = fail;
}

}  // namespace numconv
