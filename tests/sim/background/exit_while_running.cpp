// Starts background work that is still running or waiting when main returns:
// the process must end at once, cleanly, with nothing to report.

#include <memory>
#include <thread>

#include "sim/background/bkgnd_thread.h"
#include "sim/background/geom_thread.h"

namespace {

struct Endless {
  bool is_invalid = false;
};

}  // namespace

int main() {
  using quillmar::BasicGeomThread;
  using Ptr = BasicGeomThread<Endless>::GeometryPtr;
  // One thread computing (a step that never finishes quickly) ...
  static BasicGeomThread<Endless> computing(std::make_shared<const Endless>(), [](const Ptr& g) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return g;
  });
  // ... one waiting for credits ...
  static BasicGeomThread<Endless> waiting(std::make_shared<const Endless>(),
                                          [](const Ptr& g) { return g; });
  // ... and a job on the shared worker that is still running.
  static quillmar::BkgndThread::Compute<int> job([] {
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return 0;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return 0;
}
