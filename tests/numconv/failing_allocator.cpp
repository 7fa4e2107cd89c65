// Linked into a test build of numconv: the allocation functions, with the
// n-th allocation of the process made to fail, n from the environment
// variable NUMCONV_FAIL_ALLOCATION (unset or 0: none fails). With
// NUMCONV_COUNT_ALLOCATIONS set, the number of allocations made is printed
// to standard error at exit, so a test knows how many there are to fail.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

std::atomic<unsigned long> made{0};

unsigned long FailingOne() {
  static const unsigned long n = [] {
    const char* text = std::getenv("NUMCONV_FAIL_ALLOCATION");
    return text != nullptr ? std::strtoul(text, nullptr, 10) : 0ul;
  }();
  return n;
}

struct CountAtExit {
  ~CountAtExit() {
    if (std::getenv("NUMCONV_COUNT_ALLOCATIONS") != nullptr) std::fprintf(stderr, "allocations: %lu\n", made.load());
  }
} countAtExit;

void* Allocate(std::size_t size) {
  unsigned long n = ++made;
  if (n == FailingOne()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) {
  void* p = Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
