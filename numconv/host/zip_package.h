#ifndef NUMCONV_HOST_ZIP_PACKAGE_H
#define NUMCONV_HOST_ZIP_PACKAGE_H

// A package that is a zip file on disk, read through libzip. Its document
// HostFile is what a host passes to VwStreamOpen: request 39 opens the zip
// and puts the package object in the slot; request 40 on that object (with
// a MemberRequest) opens the named entry of the archive, which streams
// through zip_fread: no copy of the whole member is made.

#include <cstdint>
#include <string>

#include "numconv/host/package_object.h"
#include "numfilter/numfilter.h"

struct zip;  // libzip's archive

namespace numconv {

// Opens the archive at `path`, or on a copy of `fd` when that is not -1.
::zip* OpenZip(const std::string& path, int fd, int* error);

class ZipPackage {
 public:
  // With `fd` not -1 the archive is read from that descriptor (which stays
  // the caller's); `path` then only names it.
  explicit ZipPackage(std::string path, int fd = -1);
  // A zip held in memory (`bytes` must outlive the package); `name` only
  // names it in messages.
  ZipPackage(std::string name, const std::string* bytes);
  // Every object opened must have been closed by now.
  ~ZipPackage();
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;

  // The document object; it belongs to the ZipPackage (its close does
  // nothing) and serves no read operations.
  HostFile* document();

  // Makes every later request with `code` (39 or 40) fail with non-zero, or
  // work again.
  void SetRequestFails(int32_t code, bool fail);

  // Package and member objects opened and not yet closed.
  int openObjects() const { return openObjects_; }
  // libzip's message for the last failed open of the archive, empty when
  // there was none.
  const std::string& lastError() const { return lastError_; }
  // Why the last request 40 failed.
  const MemberFailure& memberFailure() const { return memberFailure_; }
  // libzip's message for the last failed read of a member.
  const std::string& readError() const { return readError_; }

  struct Object;

 private:
  friend struct ZipPackageAccess;
  Object* document_;
  std::string path_;
  int fd_ = -1;
  const std::string* bytes_ = nullptr;
  std::string lastError_;
  MemberFailure memberFailure_;
  std::string readError_;
  int openObjects_ = 0;
  bool fail39_ = false;
  bool fail40_ = false;
};

}  // namespace numconv

#endif
