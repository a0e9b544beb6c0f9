#pragma once

#include "engine/stack_trace.h"

namespace quillmar {

// A base of the engine's own error types: the stack at the moment the error
// was made, which is where it is thrown. The log shows it for an error that
// a handler threw, instead of the stack of the place that caught it.
class ThrownAt {
 public:
  ThrownAt();
  const StackFrames& thrown_at() const { return thrown_at_; }

 private:
  StackFrames thrown_at_;
};

}  // namespace quillmar
