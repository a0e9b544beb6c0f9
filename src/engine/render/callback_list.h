#pragma once

// A multicast list of callbacks: Add appends, Remove takes one out, Invoke
// calls all in the order they were added; callbacks added during an
// invocation wait for the next one.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace quillmar {

template <class... Args>
class RenderCallbacks {
 public:
  using Id = uint64_t;
  Id Add(std::function<void(Args...)> callback) {
    entries_.push_back({next_id_, std::move(callback)});
    return next_id_++;
  }
  void Remove(Id id) {
    for (Entry& entry : entries_) {
      if (entry.id == id) entry.id = 0;
    }
  }
  void Invoke(Args... args) {
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (entries_[i].id == 0) continue;
      auto callback = entries_[i].call;  // the list may grow while it runs
      callback(args...);
    }
    std::erase_if(entries_, [](const Entry& entry) { return entry.id == 0; });
  }
  bool empty() const { return entries_.empty(); }

 private:
  struct Entry {
    Id id;
    std::function<void(Args...)> call;
  };
  std::vector<Entry> entries_;
  Id next_id_ = 1;
};

}  // namespace quillmar
