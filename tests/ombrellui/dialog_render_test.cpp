// A dialog's image, drawn for real on an off-screen renderer: when it is
// drawn, what a copy and a given image get, a lost image, and what a hand
// changes showing in the next image.

#include "ombrellui/dialog_fixture.h"

namespace quillmar::testing {
namespace {

// The centre of the toggle's box and also of its mark, so one pixel shows both states.
constexpr Vec2 kPanelBox{20, 20};

// Asks the dialog to draw `count` times from its own update.
class Asker : public SceneComponent {
 public:
  Dialog* dialog = nullptr;
  int count = 0;
  // Stays -1 until Update has asked, so a test can't mistake a missing request for a count of
  // zero.
  int drawn_when_asked = -1;

 protected:
  void Update() override {
    if (!dialog || count == 0) return;
    for (int i = 0; i < count; ++i) dialog->ScheduleRendering();
    // Read in the same update as the requests: a drawing made on the spot would already be counted
    // here.
    drawn_when_asked = dialog->render_count();
    count = 0;
  }
};

class DialogRenderTest : public DialogTest {
 protected:
  // The pixel of the dialog's image at a canvas point (y up).
  static Pixel PixelAt(Dialog& dialog, Vec2 canvas) {
    auto* renderer = dialog.node().GetComponent<DialogRenderer>();
    const quillmar::Image image = renderer->panel_image()->Read();
    const Vec2 p = renderer->ScreenPoint(dialog.node().TransformPoint(Vec3(canvas, 0)));
    // Screen points count y from the bottom, image rows from the top. Canvas (20, 20) is 80 pixels
    // up in the 120-pixel image, which is row 119 - 80 = 39.
    return image.At(static_cast<int>(p.x), image.height() - 1 - static_cast<int>(p.y));
  }
};

TEST_F(DialogRenderTest, ManyRequestsInAFrameDrawOnceAfterTheControllersUpdate) {
  Dialog& dialog = MakePanel();
  // Lets the drawing caused by showing the panel pass, so the count taken next is a steady base.
  RunFrames(1);
  const int before = dialog.render_count();
  Asker& asker = engine().CreateNode("asker").AddComponent<Asker>();
  asker.dialog = &dialog;
  asker.count = 5;
  RunFrames(2);
  EXPECT_EQ(asker.drawn_when_asked, before) << "not while asked";
  EXPECT_EQ(dialog.render_count(), before + 1);
}

TEST_F(DialogRenderTest, ADialogDisabledWhileADrawingWaitsDrawsWhenEnabledAgain) {
  Dialog& dialog = MakePanel();
  RunFrames(1);
  const int before = dialog.render_count();
  // Called between frames, so the request is still waiting when the dialog is disabled.
  dialog.ScheduleRendering();
  EXPECT_EQ(dialog._scheduled, Dialog::Schedule::PendingRender);
  dialog.SetEnabled(false);
  RunFrames(2);
  EXPECT_EQ(dialog.render_count(), before);
  EXPECT_EQ(dialog._scheduled, Dialog::Schedule::Disabled);
  dialog.ScheduleRendering();  // nothing while disabled
  dialog.SetEnabled(true);
  RunFrames(1);
  // Exactly one more: the request from before the disabling and the one made meanwhile don't add
  // up to two drawings.
  EXPECT_EQ(dialog.render_count(), before + 1);
  EXPECT_EQ(dialog._scheduled, Dialog::Schedule::Waiting);
}

TEST_F(DialogRenderTest, AToggleClickedByAHandShowsInTheNextImage) {
  Dialog& dialog = MakePanel();
  hand(1).position = At(kPanelBox);
  RunFrames(2);
  const Pixel off = PixelAt(dialog, kPanelBox);
  // The grey of 0.8 is about 204, while the panel's background is 230, so the limit also tells the
  // box from a bare panel.
  EXPECT_LT(off.r, 220) << "the grey box";
  Trigger(1, true);
  Trigger(1, false);
  EXPECT_TRUE(dialog.Get<bool>("Check"));
  const Pixel on = PixelAt(dialog, kPanelBox);
  EXPECT_GT(on.r, 200);
  // The mark's green is 0.1, about 26, against about 204 for the box. Red is high in both, so
  // green is what proves the mark is drawn.
  EXPECT_LT(on.g, 80) << "the red mark, drawn without anyone asking";
}

TEST_F(DialogRenderTest, TheImageShowsOnAFrontAndABackQuadAndACopyMakesItsOwn) {
  Dialog& dialog = MakePanel();
  RunFrames(1);
  auto* renderer = dialog.node().GetComponent<DialogRenderer>();
  ASSERT_NE(renderer->quad.get(), nullptr);
  ASSERT_NE(renderer->back_quad.get(), nullptr);
  EXPECT_TRUE(renderer->own_render_texture);
  EXPECT_EQ(renderer->render_texture->size(), (SurfaceSize{200, 120}));
  // The panel's colour in bytes: 0.9 * 255 rounds to 230 and 0.95 * 255 to 242.
  EXPECT_EQ(Pixel(PixelAt(dialog, Vec2(0, 50))), (Pixel{230, 230, 242, 255})) << "the background";

  hand(1).position = Vec3(0, 1.2f, 0.4f);
  RunFrames(1);
  Dialog* copy = dialog.MakePopup(controller(1));
  ASSERT_NE(copy, nullptr);
  RunFrames(2);
  auto* copied = copy->node().GetComponent<DialogRenderer>();
  ASSERT_NE(copied, nullptr);
  ASSERT_TRUE(copied->prepared());
  EXPECT_NE(copied->render_texture, renderer->render_texture);
  EXPECT_NE(copied->ortho_camera.get(), renderer->ortho_camera.get());
  int quads = 0;
  // Nodes on their way out may still be listed among the children, so they are skipped. A quad
  // copied from the original and left alive would make the count 2.
  for (const auto& child : copy->node().children()) quads += child->name() == "Quad" && !child->being_destroyed();
  EXPECT_EQ(quads, 1) << "its own quad only";
  auto* shown = copied->quad->GetComponent<MeshRendererComponent>();
  EXPECT_EQ(shown->material()->properties().GetTexture(property::kMainTexture),
            copied->render_texture->color_texture());
}

TEST_F(DialogRenderTest, AGivenImageIsDrawnIntoWithoutQuadsOrControllers) {
  RenderTarget given({100, 60});
  Dialog& dialog = MakePanel(/*show=*/false);
  // Set before DisplayDialog, which is why the panel is made with show = false.
  dialog.renderTexture = &given;
  dialog.backgroundColor = Color(0, 0, 1, 1);
  dialog.DisplayDialog();
  hand(1).position = At(Vec2(-60, 20));
  RunFrames(3);
  EXPECT_EQ(dialog.node().FindChild("Quad"), nullptr);
  EXPECT_EQ(controller(1).CurrentHoverTracker(), nullptr) << "no controller input";
  Trigger(1, true);
  Trigger(1, false);
  EXPECT_EQ(clicks, 0);
  const quillmar::Image picture = given.Read(PixelFormat::Rgba8);
  // The middle of the panel has no control over it, so its background shows. The blue
  // backgroundColor here would mean the panel was not drawn.
  EXPECT_EQ(picture.At(50, 30), (Pixel{230, 230, 242, 255})) << "the panel, drawn into the given image";
}

TEST_F(DialogRenderTest, ALostImageIsDrawnAgainWithinASecond) {
  Dialog& dialog = MakePanel();
  RunFrames(5);  // settled: nothing else draws it again
  auto* renderer = dialog.node().GetComponent<DialogRenderer>();
  renderer->render_texture->Release();
  EXPECT_TRUE(renderer->RenderTextureMustBeRecomputed());
  // A frame is 0.1 s by default; ten would only just reach the second within which the loss must
  // be noticed.
  RunFrames(11);  // 1.1 s
  EXPECT_FALSE(renderer->RenderTextureMustBeRecomputed());
  bool logged = false;
  for (const LogMessage& message : Messages()) logged = logged || message.text == "lost RenderTexture, recomputing";
  EXPECT_TRUE(logged);
  EXPECT_EQ(Pixel(PixelAt(dialog, Vec2(0, 50))), (Pixel{230, 230, 242, 255}));
  // Compared with the texture the target has now, not one remembered from before the loss:
  // redrawing is not enough if the quad's material still refers to an old one.
  EXPECT_EQ(renderer->quad->GetComponent<MeshRendererComponent>()->material()->properties().GetTexture(
                property::kMainTexture),
            renderer->render_texture->color_texture())
      << "the quad shows the new image";
}

TEST_F(DialogRenderTest, APanelWithoutPixelsIsAnErrorNamingItAndTheFrameGoesOn) {
  Dialog& dialog = MakePanel(/*show=*/false);
  dialog.node().GetComponent<ui::RectTransform>()->size_delta = Vec2(0, 120);
  dialog.DisplayDialog();
  RunFrames(2);
  // Must stop the test when there is no error, since front() on an empty list is undefined.
  ASSERT_FALSE(Errors().empty());
  EXPECT_NE(Errors().front().find("Panel"), std::string::npos) << Errors().front();
  EXPECT_NE(Errors().front().find("no pixel"), std::string::npos) << Errors().front();
}

}  // namespace
}  // namespace quillmar::testing
