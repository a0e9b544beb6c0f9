/*
 * Replaces the global operator new and delete with counting ones. The forms below all lead to
 * Allocate or Free, which call the C allocator and keep two atomic counters that HeapAllocations
 * and HeapBytesInUse read.
 */
#include "allocation_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace quillmar::bench {
namespace {

// Constant-initialized, so the counters are ready for allocations made by static constructors.
// Relaxed order is enough because they guard no other data.
std::atomic<int64_t> g_allocations{0};
std::atomic<int64_t> g_bytes{0};

void* Allocate(std::size_t size, std::size_t alignment) {
  // malloc(0) may return null, which would be taken for a failure below, while operator new must
  // give a non-null pointer.
  if (size == 0) size = 1;
  // The plain forms pass alignment 0 and so use malloc. For aligned_alloc the size is rounded up
  // to a multiple of the alignment: 100 bytes at 64 become 128.
  void* p = alignment <= alignof(std::max_align_t)
                ? std::malloc(size)
                : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (p == nullptr) throw std::bad_alloc();
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // Counts the usable size, not the requested one, because Free can ask for the same figure again
  // from the pointer alone.
  g_bytes.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  return p;
}

void Free(void* p) noexcept {
  if (p == nullptr) return;
  // The size must be read before free, after which p is no longer valid.
  g_bytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

int64_t HeapAllocations() {
  return g_allocations.load(std::memory_order_relaxed);
}
int64_t HeapBytesInUse() {
  return g_bytes.load(std::memory_order_relaxed);
}

}  // namespace quillmar::bench

using quillmar::bench::Allocate;
using quillmar::bench::Free;

void* operator new(std::size_t size) {
  return Allocate(size, 0);
}
void* operator new[](std::size_t size) {
  return Allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t a) {
  return Allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return Allocate(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // An exception leaving a noexcept function would end the program, so the failure becomes null
  // here.
  try {
    return Allocate(size, 0);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size, 0);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept {
  Free(p);
}
void operator delete[](void* p) noexcept {
  Free(p);
}
// The size argument goes unused, since Free asks the allocator.
void operator delete(void* p, std::size_t) noexcept {
  Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  Free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  Free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  Free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  Free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  Free(p);
}
