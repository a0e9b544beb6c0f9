/*
 * Forwards window work to the desktop backend and lets eye calls through only between a successful
 * BeginFrame and Present, while the headset's images are held.
 */
#include "ombrellui/headset_backend.h"

#include "engine/render/render_target.h"

namespace quillmar {

void HeadsetBackend::Attach(HeadsetEyeImages* eyes) {
  eyes_ = eyes;
  // Newly attached images count as not held until the next BeginFrame acquires them.
  drawing_ = false;
}

SurfaceSize HeadsetBackend::eye_size(int eye) const { return HasEye(eye) ? eyes_->eye_size(eye) : SurfaceSize{}; }

void HeadsetBackend::BindEyeFramebuffer(int eye) {
  if (HasEye(eye)) eyes_->BindEyeFramebuffer(eye);
}

Image HeadsetBackend::ReadEye(int eye, PixelFormat format) {
  if (!HasEye(eye)) return {};
  eyes_->BindEyeFramebuffer(eye);
  return ReadBoundFramebuffer(eyes_->eye_size(eye), format);
}

void HeadsetBackend::BeginFrame() {
  desktop_.BeginFrame();
  drawing_ = eyes_ != nullptr && eyes_->AcquireEyeImages();
}

void HeadsetBackend::Present() {
  if (eyes_) eyes_->SubmitEyeImages();
  drawing_ = false;
  desktop_.Present();
}

}  // namespace quillmar
