#ifndef NUMFILTER_IWA_PACKAGE_PACKAGE_MEMBERS_H
#define NUMFILTER_IWA_PACKAGE_PACKAGE_MEMBERS_H

// The package through the host's requests: the list of member names, and
// one member's bytes as they are read.

#include <cstdint>
#include <string>
#include <vector>

#include "iwa/archive/chunk_stream.h"
#include "numfilter/numfilter.h"

// The names of the package's members (request 42).
int16_t ListMembers(HostFile* package, std::vector<std::string>& names);

// A member opened through the host (request 41), read as a ByteSource; a
// member longer than `limit` bytes gives kIwaTooLarge.
struct HostMember {
  HostFile* file;
  uint64_t read;
  uint64_t limit;
};

int16_t OpenHostMember(HostFile* package, const std::string& name, uint64_t limit, HostMember* member);
ByteSource MemberSource(HostMember* member);
void CloseHostMember(HostMember* member);

// True for names ending in `suffix`.
bool HasSuffix(const std::string& name, const char* suffix);

#endif
