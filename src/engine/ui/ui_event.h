#pragma once

// The change and click events of controls: a multicast list of handlers.
// Adding appends, RemoveAll empties it (a control's handlers are replaced as
// a whole), Invoke calls all in order. A copy of a control (a template
// instantiated) starts with no handlers: handlers belong to the code that
// added them, not to the panel's data.

#include <functional>
#include <utility>

#include "engine/callback_list.h"

namespace quillmar::ui {

template <class... Args>
class UiEvent {
 public:
  UiEvent() = default;
  UiEvent(const UiEvent&) {}
  UiEvent& operator=(const UiEvent&) { return *this; }

  CallbackId Add(std::function<void(Args...)> handler) {
    ++count_;
    return list_.Add(std::move(handler));
  }
  void Remove(CallbackId id) {
    list_.Remove(id);
    if (count_ > 0) --count_;
  }
  void RemoveAll() {
    list_ = CallbackList<Args...>();
    count_ = 0;
  }
  // Handlers that throw are logged; the others still run.
  void Invoke(Args... args) { list_.Invoke(args...); }
  int handler_count() const { return count_; }

 private:
  CallbackList<Args...> list_;
  int count_ = 0;
};

}  // namespace quillmar::ui
