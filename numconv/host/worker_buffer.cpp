#include "numconv/host/worker_buffer.h"

namespace numconv {

void* WorkerBuffer::Lend(size_t size) {
  if (lent_) return nullptr;
  if (size > capacity_) {
    // The old block goes first, so that the worker never holds two; its
    // content is nobody's.
    FreeMemberBlock(&block_);
    capacity_ = 0;
    block_ = AllocateMemberBlock(size);
    if (block_.bytes == nullptr) return nullptr;
    capacity_ = size;
  }
  lent_ = true;
  return block_.bytes;
}

void WorkerBuffer::Return() {
  lent_ = false;
  if (capacity_ > keepLimit_) {
    FreeMemberBlock(&block_);
    capacity_ = 0;
  }
}

void WorkerBuffer::Release() {
  if (lent_) return;
  FreeMemberBlock(&block_);
  capacity_ = 0;
}

WorkerBuffer& ThreadWorkerBuffer() {
  thread_local WorkerBuffer buffer;
  return buffer;
}

}  // namespace numconv
