// Panels drawn headless into images, checked by their pixels.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/render/png.h"
#include "engine/render/render_backend.h"
#include "engine/render/renderer.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/input_field.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/slider.h"
#include "engine/ui/ui_painter.h"
#include "panel_fixture.h"

namespace quillmar::ui::testing {
namespace {

// The extent and amount of ink: pixels brighter than the black background.
struct Ink {
  int count = 0;
  int top = 1 << 30, bottom = -1, left = 1 << 30, right = -1;
  int brightest = 0;  // of the green channel
  std::vector<int> rows;  // ink pixels per row
};

Ink InkOf(const Image& image, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
  if (x1 < 0) x1 = image.width();
  if (y1 < 0) y1 = image.height();
  Ink ink;
  ink.rows.assign(static_cast<std::size_t>(image.height()), 0);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const Pixel p = image.At(x, y);
      if (std::max({p.r, p.g, p.b}) < 40) continue;
      ++ink.count;
      ++ink.rows[static_cast<std::size_t>(y)];
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.brightest = std::max<int>(ink.brightest, p.g);
    }
  }
  return ink;
}

bool Near(Pixel a, Pixel b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string Describe(Pixel p) {
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

// Runs of rows with ink, separated by empty rows.
int InkBands(const Ink& ink) {
  int bands = 0;
  bool in_band = false;
  for (int count : ink.rows) {
    if (count > 0 && !in_band) ++bands;
    in_band = count > 0;
  }
  return bands;
}

class PanelRenderTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    backend_ = CreateHeadlessBackend({320, 240});
    renderer_ = std::make_unique<Renderer>(*backend_);
    painter_ = std::make_unique<UiPainter>(*renderer_);
    panel_->GetComponent<UiImage>()->color = Color(0, 0, 0, 1);
  }
  void TearDown() override {
    painter_.reset();
    renderer_.reset();
    backend_.reset();
    PanelTest::TearDown();
  }

  Image Draw(float pixels_per_unit = 1) {
    PanelImage image(*painter_, *canvas_, pixels_per_unit);
    image.Render(Color(0, 0, 0, 1));
    return image.Read();
  }

  // A label over the whole panel, white on black.
  Label& FullLabel(const std::string& text, float size) {
    Label& label = AddLabel(AddRect(*panel_, "Label", {0, 0}, {kWidth, kHeight}), text, size);
    label.color = Color(1, 1, 1, 1);
    return label;
  }

  std::unique_ptr<RenderBackend> backend_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<UiPainter> painter_;
};

