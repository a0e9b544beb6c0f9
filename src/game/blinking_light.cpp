/*
 * Makes a light flicker with an endless task that Start launches after filling in the light and
 * the random source, where none were set.
 */
#include "game/blinking_light.h"

#include <random>

#include "engine/frame_task.h"
#include "engine/render/renderer.h"
#include "ombrellui/ombrell.h"

namespace quillmar {
namespace {

FrameTask Blink(Lighting& lighting, Color c0, std::function<float(float, float)> random) {
  const Color white(1, 1, 1, 1);
  for (;;) {
    lighting.light_color = white;
    co_await WaitSeconds(random(BlinkingLight::kOnMin, BlinkingLight::kOnMax));
    // A factor of 0 stays white, 1 gives the light's own colour.
    lighting.light_color = white + (c0 - white) * random(0, 1);
    co_await WaitSeconds(random(BlinkingLight::kFlickerMin, BlinkingLight::kFlickerMax));
  }
}

}  // namespace

void BlinkingLight::Start() {
  if (!lighting) {
    Renderer* renderer = Ombrell::renderer();
    if (!renderer) return;  // nothing is lit
    lighting = &renderer->lighting();
  }
  if (!random) {
    // Shared, so copies of the function advance one generator instead of repeating its numbers.
    random = [engine = std::make_shared<std::minstd_rand>(std::random_device()())](float lo, float hi) {
      return std::uniform_real_distribution<float>(lo, hi)(*engine);
    };
  }
  // Read before the task starts, because its first step overwrites the colour with white.
  c0_ = lighting->light_color;
  StartTask(Blink(*lighting, c0_, random));
}

}  // namespace quillmar
