#ifndef NUMFILTER_IWA_PACKAGE_PACKAGE_MEMBERS_H
#define NUMFILTER_IWA_PACKAGE_PACKAGE_MEMBERS_H

// The package through the host's requests: the list of member names, and
// one member's bytes read whole.

#include <cstdint>
#include <string>
#include <vector>

#include "iwa/snappy/byte_buffer.h"
#include "numfilter/numfilter.h"

// The names of the package's members (request 42).
int16_t ListMembers(HostFile* package, std::vector<std::string>& names);

// The bytes of member `name` (request 41), at most `limit` of them.
int16_t ReadMember(HostFile* package, const std::string& name, uint64_t limit, ByteBuffer& bytes);

// True for names ending in `suffix`.
bool HasSuffix(const std::string& name, const char* suffix);

#endif
