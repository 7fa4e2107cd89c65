// Opening a document in a FilterProc and closing it again.
//
// What the open obtains (the package, the member, the reader block) is
// recorded in the StreamState as it is obtained, and only then; the close
// releases exactly what is recorded and clears each field as it goes. So a
// close after a failed open releases only what that open got, and a second
// close finds nothing left to release.

#include <cstring>

#include "filter/frame/filter_proc.h"
#include "module/frame/export_call.h"
#include "module/host/host_files.h"
#include "numfilter/numfilter.h"
#include "filter/frame/tag_maps.h"
#include "module/host/process_heap.h"

namespace {

// Request 40 on the package for one member; `memberFile` is set only when
// the member opened.
bool OpenMember(StreamState& s, const char* name) {
  MemberRequest request = {};
  request.package = s.packageFile;
  std::strncpy(request.name, name, sizeof request.name - 1);
  HostFile* member = nullptr;
  if (s.packageFile->request(&member, kRequestOpenMember, &request, 0) != 0 || member == nullptr) return false;
  s.memberFile = member;
  return true;
}

int16_t OpenDocument(HostFile* file, uint32_t* openInfo, FilterProc* proc) {
  WriteOpenInfo(openInfo);
  StreamState& s = proc->state;
  std::memset(&s, 0, sizeof s);
  s.hostFile = file;
  s.defaultDurationRef = kNoDurationFormat;
  if (file == nullptr) return kStatusOpenFailed;

  // The host may put another object in the slot; until the request
  // succeeds the package is not ours to close.
  HostFile* package = file;
  if (file->request(&package, kRequestOpenPackage, nullptr, 0) != 0 || package == nullptr) return kStatusOpenFailed;
  s.packageFile = package;

  if (!OpenMember(s, "index.apxl") && !OpenMember(s, "index.xml")) {
    CloseHostFile(s.packageFile);
    return kStatusOpenFailed;
  }

  // Without a reader block the document cannot be read; give back what
  // this open obtained, so a host that never closes a failed open loses
  // nothing.
  auto* reader = static_cast<XmlReader*>(HeapAlloc(GetProcessHeap(), 0, sizeof(XmlReader)));
  if (reader == nullptr) {
    CloseHostFile(s.memberFile);
    CloseHostFile(s.packageFile);
    return kStatusOpenFailed;
  }
  s.reader = reader;
  // A reader that could not start (the member unreadable, no memory)
  // refuses the tag maps with its failure, which ends the open below.
  UTXMLInit(reader, s.memberFile);

  // A map that will not register leaves everything in place for the close.
  // A reader that found no memory for the member says so, as any other
  // call that runs out of memory does.
  for (const TagMap& map : kTagMaps) {
    int16_t status =
        UTXMLAddTagMap(reader, map.namespaceUri, map.namespaceNumber, map.namespaceNumber, map.entries, map.count);
    if (status == kXmlErrorMemory) SOAbort(proc, kAbortNoMemory);
    if (status != 0) return kStatusOpenFailed;
  }
  return 0;
}

void CloseDocument(FilterProc* proc) {
  StreamState& s = proc->state;
  if (s.styleTable.block != nullptr) HeapFree(GetProcessHeap(), 0, s.styleTable.block);
  s.styleTable = StyleTable{};
  // The reader first: its buffer may be the member's, lent by the host.
  if (s.reader != nullptr) {
    XmlReader* reader = s.reader;
    s.reader = nullptr;
    UTXMLDeInit(reader);
    HeapFree(GetProcessHeap(), 0, reader);
  }
  CloseHostFile(s.memberFile);
  CloseHostFile(s.packageFile);
}

}  // namespace

extern "C" {

int16_t VwStreamOpen(HostFile* file, int32_t, int32_t, uint32_t* openInfo, FilterProc* proc) {
  return ExportCall(proc, int16_t{kStatusOpenFailed}, [&] { return OpenDocument(file, openInfo, proc); });
}

void VwStreamClose(int32_t, FilterProc* proc) {
  ExportCall(proc, [&] { CloseDocument(proc); });
}

}  // extern "C"
