#ifndef NUMFILTER_HOST_HOST_FILE_H
#define NUMFILTER_HOST_HOST_FILE_H

// The host's file object. The host owns it and lays out its own data after
// the operation table; the filter and the XML reader see only the table.
// Close is the first operation and request the seventh: hosts built against
// the module rely on those two places. The ones between serve the reader.

#include <cstdint>

struct HostFile;

// Result 0 is success for every operation that returns one.
typedef void (*HostFileCloseFn)(HostFile* file);
// Reads up to `count` bytes at the current offset; `*got` receives how many
// (0 at the end of the file).
typedef int32_t (*HostFileReadFn)(HostFile* file, void* buffer, uint32_t count, uint32_t* got);
typedef int32_t (*HostFileSeekFn)(HostFile* file, uint32_t offset);
typedef int32_t (*HostFileTellFn)(HostFile* file, uint32_t* offset);
// Size in bytes; a host that cannot tell returns non-zero and the reader
// reads to the end instead.
typedef int32_t (*HostFileSizeFn)(HostFile* file, uint32_t* size);
// `slot` holds the object the request is made on (request 39) or receives
// the object the request opens (request 40).
typedef int32_t (*HostFileRequestFn)(HostFile** slot, int32_t code, void* argument, int32_t reserved);

struct HostFile {
  HostFileCloseFn close;
  HostFileReadFn read;
  HostFileSeekFn seek;
  HostFileTellFn tell;
  HostFileSizeFn size;
  void* reserved;  // always null; keeps request in the seventh place
  HostFileRequestFn request;
};

enum HostFileRequestCode : int32_t {
  kRequestOpenPackage = 39,
  kRequestOpenMember = 40,
};

// Argument of request 40: the containing package, followed directly by the
// member's name as zero-terminated 8-bit text.
struct MemberRequest {
  HostFile* package;
  char name[16];
};

#endif
