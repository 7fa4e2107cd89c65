#ifndef NUMCONV_HOST_MEMORY_PACKAGE_H
#define NUMCONV_HOST_MEMORY_PACKAGE_H

// A package held in memory: member name -> bytes, written by a test. Its
// document HostFile is what a host passes to VwStreamOpen: request 39 on it
// puts a package object in the slot, request 40 on that object (with a
// MemberRequest) opens a member whose read, seek, tell and size work over
// the bytes, without copying them.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "numfilter/numfilter.h"

namespace numconv {

class WorkerBuffer;

class MemoryPackage {
 public:
  MemoryPackage();
  explicit MemoryPackage(std::map<std::string, std::string> members);
  // Every object opened must have been closed by now; the members' bytes go
  // with the MemoryPackage.
  ~MemoryPackage();
  MemoryPackage(const MemoryPackage&) = delete;
  MemoryPackage& operator=(const MemoryPackage&) = delete;

  // Adds or replaces a member. Not while that member is open.
  void AddMember(const std::string& name, std::string bytes);

  // The document object. It belongs to the MemoryPackage: its close does
  // nothing, and it serves no read operations.
  HostFile* document();

  // Makes every later request with `code` (39 or 40) fail with non-zero, or
  // work again.
  void SetRequestFails(int32_t code, bool fail);

  // Request 43 on a member lends `buffer`'s block (as a batch worker's
  // package does); without one, the request fails and the filter
  // allocates. The buffer must outlive every member opened.
  void LendBuffersFrom(WorkerBuffer* buffer) { lender_ = buffer; }

  // Package and member objects opened and not yet closed.
  int openObjects() const { return openObjects_; }
  // Names of the members opened so far, in order (failed opens excluded).
  const std::vector<std::string>& openedMembers() const { return openedMembers_; }

  struct Object;  // the objects handed out; the HostFile comes first

 private:
  friend struct MemoryPackageAccess;
  Object* document_;
  std::map<std::string, std::string> members_;
  std::vector<std::string> openedMembers_;
  int openObjects_ = 0;
  WorkerBuffer* lender_ = nullptr;
  bool fail39_ = false;
  bool fail40_ = false;
};

}  // namespace numconv

#endif