TEST_F(PanelRenderTest, TheImageHasThePanelsSizeAndColours) {
  panel_->GetComponent<UiImage>()->color = Color(1, 0, 0, 1);
  SceneNode& box = AddRect(*panel_, "Box", {20, 10}, {40, 30});
  AddImage(box, Color(0, 0, 1, 1));
  const Image image = Draw(2);
  ASSERT_EQ(image.width(), 400);
  ASSERT_EQ(image.height(), 200);
  // Rows of images go down from the top; canvas y goes up.
  EXPECT_EQ(image.At(10, 10), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(image.At(80, 200 - 40), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(image.At(41, 200 - 21), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(image.At(39, 200 - 21), (Pixel{255, 0, 0, 255}));
}

TEST_F(PanelRenderTest, TheSlotButtonShowsABoldAndAPlainLine) {
  FullLabel("<b>Solved</b>\n12 cycles, 34 blocks", 16);
  const Ink slot = InkOf(Draw());
  EXPECT_EQ(InkBands(slot), 2);

  // The first line is bold: more ink than the same word in the plain face.
  panel_->FindChild("Label")->GetComponent<Label>()->text = "Solved\n12 cycles, 34 blocks";
  const Ink plain = InkOf(Draw());
  EXPECT_EQ(InkBands(plain), 2);
  int first_band_end = slot.top;
  while (slot.rows[static_cast<std::size_t>(first_band_end)] > 0) ++first_band_end;
  auto band_ink = [&](const Ink& ink) {
    int sum = 0;
    for (int y = 0; y < first_band_end; ++y) sum += ink.rows[static_cast<std::size_t>(y)];
    return sum;
  };
  EXPECT_GT(band_ink(slot), band_ink(plain) * 5 / 4);
  // The second line is the same in both.
  EXPECT_NEAR(slot.count - band_ink(slot), plain.count - band_ink(plain), 5);
}

TEST_F(PanelRenderTest, ASmallGreyRunIsSmallerAndGrey) {
  Label& label = FullLabel("<size=8><color=#777>un-\nerase</color></size>", 16);
  const Ink small = InkOf(Draw(2));
  label.text = "un-\nerase";
  const Ink large = InkOf(Draw(2));
  EXPECT_EQ(InkBands(small), 2);
  EXPECT_LT(small.bottom - small.top, (large.bottom - large.top) * 6 / 10);
  EXPECT_LT(small.right - small.left, (large.right - large.left) * 6 / 10);
  EXPECT_NEAR(small.brightest, 0x77, 6);
  EXPECT_GT(large.brightest, 240);
}

TEST_F(PanelRenderTest, TheCheckAndCrossMarksAreDrawn) {
  Label& label = FullLabel("✓", 60);
  const Image check = Draw();
  label.text = "✖";
  const Image cross = Draw();
  const Ink check_ink = InkOf(check), cross_ink = InkOf(cross);
  EXPECT_GT(check_ink.count, 200);
  EXPECT_GT(cross_ink.count, 200);
  int differing = 0;
  for (int y = 0; y < check.height(); ++y) {
    for (int x = 0; x < check.width(); ++x) differing += check.At(x, y) == cross.At(x, y) ? 0 : 1;
  }
  EXPECT_GT(differing, 200);
}

TEST_F(PanelRenderTest, ItalicSlantsAndWrappingStaysInside) {
  Label& label = FullLabel("llll", 40);
  const Ink upright = InkOf(Draw());
  label.italic = true;
  const Ink slanted = InkOf(Draw());
  // The same strokes, leaning right: the top row's ink starts further right.
  auto first_ink_x = [&](const Image& image, int y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.At(x, y).g > 128) return x;
    }
    return -1;
  };
  const Image slanted_image = Draw();
  EXPECT_GT(first_ink_x(slanted_image, slanted.top + 1), first_ink_x(slanted_image, slanted.bottom - 1) + 3);
  EXPECT_NEAR(slanted.count, upright.count, upright.count / 5);

  label.italic = false;
  label.text = "many words wrapped inside a narrow label";
  label.rect_transform()->size_delta = Vec2(80, 100);
  label.font_size = 14;
  const Ink wrapped = InkOf(Draw());
  EXPECT_GE(InkBands(wrapped), 4);
  EXPECT_LE(wrapped.right, 82);
}

TEST_F(PanelRenderTest, LookStatesChangeTheColours) {
  Button& button = AddButton(*panel_, "Button", {50, 30}, {100, 40});
  button.colors.normal_color = Color(1, 0, 0, 1);
  button.colors.highlighted_color = Color(0, 1, 0, 1);
  button.colors.pressed_color = Color(0, 0, 1, 1);
  button.colors.disabled_color = Color(0.5f, 0.5f, 0.5f, 1);
  button.RefreshLook(true);
  auto centre = [&] { return Draw().At(100, 100 - 50); };
  EXPECT_EQ(centre(), (Pixel{255, 0, 0, 255}));
  Pointer({100, 50}, false);
  EXPECT_EQ(centre(), (Pixel{0, 255, 0, 255}));
  Pointer({100, 50}, true);
  EXPECT_EQ(centre(), (Pixel{0, 0, 255, 255}));
  button.SetInteractable(false);
  EXPECT_TRUE(Near(centre(), Pixel{128, 128, 128, 255}, 2));
}

TEST_F(PanelRenderTest, ScrolledContentIsClippedToItsViewport) {
  SceneNode& viewport = AddRect(*panel_, "Viewport", {50, 20}, {60, 60});
  viewport.AddComponent<RectMask>();
  SceneNode& content = AddRect(viewport, "Content", {-30, -30}, {120, 120});
  AddImage(content, Color(1, 1, 1, 1));
  const Ink ink = InkOf(Draw());
  EXPECT_EQ(ink.count, 60 * 60);
  EXPECT_EQ(ink.left, 50);
  EXPECT_EQ(ink.right, 109);
}

TEST_F(PanelRenderTest, AFrameSpriteKeepsItsCornersWhenSliced) {
  SceneNode& wide = AddRect(*panel_, "Frame", {10, 10}, {180, 60});
  UiImage& frame = AddImage(wide, Color(1, 1, 1, 1));
  frame.sprite = "frame";
  frame.type = ImageType::Sliced;
  const Image image = Draw();
  // The corner is rounded (empty at the very corner) while the edges are full.
  EXPECT_LT(image.At(10, 100 - 11).g, 60);
  EXPECT_GT(image.At(100, 100 - 11).g, 200);
  EXPECT_GT(image.At(10, 100 - 40).g, 200);
  EXPECT_GT(image.At(100, 100 - 40).g, 250);
}

TEST_F(PanelRenderTest, AnEditedFieldShowsItsSelectionAndCaret) {
  SceneNode& node = AddRect(*panel_, "Field", {10, 30}, {180, 40});
  auto& field = node.AddComponent<InputField>();
  field.target_graphic = &AddImage(node, Color(0, 0, 0, 1));
  SceneNode& text = node.CreateChild("Text");
  text.AddComponent<RectTransform>().StretchToParent(5, 5, 5, 5);
  field.text_component = &AddLabel(text, "", 20);
  field.selection_color = Color(0, 0, 1, 1);
  field.caret_color = Color(1, 0, 0, 1);
  field.SetText("words");
  auto count = [](const Image& image, Pixel colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) n += Near(image.At(x, y), colour, 30) ? 1 : 0;
    }
    return n;
  };
  EXPECT_EQ(count(Draw(), Pixel{0, 0, 255, 255}), 0);
  field.ActivateInputField();
  field.SetSelection(0, 5);
  EXPECT_GT(count(Draw(), Pixel{0, 0, 255, 255}), 300);
  field.SetCaret(5);
  const Image with_caret = Draw();
  EXPECT_EQ(count(with_caret, Pixel{0, 0, 255, 255}), 0);
  EXPECT_GT(count(with_caret, Pixel{255, 0, 0, 255}), 15);
  Frame(0.6);  // the caret blinks off for the second half of each second
  EXPECT_EQ(count(Draw(), Pixel{255, 0, 0, 255}), 0);
}

