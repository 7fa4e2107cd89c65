#ifndef NUMFILTER_IWA_SNAPPY_BYTE_BUFFER_H
#define NUMFILTER_IWA_SNAPPY_BYTE_BUFFER_H

// Bytes a decoder writes before anything reads them: growing the buffer
// leaves the new bytes uninitialised instead of zeroing them first, which
// on large archives costs as much as a good part of the decoding.

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  // Value-initialisation (what resize asks for) becomes default
  // initialisation: no write at all for bytes.
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using ByteBuffer = std::vector<uint8_t, UninitialisedAllocator<uint8_t>>;

#endif
