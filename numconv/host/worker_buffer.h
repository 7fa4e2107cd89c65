#ifndef NUMCONV_HOST_WORKER_BUFFER_H
#define NUMCONV_HOST_WORKER_BUFFER_H

// The one block of memory a batch worker lends to the filter for the
// member of each document in turn (request 43), so that every document
// after the first reads into memory that is mapped already instead of a
// fresh allocation. One lend at a time; the block grows to the largest
// size asked and goes with the WorkerBuffer, except that a lend larger
// than the keep limit releases it when it comes back (an outsized
// document does not pin its memory for the rest of the batch), and that a
// member the filter reads into its own memory (a gzip member, of unknown
// size) releases it before: the worker never holds two. A one-document
// run lends one too: its block is backed by huge pages where the system
// has them (see member_block.h).

#include <cstddef>

#include "numconv/host/member_block.h"

namespace numconv {

// Members above this size (the padding the filter asks for included) get
// their block for their own document only.
constexpr size_t kDefaultKeepLimit = size_t(256) << 20;

class WorkerBuffer {
 public:
  explicit WorkerBuffer(size_t keepLimit = kDefaultKeepLimit) : keepLimit_(keepLimit) {}
  ~WorkerBuffer() { FreeMemberBlock(&block_); }
  WorkerBuffer(const WorkerBuffer&) = delete;
  WorkerBuffer& operator=(const WorkerBuffer&) = delete;

  // At least `size` bytes of any content; null while a lend is out or
  // when memory ran out.
  void* Lend(size_t size);
  // The lent block is the worker's again.
  void Return();
  // Frees the block unless it is lent: before a document whose member the
  // filter reads into memory of its own.
  void Release();

  size_t capacity() const { return capacity_; }
  bool lent() const { return lent_; }

 private:
  MemberBlock block_;
  size_t capacity_ = 0;
  size_t keepLimit_;
  bool lent_ = false;
};

// The calling thread's WorkerBuffer, made at its first use and released
// when the thread ends: for hosts whose workers are threads they do not
// own (a Python thread pool).
WorkerBuffer& ThreadWorkerBuffer();

}  // namespace numconv

#endif
