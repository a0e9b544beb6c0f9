#include "engine/thrown_at.h"

namespace quillmar {

// Never inlined, so the one frame skipped is always this constructor's.
[[gnu::noinline]] ThrownAt::ThrownAt() : thrown_at_(CaptureStack(1)) {}

}  // namespace quillmar
