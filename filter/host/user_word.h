#ifndef NUMFILTER_HOST_USER_WORD_H
#define NUMFILTER_HOST_USER_WORD_H

#include <cstdint>

// A word that carries an address: 32 bits on the 32-bit target, as wide as
// a pointer elsewhere, so that a 64-bit host can pass its own context.
typedef uintptr_t UserWord;

#endif
