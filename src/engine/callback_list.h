#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "engine/log.h"

namespace quillmar {

using CallbackId = uint64_t;

// A multicast list: Add appends, Remove takes one out, Invoke calls all in
// the order they were added. Callbacks added while it is invoked wait for the
// next invocation; removed ones are no longer called. A callback that
// throws is logged and the others still run.
template <class... Args>
class CallbackList {
 public:
  CallbackId Add(std::function<void(Args...)> callback) {
    entries_.push_back({next_id_, std::move(callback)});
    return next_id_++;
  }
  void Remove(CallbackId id) {
    for (auto& entry : entries_) {
      if (entry.id == id) entry.id = 0;
    }
  }
  // May be called again from inside a callback; removed entries are only
  // dropped once the outermost invocation is over.
  void Invoke(Args... args) {
    const std::size_t count = entries_.size();
    ++invoking_;
    for (std::size_t i = 0; i < count; ++i) {
      if (entries_[i].id == 0) continue;
      auto callback = entries_[i].call;  // the list may grow while it runs
      try {
        callback(args...);
      } catch (const std::exception& error) {
        Log::Exception(error);  // the others still run
      }
    }
    if (--invoking_ == 0) std::erase_if(entries_, [](const Entry& entry) { return entry.id == 0; });
  }
  bool empty() const {
    for (const Entry& entry : entries_) {
      if (entry.id != 0) return false;
    }
    return true;
  }

 private:
  struct Entry {
    CallbackId id;
    std::function<void(Args...)> call;
  };
  std::vector<Entry> entries_;
  CallbackId next_id_ = 1;
  int invoking_ = 0;
};

}  // namespace quillmar
