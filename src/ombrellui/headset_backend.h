#pragma once

// The render backend of a headset: the desktop backend's window (or
// off-screen image) stays the main view, a mirror of the centre eye, and a
// headset lends the eye images for each frame. The renderer sees only the
// backend interface; the runtime's side stays behind HeadsetEyeImages.

#include "engine/render/render_backend.h"

namespace quillmar {

// What a headset lends the backend, frame by frame.
class HeadsetEyeImages {
 public:
  virtual ~HeadsetEyeImages() = default;
  virtual int eye_count() const = 0;
  virtual SurfaceSize eye_size(int eye) const = 0;
  // Takes this frame's images; false when the headset wants no picture this
  // frame (the eye cameras then draw nothing).
  virtual bool AcquireEyeImages() = 0;
  virtual void BindEyeFramebuffer(int eye) = 0;
  // Hands the images back and submits the frame, drawn or not.
  virtual void SubmitEyeImages() = 0;
};

class HeadsetBackend final : public RenderBackend {
 public:
  explicit HeadsetBackend(RenderBackend& desktop) : desktop_(desktop) {}

  // The headset's images from now on; null when the headset goes.
  void Attach(HeadsetEyeImages* eyes);
  bool attached() const { return eyes_ != nullptr; }

  std::string_view name() const override { return "headset"; }
  SurfaceSize window_size() const override { return desktop_.window_size(); }
  void BindWindowFramebuffer() override { desktop_.BindWindowFramebuffer(); }
  bool PollEvents() override { return desktop_.PollEvents(); }

  // Eyes count only while this frame's images are held.
  int eye_count() const override { return drawing_ ? eyes_->eye_count() : 0; }
  SurfaceSize eye_size(int eye) const override;
  void BindEyeFramebuffer(int eye) override;
  Image ReadEye(int eye, PixelFormat format) override;

  void BeginFrame() override;
  void Present() override;

 private:
  bool HasEye(int eye) const { return eye >= 0 && eye < eye_count(); }

  RenderBackend& desktop_;
  HeadsetEyeImages* eyes_ = nullptr;
  bool drawing_ = false;
};

}  // namespace quillmar
