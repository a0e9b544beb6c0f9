#include "sim/cell_table.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace quillmar {
namespace {

// A step holds three dense tables; a thread that runs several updaters at
// once (a test, the initial weld mesh) needs a few more.
constexpr size_t kKeptBuffers = 8;

}  // namespace

std::vector<DenseTableMemory::Buffer>& DenseTableMemory::FreeBuffers() {
  thread_local std::vector<Buffer> free_buffers;
  return free_buffers;
}

DenseTableMemory::DenseTableMemory(size_t bytes) {
  std::vector<Buffer>& free_buffers = FreeBuffers();
  // The smallest kept buffer that is large enough.
  auto best = free_buffers.end();
  for (auto it = free_buffers.begin(); it != free_buffers.end(); ++it) {
    if (it->bytes >= bytes && (best == free_buffers.end() || it->bytes < best->bytes)) best = it;
  }
  if (best != free_buffers.end()) {
    buffer_ = std::move(best->memory);
    bytes_ = best->bytes;
    free_buffers.erase(best);
    return;
  }
  bytes_ = bytes;
  buffer_ = Allocate(bytes_);
}

void DenseTableMemory::Free::operator()(std::byte* memory) const { std::free(memory); }

DenseTableMemory::Memory DenseTableMemory::Allocate(size_t& bytes) {
  // A large factory's tables span tens of megabytes, looked up all over:
  // in pages of 2 MB their addresses stay in the processor's translation
  // cache.
  constexpr size_t kHugePage = size_t{2} << 20;
  const size_t alignment = bytes >= 2 * kHugePage ? kHugePage : alignof(std::max_align_t);
  bytes = std::max((bytes + alignment - 1) / alignment * alignment, alignment);
  auto* memory = static_cast<std::byte*>(std::aligned_alloc(alignment, bytes));
  if (memory == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  if (alignment == kHugePage) madvise(memory, bytes, MADV_HUGEPAGE);
#endif
  return Memory(memory);
}

DenseTableMemory::~DenseTableMemory() {
  std::vector<Buffer>& free_buffers = FreeBuffers();
  if (free_buffers.size() >= kKeptBuffers) {
    // Drop the smallest kept buffer, unless this one is smaller still.
    const auto smallest = std::min_element(
        free_buffers.begin(), free_buffers.end(),
        [](const Buffer& a, const Buffer& b) { return a.bytes < b.bytes; });
    if (smallest->bytes >= bytes_) return;
    free_buffers.erase(smallest);
  }
  free_buffers.push_back({std::move(buffer_), bytes_});
}

}  // namespace quillmar
