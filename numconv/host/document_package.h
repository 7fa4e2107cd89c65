#ifndef NUMCONV_HOST_DOCUMENT_PACKAGE_H
#define NUMCONV_HOST_DOCUMENT_PACKAGE_H

// The HostFile numconv hands to VwStreamOpen for one path. Request 39
// opens the path as a package: a folder as a BundlePackage, a file as a
// ZipPackage. Request 40 opens the member asked for and, when the package
// has no such member, its gzip-compressed form (index.xml.gz for
// index.xml), inflated as the reader reads it: the member is never held a
// second time. A member larger than the limit is refused before any of it
// is read, and a gzip member stops inflating at the limit. Along the way it
// notes what happened, so that a failed conversion can be explained in
// plain words, one message for each cause.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "numconv/host/package_object.h"
#include "numfilter/numfilter.h"

namespace numconv {

// The default limit on the size of a member, inflated.
constexpr uint64_t kDefaultMemberLimit = uint64_t(1) << 30;

// "1 GiB", "300 MiB", "512 KiB", "1000 bytes".
std::string SizeWords(uint64_t bytes);

class BundlePackage;
class WorkerBuffer;

// What a package holds, by its member names.
enum class DocumentFormat : uint8_t {
  kUnknown,
  kXml,        // index.xml or index.apxl (or their .gz forms)
  kIwa,        // .iwa archives, directly or in a nested Index.zip
  kEncrypted,  // .iwpv2 members: password-protected
};

// Plain words for the format, for "info".
const char* DocumentFormatName(DocumentFormat format);
class ZipPackage;

class DocumentPackage {
 public:
  // `path` names a zip file or a package folder. With `fd` not -1, the zip
  // package is read from that descriptor (which stays the caller's) and
  // `path` only names it in messages.
  explicit DocumentPackage(std::string path, uint64_t memberLimit = kDefaultMemberLimit, int fd = -1);
  // Closes whatever the filter left open.
  ~DocumentPackage();
  DocumentPackage(const DocumentPackage&) = delete;
  DocumentPackage& operator=(const DocumentPackage&) = delete;

  // The object to pass to VwStreamOpen. It stays valid as long as the
  // DocumentPackage; its own close does nothing.
  HostFile* document();

  // Request 43 on a member is answered from `buffer` (which must outlive
  // the package), the lend returned when the member closes; without one
  // the request is refused and the filter allocates its own.
  void LendBuffersFrom(WorkerBuffer* buffer) { lender_ = buffer; }

  enum class Container : uint8_t { kNone, kZip, kFolder };

  const std::string& path() const { return path_; }
  Container container() const { return container_; }
  // The member the filter reads ("index.xml", "index.apxl.gz"); empty
  // until one is open.
  const std::string& member() const { return member_; }
  // A read of the member failed (damaged archive, bad gzip data, the
  // limit reached while inflating): why, as a whole sentence.
  const std::string& memberError() const { return memberError_; }

  // Why request 39 or 40 failed, in plain words for "numconv: PATH: ...";
  // for use after VwStreamOpen gave 9.
  std::string OpenFailure() const;
  // False when the member's first bytes cannot start an XML document.
  bool MemberStartsLikeXml() const;
  // The root element of the member as far as its first bytes show
  // ("ls:document"); empty when they do not show it.
  std::string RootElement() const;

  // The member names of the package at `path` (those of a nested
  // Index.zip for a folder that has one); empty when it cannot be opened.
  static std::vector<std::string> ListPackage(const std::string& path, int fd = -1);
  static DocumentFormat FormatOf(const std::string& path, int fd = -1);

  struct Object;

 private:
  std::string ReadErrorOfPackage() const;

  friend struct DocumentPackageAccess;

  std::string path_;
  uint64_t memberLimit_;
  int fd_;
  Container container_ = Container::kNone;
  bool found_ = true;
  bool packageOpened_ = false;
  bool outOfMemory_ = false;  // an operation of the filter's found no memory
  std::string packageError_;  // why the package could not be opened
  std::string member_;
  std::string memberError_;
  // The most telling refusal of request 40: any cause beats a member
  // that is missing.
  std::string refusedMember_;
  MemberFailure refusal_;
  std::string head_;  // the first bytes read from the member
  std::unique_ptr<ZipPackage> zip_;
  // A zip's nested Index.zip, held in memory, and the package over it.
  std::unique_ptr<std::string> nestedBytes_;
  std::unique_ptr<ZipPackage> nestedZip_;
  std::unique_ptr<BundlePackage> bundle_;
  WorkerBuffer* lender_ = nullptr;
  std::vector<std::unique_ptr<Object>> objects_;  // [0] is the document
};

}  // namespace numconv

#endif
