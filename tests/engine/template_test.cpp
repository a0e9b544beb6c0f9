/*
 * Checks that node trees described in JSON load as templates and that instantiating them gives
 * independent live copies. The fixture first registers the component types and a palette loader,
 * because the data refers to both by name. Loading a template resolves its fields, nested
 * templates and resources; Instantiate then copies the tree into the scene, with references
 * pointing inside the copy. Data that cannot be read throws a DataError that names the file and
 * the place in it.
 */
#include "engine/audio_clip.h"
#include "engine/resources.h"
#include "engine_fixture.h"

namespace quillmar {
namespace {

using ::testing::ElementsAre;
using testing::Near;

// Covers the kinds of field that data can set: plain values, a list, references to a node and to a
// component, a template and a shared resource. Most defaults differ from what the template data
// holds, so a field that was not read shows up.
struct Turret : SceneComponent {
  float speed = 0;
  int ammo = 0;
  std::string label;
  bool armed = false;
  Vec3 aim{0};
  Color tint{0};
  Quat turn = kIdentityQuat;
  std::vector<float> steps;
  SceneNode* target = nullptr;
  Turret* partner = nullptr;
  Template bullet;
  std::shared_ptr<const AudioClip> sound;

  // Tells three cases apart: -1 means OnCreate never ran, 0 that it ran before the fields were
  // set, and 2.5 that it ran after.
  float speed_when_created = -1;
  void OnCreate() override { speed_when_created = speed; }
};

// A kind of resource the engine does not know, as a material or a mesh is.
struct Palette {
  std::vector<Color> colors;
};
struct Brush {};

struct Painter : SceneComponent {
  std::shared_ptr<const Palette> palette;
  std::shared_ptr<const Brush> brush;  // no loader: data cannot set it
};

// The constructor must register everything before a test loads its first template: a type, field
// or resource kind that is not registered makes the load fail. Loads of palettes are counted to
// show that they are shared.
class TemplateTest : public testing::EngineTest {
 protected:
  TemplateTest() {
    engine().component_types().Register<Painter>("Painter")
        .Field("palette", &Painter::palette)
        .Field("brush", &Painter::brush);
    // The loader captures this to count its calls, so it must not be called after the fixture is
    // gone.
    engine().resources().RegisterLoader<Palette>(
        "palette", [this](Resources& resources, std::string_view path) {
          ++palette_loads_;
          const Json data = resources.ReadJson(path);
          // The path comes without its extension, which is added here so that errors name the real
          // file, as in "palettes/Broken.json: at /colors".
          const FieldReader reader(std::string(path) + ".json", "", resources, {});
          auto palette = std::make_shared<Palette>();
          // A file without "colors" hands a null Json to the codec, which then decides what to do
          // with it, and At adds the key to the place an error reports.
          FieldCodec<std::vector<Color>>::Read(data.value("colors", Json()), reader.At("colors"),
                                               palette->colors);
          return palette;
        });
    // The strings are the keys used in the data. speed_when_created is left out on purpose of this
    // list, so only OnCreate changes it.
    engine().component_types().Register<Turret>("Turret")
        .Field("speed", &Turret::speed)
        .Field("ammo", &Turret::ammo)
        .Field("label", &Turret::label)
        .Field("armed", &Turret::armed)
        .Field("aim", &Turret::aim)
        .Field("tint", &Turret::tint)
        .Field("turn", &Turret::turn)
        .Field("steps", &Turret::steps)
        .Field("target", &Turret::target)
        .Field("partner", &Turret::partner)
        .Field("bullet", &Turret::bullet)
        .Field("sound", &Turret::sound);
  }
  int palette_loads_ = 0;
};

TEST_F(TemplateTest, InstantiatesATemplateFromData) {
  const Template turret = engine().resources().LoadTemplate("templates/Turret");
  SceneNode& holder = engine().CreateNode("holder");
  SceneNode& copy = engine().Instantiate(turret, &holder);

  EXPECT_EQ(copy.name(), "Turret");
  EXPECT_EQ(copy.parent(), &holder);
  EXPECT_EQ(copy.layer(), 3);
  EXPECT_THAT(copy.local_position(), Near(Vec3(1, 2, 3)));
  EXPECT_THAT(copy.forward(), Near(Vec3(1, 0, 0)));
  Turret* t = copy.GetComponent<Turret>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->speed, 2.5f);
  EXPECT_EQ(t->speed_when_created, 2.5f);  // fields are set before OnCreate
  EXPECT_EQ(t->ammo, 12);
  EXPECT_EQ(t->label, "north gate");
  EXPECT_TRUE(t->armed);
  EXPECT_THAT(t->aim, Near(Vec3(0, 0.5f, 1)));
  EXPECT_THAT(t->tint, Near(Color(1, 0, 0, 1)));
  // Compared by what it does to a vector, since a quaternion and its negative stand for the same
  // rotation.
  EXPECT_THAT(t->turn * Vec3(1, 0, 0), Near(Vec3(0, 1, 0)));
  EXPECT_THAT(t->steps, ElementsAre(0.5f, 1.0f, 1.5f));
  EXPECT_EQ(t->target, copy.Find("Barrel/Tip"));  // points into the copy
  // A reference to a component is resolved through the node that carries it, here the copy's own
  // Barrel.
  EXPECT_EQ(t->partner, copy.FindChild("Barrel")->GetComponent<Turret>());
  EXPECT_EQ(t->bullet.root->name(), "Bullet");
  ASSERT_TRUE(t->sound);
  EXPECT_EQ(t->sound->sample_rate(), 48000);
  EXPECT_EQ(t->sound, engine().resources().LoadClip("sounds/beep"));  // read once

