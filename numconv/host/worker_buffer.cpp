#include "numconv/host/worker_buffer.h"

#include <new>

namespace numconv {

void* WorkerBuffer::Lend(size_t size) {
  if (lent_) return nullptr;
  if (size > capacity_) {
    // The old block goes first, so that the worker never holds two; its
    // content is nobody's.
    block_.reset();
    capacity_ = 0;
    // Not zeroed: the filter writes the member over it, and untouched
    // pages stay unmapped.
    block_.reset(new (std::nothrow) unsigned char[size]);
    if (!block_) return nullptr;
    capacity_ = size;
  }
  lent_ = true;
  return block_.get();
}

void WorkerBuffer::Return() {
  lent_ = false;
  if (capacity_ > keepLimit_) {
    block_.reset();
    capacity_ = 0;
  }
}

void WorkerBuffer::Release() {
  if (lent_) return;
  block_.reset();
  capacity_ = 0;
}

WorkerBuffer& ThreadWorkerBuffer() {
  thread_local WorkerBuffer buffer;
  return buffer;
}

}  // namespace numconv
