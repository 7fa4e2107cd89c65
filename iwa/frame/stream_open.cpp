// Opening a document: the package through the host, every .iwa member
// decoded and indexed, the tables listed. Nothing is read later, so every
// fault of the archives ends the open; faults of a table's contents end
// that table's section or read.

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "iwa/frame/document.h"
#include "iwa/frame/filter_proc.h"
#include "module/frame/export_call.h"
#include "module/host/host_files.h"
#include "iwa/package/package_members.h"
#include "iwa/status.h"
#include "numfilter/numfilter.h"

namespace {

constexpr uint64_t kMaxMemberBytes = uint64_t{256} << 20;
constexpr uint64_t kMaxDocumentBytes = uint64_t{1} << 30;

int16_t LoadDocument(HostFile* package, IwaDocument& document) {
  std::vector<std::string> names;
  int16_t status = ListMembers(package, names);
  if (status != kIwaOk) return status;
  // A password-protected package keeps its archives encrypted.
  for (const std::string& name : names)
    if (HasSuffix(name, ".iwpv2")) return kIwaEncrypted;
  // Sorted only so that a fault is met at the same member every time.
  std::sort(names.begin(), names.end());
  bool any = false;
  for (const std::string& name : names) {
    if (!HasSuffix(name, ".iwa")) continue;
    any = true;
    HostMember member;
    status = OpenHostMember(package, name, kMaxMemberBytes, &member);
    if (status != kIwaOk) return status;
    // The member is closed whatever the reading ends in, an exhausted
    // memory included.
    try {
      status = AddMember(document.index, MemberSource(&member), static_cast<size_t>(kMaxDocumentBytes));
    } catch (...) {
      CloseHostMember(&member);
      throw;
    }
    CloseHostMember(&member);
    if (status != kIwaOk) return status;
  }
  if (!any) return kIwaNoPackage;
  status = SealIndex(document.index);
  if (status != kIwaOk) return status;
  return ListTables(document.index, document.tables);
}

int16_t OpenDocument(HostFile* file, uint32_t* openInfo, FilterProc* proc) {
  WriteOpenInfo(openInfo);
  StreamState& s = proc->state;
  std::memset(&s, 0, sizeof s);
  s.hostFile = file;
  if (file == nullptr) return kStatusOpenFailed;

  HostFile* package = file;
  if (file->request(&package, kRequestOpenPackage, nullptr, 0) != 0 || package == nullptr) return kStatusOpenFailed;
  s.packageFile = package;

  auto* document = new (std::nothrow) IwaDocument;
  int16_t status = document == nullptr ? kIwaTooLarge : kIwaOk;
  if (status == kIwaOk) {
    try {
      status = LoadDocument(package, *document);
    } catch (const std::bad_alloc&) {
      status = kIwaTooLarge;
    }
  }
  if (status != kIwaOk) {
    delete document;
    CloseHostFile(s.packageFile);
    return kStatusOpenFailed;
  }
  s.document = document;
  return kStatusOk;
}

void CloseDocument(FilterProc* proc) {
  StreamState& s = proc->state;
  delete s.document;
  s.document = nullptr;
  CloseHostFile(s.packageFile);
}

}  // namespace

extern "C" {

int16_t VwStreamOpen(HostFile* file, int32_t, int32_t, uint32_t* openInfo, FilterProc* proc) {
  return ExportCall(proc, int16_t{kStatusOpenFailed}, [&] { return OpenDocument(file, openInfo, proc); });
}

void VwStreamClose(int32_t, FilterProc* proc) {
  ExportCall(proc, 0, [&] {
    CloseDocument(proc);
    return 0;
  });
}

}  // extern "C"
