#ifndef NUMFILTER_IWA_STATUS_H
#define NUMFILTER_IWA_STATUS_H

// The statuses the module's readers return. 0 goes on; any other value
// stops the reader that met it and every reader above it.

#include <cstdint>

constexpr int16_t kIwaOk = 0;
constexpr int16_t kIwaTruncated = 1;      // a length or a field reaches past its buffer
constexpr int16_t kIwaBadSnappy = 2;      // a compressed block that cannot be decoded
constexpr int16_t kIwaBadWire = 3;        // a message that is not protocol-buffer wire data
constexpr int16_t kIwaMissingObject = 4;  // a reference to an object that is not there or not of its kind
constexpr int16_t kIwaBadCell = 5;        // a cell record that does not fit its buffer
constexpr int16_t kIwaTooLarge = 6;       // a count or size beyond what the format allows
constexpr int16_t kIwaNoPackage = 7;      // the host gave no package, member list or member
constexpr int16_t kIwaEncrypted = 8;      // a password-protected document
constexpr int16_t kIwaDuplicate = 9;      // two objects with one identifier

#endif