  SceneNode* barrel = copy.FindChild("Barrel");
  // The node's active flag and the component's enabled flag are separate, and both come from the
  // data.
  EXPECT_FALSE(barrel->active_self());
  EXPECT_FALSE(barrel->GetComponent<Turret>()->enabled());
  SceneNode* spare = copy.FindChild("Spare");  // a template inside a template
  ASSERT_NE(spare, nullptr);
  EXPECT_THAT(spare->local_position(), Near(Vec3(0, -1, 0)));
  EXPECT_THAT(spare->local_scale(), Near(Vec3(0.1f)));
  EXPECT_EQ(spare->GetComponent<CollisionShape>()->kind, CollisionShape::Kind::Sphere);
  const CollisionShape* box = copy.GetComponent<CollisionShape>();
  EXPECT_TRUE(box->is_trigger);
  EXPECT_THAT(box->size, Near(Vec3(1, 2, 1)));
}

TEST_F(TemplateTest, CopiesAreIndependentAndTheTemplateNeverRuns) {
  const Template turret = engine().resources().LoadTemplate("templates/Turret");
  // Asking for the same path again gives the same template, not a second one.
  EXPECT_EQ(engine().resources().LoadTemplate("templates/Turret"), turret);
  EXPECT_EQ(turret.root->GetComponent<Turret>()->speed_when_created, -1);  // never created
  EXPECT_FALSE(turret.root->live());

  SceneNode& a = engine().Instantiate(turret);
  SceneNode& b = engine().Instantiate(a);  // a copy of a live node
  // Changed only after b was copied from a; b would otherwise take over the 9 and the next check
  // would prove nothing.
  a.GetComponent<Turret>()->speed = 9;
  EXPECT_EQ(b.GetComponent<Turret>()->speed, 2.5f);
  EXPECT_EQ(b.GetComponent<Turret>()->target, b.Find("Barrel/Tip"));
  // The template's root is not among the scene's roots.
  EXPECT_THAT(engine().RootNodesAllScenes(), ElementsAre(&a, &b));
  // Only the live copies' shapes take part in queries.
  EXPECT_EQ(engine().physics().OverlapSphere(Vec3(1, 2, 3), 0.1f).size(), 2u);
}

TEST_F(TemplateTest, OtherKindsOfResourceComeFromTheirLoaderOnce) {
  SceneNode& painter = engine().Instantiate(engine().resources().LoadTemplate("templates/Painter"));
  const Painter* own = painter.GetComponent<Painter>();
  const Painter* helper = painter.FindChild("Helper")->GetComponent<Painter>();
  ASSERT_TRUE(own->palette);
  EXPECT_THAT(own->palette->colors, ElementsAre(Near(Color(1, 0.5f, 0, 1)), Near(Color(1, 0, 0, 1))));
  EXPECT_EQ(helper->palette, own->palette);
  EXPECT_EQ(engine().resources().Load<Palette>("palettes/Warm"), own->palette);
  // The two Painters and the direct Load above share a single read of the palette.
  EXPECT_EQ(palette_loads_, 1);
}

TEST_F(TemplateTest, AnOptionalComponentOfATypeTheProgramDoesNotHaveIsLeftOut) {
  SceneNode& node = engine().Instantiate(engine().resources().LoadTemplate("templates/Optional"));
  // The count shows that no empty placeholder stands in for the component that was left out.
  EXPECT_EQ(node.components().size(), 1u);
  EXPECT_NE(node.GetComponent<Painter>(), nullptr);
}

// One file under templates/bad, named without its extension, and the text its error must begin
// with. The message may stop early where the rest varies, such as a column number or a directory.
struct BadDataCase {
  const char* file;
  const char* message;
};

TEST_F(TemplateTest, BadDataNamesTheFileAndThePlace) {
  // Errors nest from the outside in: the template and the place in it come first, then the file it
  // refers to with its own place. For the broken palette that is /components/0/palette, followed
  // by /colors in palettes/Broken.json.
  const BadDataCase cases[] = {
      {"unknown_type",
       "templates/bad/unknown_type.json: at /children/0/components/1/type: unknown component type "
       "\"Turet\""},
      {"unknown_field",
       "templates/bad/unknown_field.json: at /components/0/sped: unknown field \"sped\" of component "
       "type \"Turret\""},
      {"wrong_value", "templates/bad/wrong_value.json: at /components/0/steps/1: expected a number"},
      {"missing_node",
       "templates/bad/missing_node.json: at /components/0/target: no node at path 'Barrel/Tip'"},
      {"syntax", "templates/bad/syntax.json: parse error at line 3, column "},
      {"itself",
       "templates/bad/itself.json: at /children/0/template: templates/bad/itself.json: the template "
       "contains itself"},
      {"outside",
       "templates/bad/outside.json: at /children/0/template: templates/../../secret: not a resource "
       "path (relative, \"/\" between names, no \".\" or \"..\")"},
      {"unknown_key", "templates/bad/unknown_key.json: at /children/0: unknown key \"positon\" of a node"},
      {"missing_template",
       "templates/bad/missing_template.json: at /components/0/bullet: templates/none.json: no such "
       "file in "},
      {"bad_layer", "templates/bad/bad_layer.json: at /layer: layers are 0 to 31"},
      {"optional_not_bool",
       "templates/bad/optional_not_bool.json: at /components/0/optional: expected true or false"},
      {"missing_palette",
       "templates/bad/missing_palette.json: at /components/0/palette: palettes/None.json: no such "
       "file in "},
      {"broken_palette",
       "templates/bad/broken_palette.json: at /components/0/palette: palettes/Broken.json: at "
       "/colors: expected a list"},
      {"no_loader",
       "templates/bad/no_loader.json: at /components/0/brush: brushes/Round: no loader for "
       "resources of type "},
  };
  for (const BadDataCase& bad : cases) {
    // All cases fail on the same lines, so the trace tells which file it was.
    SCOPED_TRACE(bad.file);
    try {
      engine().resources().LoadTemplate(std::string("templates/bad/") + bad.file);
      // This records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const DataError& error) {
      // Only the beginning is compared. If the actual text is shorter than expected, substr
      // returns all of it and the comparison fails without throwing.
      EXPECT_EQ(std::string(error.what()).substr(0, std::string(bad.message).size()), bad.message);
    }
  }
  // Nothing half-built is left behind, and a fixed file would load.
  EXPECT_TRUE(engine().resources().templates_scene().RootNodes().empty());
}

}  // namespace
}  // namespace quillmar
