#include "sim/cell_table.h"

#include <algorithm>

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
  const size_t units = (bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
  buffer_ = std::make_unique_for_overwrite<std::max_align_t[]>(std::max<size_t>(units, 1));
  bytes_ = units * sizeof(std::max_align_t);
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
