/*
 * Sets the seated height offset from a hand after one ready grip has been held near one spot for
 * long enough. Update runs the whole count: hold_ is the hold being timed, and set_until_let_go_
 * blocks another until no ready controller grips.
 */
#include "game/seated_height_gesture.h"

#include "game/comfort_settings.h"

namespace quillmar {

void SeatedHeightGesture::Reset() {
  hold_.reset();
  set_until_let_go_ = false;
}

void SeatedHeightGesture::Update(std::span<Controller* const> controllers, double now) {
  Controller* gripping = nullptr;
  int grips = 0;
  for (Controller* controller : controllers) {
    if (controller == nullptr || !controller->gripPressed() || !controller->isReady()) continue;
    gripping = controller;
    ++grips;
  }
  if (grips == 0) set_until_let_go_ = false;
  if (grips != 1 || set_until_let_go_) {
    hold_.reset();
    return;
  }
  const Vec3 at = gripping->position();
  // A new hold, or the hand moved on: the two seconds start again here.
  if (!hold_ || hold_->hand.get() != gripping || glm::length(at - hold_->at) > kStillDistance) {
    hold_ = Hold{gripping, now, at};
    return;
  }
  if (now - hold_->since < kHoldSeconds) return;
  ComfortSettings::SetSeatedHeightOffset(ComfortSettings::SeatedHeightOffsetForHand(*gripping));
  gripping->HapticPulse(kSetPulse);
  hold_.reset();
  set_until_let_go_ = true;
}

}  // namespace quillmar