// The showcase panel of every control, read from the scene data, drawn on
// a quad in a lit scene seen by a perspective camera, and next to it the
// same panel drawn directly in the world.
TEST_F(PanelRenderTest, TheShowcasePanelShowsEveryControl) {
  const Template showcase = engine_->resources().LoadTemplate("templates/ui/Showcase");
  SceneNode& on_quad = engine_->Instantiate(showcase);
  SceneNode& in_world = engine_->Instantiate(showcase);
  Frame();
  for (const char* path : {"Save 1", "Toggle Conveyor", "Slider MinInputSteps", "Field Title", "Dropdown Sky",
                           "Scroll View", "Scrollbar", "Title"}) {
    EXPECT_NE(on_quad.Find(path), nullptr) << path;
  }
  EXPECT_EQ(on_quad.Find("Field Title")->GetComponent<InputField>()->text(), "Quillmar");
  EXPECT_EQ(on_quad.Find("Dropdown Sky/Label")->GetComponent<Label>()->text, "Dusk");
  EXPECT_FLOAT_EQ(on_quad.Find("Slider MinInputSteps")->GetComponent<Slider>()->value(), 4);

  // Both panels 0.4 wide (320 canvas units at 1/800), side by side, 0.6 in front of the camera.
  on_quad.set_local_scale(Vec3(1.0f / 800));
  on_quad.set_local_position(Vec3(-0.21f, 0, 0.6f));
  in_world.set_local_scale(Vec3(1.0f / 800));
  in_world.set_local_position(Vec3(0.21f, 0, 0.6f));
  Canvas& quad_canvas = *on_quad.GetComponent<Canvas>();
  Canvas& world_canvas = *in_world.GetComponent<Canvas>();
  world_canvas.pixels_per_unit = 1;

  Camera camera;
  camera.clear_color = Color(0, 0, 0, 1);
  camera.field_of_view = 60;
  renderer_->Add(camera);
  PanelImage image(*painter_, quad_canvas, 2);
  image.Render();
  image.ShowOnQuad(true);
  WorldPanels world(*painter_);
  world.Add(world_canvas);
  renderer_->RenderFrame();
  const Image frame = backend_->ReadWindow(PixelFormat::Rgba8);
  const auto dir = std::filesystem::temp_directory_path() / "quillmar-ui-tests";
  std::filesystem::create_directories(dir);
  WritePng(frame, dir / "showcase.png");
  WritePng(image.Read(), dir / "showcase-panel.png");

  // The panel's own image: its dark blue background, the light button.
  const Image own = image.Read();
  ASSERT_EQ(own.width(), 640);
  // (155, 106) of the panel lies between the drop-down, the field and the scroll view.
  EXPECT_TRUE(Near(own.At(310, 480 - 212), Pixel{31, 41, 71, 255}, 4)) << Describe(own.At(310, 480 - 212));
  const Pixel button = own.At(2 * 140, 480 - 2 * 195);
  EXPECT_GT(button.r, 200) << Describe(button);

  // In the frame, each half shows a panel: dark blue with light controls,
  // the same on the quad and drawn in the world.
  const Ink left = InkOf(frame, 0, 0, 160, 240);
  const Ink right = InkOf(frame, 160, 0, 320, 240);
  EXPECT_GT(left.count, 8000);
  EXPECT_NEAR(right.count, left.count, left.count / 5);
  const Pixel left_background = frame.At(85, 126);
  const Pixel right_background = frame.At(231, 126);
  EXPECT_GT(left_background.b, left_background.r + 20) << Describe(left_background);
  EXPECT_GT(right_background.b, right_background.r + 20) << Describe(right_background);
  renderer_->Remove(camera);
}

}  // namespace
}  // namespace quillmar::ui::testing
