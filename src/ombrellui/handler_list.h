#pragma once

// A multicast list of controller-event handlers. Adding appends and gives an
// id; removing takes out the one handler of that id; invoking calls them in
// order of addition. A handler that throws is reported and the ones after it
// still run, so one faulty listener cannot silence the others.

#include <cstdint>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

namespace quillmar {

using HandlerId = uint64_t;

template <class... Args>
class HandlerList {
 public:
  using Handler = std::function<void(Args...)>;

  // `changed` runs after every add and remove (the tracker refreshes its
  // event bits).
  explicit HandlerList(std::function<void()> changed = nullptr) : changed_(std::move(changed)) {}
  HandlerList(const HandlerList&) = delete;
  HandlerList& operator=(const HandlerList&) = delete;

  HandlerId Add(Handler handler) {
    entries_.push_back({next_id_, std::move(handler)});
    if (changed_) changed_();
    return next_id_++;
  }
  bool Remove(HandlerId id) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->id == id) {
        entries_.erase(it);
        if (changed_) changed_();
        return true;
      }
    }
    return false;
  }
  bool empty() const { return entries_.empty(); }
  void Clear() {
    entries_.clear();
    if (changed_) changed_();
  }

  // A one-shot list: empties itself, then calls the handlers it had; those
  // added meanwhile wait for the next call.
  template <class Report>
  void InvokeAndClear(const Report& report, Args... args) {
    const std::vector<Entry> once = std::move(entries_);
    entries_.clear();
    for (const Entry& entry : once) {
      try {
        entry.handler(args...);
      } catch (...) {
        report(std::current_exception());
      }
    }
  }

  // Calls a snapshot of the handlers (a handler may add or remove others);
  // `report` gets each exception.
  template <class Report>
  void Invoke(const Report& report, Args... args) const {
    const std::vector<Entry> snapshot = entries_;
    for (const Entry& entry : snapshot) {
      try {
        entry.handler(args...);
      } catch (...) {
        report(std::current_exception());
      }
    }
  }

 private:
  struct Entry {
    HandlerId id;
    Handler handler;
  };
  std::function<void()> changed_;
  std::vector<Entry> entries_;
  HandlerId next_id_ = 1;
};

}  // namespace quillmar
