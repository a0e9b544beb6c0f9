#pragma once

// Setting the seated height by hand: hold one grip for two seconds with the
// hand still (within 3 cm) at the height the factory should stand at. It
// counts only where a grip moves nothing, so it never takes a grip that
// holds the factory or a panel: the scene loader runs it while there is no
// grip gesture or the gesture has nothing to move. Both grips, or a hand
// that moves, start the count again; once set, the grips are let go before
// it can be set again.

#include <optional>
#include <span>

#include "engine/ref.h"
#include "grid/math.h"
#include "ombrellui/controller.h"

namespace quillmar {

class SeatedHeightGesture {
 public:
  static constexpr double kHoldSeconds = 2.0;
  static constexpr float kStillDistance = 0.03f;  // metres
  static constexpr int kSetPulse = 2000;          // microseconds of haptics when set

  // Once a frame; `now` in unscaled seconds.
  void Update(std::span<Controller* const> controllers, double now);
  void Reset();

 private:
  struct Hold {
    Ref<Controller> hand;
    double since = 0;
    Vec3 at{0};
  };
  std::optional<Hold> hold_;
  bool set_until_let_go_ = false;
};

}  // namespace quillmar
