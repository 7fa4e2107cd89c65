#ifndef NUMCONV_HOST_BUNDLE_PACKAGE_H
#define NUMCONV_HOST_BUNDLE_PACKAGE_H

// A package that is a folder (X.numbers/ holding index.xml and the rest),
// as the application saves packages too. Its document HostFile is what a
// host passes to VwStreamOpen: request 39 opens the folder and puts the
// package object in the slot; request 40 on that object opens one file of
// the folder itself. A member name is a plain file name: one with a "/",
// "." or "..", or one that names a symbolic link, a folder or anything but
// a regular file is refused, so no request reaches outside the folder.

#include <cstdint>
#include <string>

#include "numconv/host/package_object.h"
#include "numfilter/numfilter.h"

namespace numconv {

class BundlePackage {
 public:
  explicit BundlePackage(std::string path);
  // Every object opened must have been closed by now.
  ~BundlePackage();
  BundlePackage(const BundlePackage&) = delete;
  BundlePackage& operator=(const BundlePackage&) = delete;

  // The document object; it belongs to the BundlePackage (its close does
  // nothing) and serves no read operations.
  HostFile* document();

  // Package and member objects opened and not yet closed.
  int openObjects() const { return openObjects_; }
  // The system's message for the last failed open, empty when none failed.
  const std::string& lastError() const { return lastError_; }
  // Why the last request 40 failed.
  const MemberFailure& memberFailure() const { return memberFailure_; }

  // True when `name` may be looked up in a folder package.
  static bool IsPlainMemberName(const char* name);

  struct Object;

 private:
  friend struct BundlePackageAccess;
  Object* document_;
  std::string path_;
  std::string lastError_;
  MemberFailure memberFailure_;
  int openObjects_ = 0;
};

}  // namespace numconv

#endif
