// Set before main, so before any GL context or sound device exists: the
// software GL driver rasterises on the drawing thread, and OpenAL Soft
// stays off the sound server. Neither's own threads are visible to
// ThreadSanitizer, which would report their internals as races.

#include <cstdlib>

namespace {
const bool kQuietDriverThreads = [] {
  ::setenv("LP_NUM_THREADS", "0", /*overwrite=*/0);
  ::setenv("ALSOFT_DRIVERS", "null", /*overwrite=*/0);
  return true;
}();
}  // namespace
