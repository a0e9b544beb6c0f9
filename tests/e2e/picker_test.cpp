// The level picker and the success panel as a player meets them: the real
// program headless with controller scripts and its events file, against
// the real level server on loopback seeded with a Workshop level and other
// players' scores, and the pictures it draws.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/e2e_helpers.h"
#include "engine/render/camera.h"
#include "levels/json_io.h"
#include "levels/records.h"
#include "levels/server_requests.h"
#include "server/server_process.h"

namespace quillmar {
namespace {

using namespace e2e;
namespace fs = std::filesystem;

constexpr const char* kWorkshopLevel = "C-WWWWWWWWWWW";

class PickerGame : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "data" / "Solutions");
    events_ = dir_ / "events.jsonl";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The built-in levels and Workshop levels, copies of "First belts": the
  // first of `codenames` is "Shared belts" in a green sky, the others follow
  // it on the band.
  fs::path SeedFile(const std::vector<std::string>& codenames = {kWorkshopLevel}) {
    LevelStore store = nlohmann::ordered_json::parse(ReadFile(server::testing::BuiltInLevelsFile())).get<LevelStore>();
    for (size_t i = 0; i < codenames.size(); ++i) {
      std::ifstream in(E2eData("first_belts.jlv"));
      auto shared = std::make_shared<LevelFile>(nlohmann::ordered_json::parse(in).get<LevelFile>());
      shared->codename = codenames[i];
      shared->title = i == 0 ? "Shared belts" : "More belts " + std::to_string(i);
      shared->author = "Bob";
      shared->category = LevelFile::CATEGORY_WORKSHOP;
      shared->cat_sort = 50;
      shared->title_sort = static_cast<float>(i + 1);
      shared->background = "Green";
      store.levels.push_back(shared);
    }
    const fs::path file = dir_ / "seed.jlv";
    std::ofstream(file) << ToJsonText(store);
    return file;
  }
  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Other players' results of a level, each from a device of its own.
  static void ReportScores(server::testing::ServerProcess& server, const std::string& codename, int count,
                           int cycles, int blocks) {
    ServerAccess access{server.BaseUrl(), {}};
    access.options.pinned_certificate = server.CertificateFile();
    for (int i = 0; i < count; ++i) {
      const AddScore score{codename, "e2e-other-player-" + std::to_string(1000 + i), cycles, blocks,
                           LevelFile::VERSION};
      ASSERT_EQ(RunScoreReport(access, ToJsonText(score)).rfind("OK:", 0), 0u) << "score " << i;
    }
  }

  std::vector<std::string> ServerArgs(const fs::path& seed) {
    return server::testing::WithoutAddressLimits({"--seed", seed.string()});
  }

  std::pair<int, std::string> PlayWith(server::testing::ServerProcess& server, const std::vector<std::string>& level,
                                       const std::string& script, const fs::path& shot) {
    const fs::path path = dir_ / "hands.script";
    std::ofstream(path) << script;
    std::vector<std::string> args = level;
    for (const std::string& arg :
         {std::string("--data-dir"), (dir_ / "data").string(), std::string("--server"), server.BaseUrl(),
          std::string("--server-certificate"), server.CertificateFile().string(), std::string("--vr"),
          std::string("script"), path.string(), std::string("--headless"), std::string("--size"), kSize,
          std::string("--screenshot"), shot.string(), std::string("--events"), events_.string()}) {
      args.push_back(arg);
    }
    return Play(args);
  }

  // `codename` opened once, in its sky's scene; the picture shows that sky
  // in its corner and the factory before it in the middle.
  void ExpectOpenedBeforeItsSky(const std::string& codename, const std::string& scene, const fs::path& shot,
                                const std::function<bool(Pixel)>& sky_colour, const char* sky) {
    const auto opened = ReadEvents(events_, "level_opened");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]["codename"], codename);
    EXPECT_EQ(ReadEvents(events_, "scene_loaded").back()["name"], scene);
    const Image picture = ReadPicture(shot);
    const Pixel corner = picture.At(2, 2);
    EXPECT_TRUE(sky_colour(corner)) << sky;
    const ScriptView view(kIdentityQuat);  // looking straight ahead
    const int factory = PixelsNear(picture, view.PixelOf(Vec3(0, 0.95f, 0)), 40,
                                   [&](Pixel p) { return !Near(p, corner, 40); });
    EXPECT_GT(factory, 400) << "the factory stands before the sky";
  }

  fs::path dir_, events_;
};

// Where the picker's controls are, for the head and hands of these scripts:
// the category column's rows (from 0 at the top) on its panel turned 35
// degrees, the band's middle platform, the details panel's slot buttons
// ("Save N") and side buttons ("Copy N") over it, and the sharing panel's
// buttons in front of the details.
constexpr float kColumnYaw = -35;
Vec3 ColumnRow(int row) { return Vec3(-1.15f, 1.2866f - 0.0968f * static_cast<float>(row), 1.45f); }
const std::string kMiddlePlatform = Click("0 1.0 0.6", "0.96363 0.26724 0 0");
Vec3 SlotButton(int n) { return Vec3(-0.063f, 1.3828f - 0.1152f * static_cast<float>(n - 1), 1.375f); }
Vec3 SideButton(int n) { return SlotButton(n) + Vec3(0.306f, 0, 0); }
const Vec3 kPublishButton(-0.207f, 1.1272f, 1.339f), kRemoveButton(0.0018f, 1.1272f, 1.339f);

TEST_F(PickerGame, TheWorkshopJoinsTheColumnAndOneOfItsSlotsIsCopiedAndOpened) {
  server::testing::ServerProcess server(dir_ / "server", ServerArgs(SeedFile()));
  // The player began the shared level in slot 1.
  const fs::path slot1 = dir_ / "data" / "Solutions" / (std::string(kWorkshopLevel) + ".s1.jsl");
  const fs::path slot2 = dir_ / "data" / "Solutions" / (std::string(kWorkshopLevel) + ".s2.jsl");
  std::ofstream(slot1) << R"({"min_input_steps": 0, "solved_cycles": 0, "blocks": [114, 0, 0, -1]})";

  // The column's fifth button (after the built-in four), the band's only
  // platform, then the details panel's "Copy 1" and "Save 1".
  const std::string script =
      "head place 0 1.35 -0.75\nhead orient 1 0 0 0\nplace left -0.8 0.3 -0.5\nplace right 0.8 0.3 -0.5\n"
      "hold 240\n" +
      Click("-0.92 0.899 1.122", "0.95372 0 -0.30071 0") + "hold 90\n" +
      Click("0 1.0 0.6", "0.96363 0.26724 0 0") + "hold 30\n" +
      Click("0.243 1.383 1.0", "1 0 0 0") + "hold 10\n" +
      Click("-0.063 1.383 1.0", "1 0 0 0") + "hold 150\n";
  const fs::path shot = dir_ / "shot.png";
  const auto [status, out] = PlayWith(server, {}, script, shot);
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(ReadEvents(events_, "error").empty()) << out;

  const auto updated = ReadEvents(events_, "store_updated");
  ASSERT_EQ(updated.size(), 1u) << out;
  const auto shown = ReadEvents(events_, "category_shown");
  ASSERT_GE(shown.size(), 2u) << out;
  EXPECT_EQ(shown.back()["name"], "Workshop") << "the update brought the category";
  const auto copied = ReadEvents(events_, "slot_copied");
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied[0]["codename"], kWorkshopLevel);
  EXPECT_EQ(nlohmann::json::parse(ReadFile(slot2))["blocks"], nlohmann::json::parse(ReadFile(slot1))["blocks"])
      << "copied into the free slot 2";
  const auto picked = ReadEvents(events_, "level_picked");
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0]["slot"], 1);
  ExpectOpenedBeforeItsSky(kWorkshopLevel, "Bkgnd Green", shot, [](Pixel p) { return p.g > p.r + 20; },
                           "the green sky");
  EXPECT_EQ(server.Stop(), 0);
}

TEST_F(PickerGame, TheBandIsDraggedToTheNextWorkshopLevelAndOneOfItsSlotsErased) {
  constexpr const char* kNext = "C-XXXXXXXXXXX";
  server::testing::ServerProcess server(dir_ / "server", ServerArgs(SeedFile({kWorkshopLevel, kNext})));
  // The second level's three slots are full: each has "erase" beside it.
  const auto slot = [&](int n) {
    return dir_ / "data" / "Solutions" / (std::string(kNext) + ".s" + std::to_string(n) + ".jsl");
  };
  const std::string second = R"({"min_input_steps": 0, "solved_cycles": 0, "blocks": [114, 0, 0, -1, 87, 0, 0, 2]})";
  std::ofstream(slot(1)) << R"({"min_input_steps": 0, "solved_cycles": 0, "blocks": [114, 0, 0, -1]})";
  std::ofstream(slot(2)) << second;
  std::ofstream(slot(3)) << R"({"min_input_steps": 0, "solved_cycles": 0, "blocks": [87, 0, 0, 2]})";
  const std::string first_text = ReadFile(slot(1)), third_text = ReadFile(slot(3));

  // The Workshop; the first platform grabbed and pulled 1.7 m to the left
  // (the band stops with the second one in the middle), the second picked,
  // then the "erase" beside its slot 2.
  const std::string script =
      "head place 0 1.35 -0.75\nhead orient 1 0 0 0\nplace left -0.8 0.3 -0.5\nplace right 0.8 0.3 -0.5\n"
      "hold 120\n" +
      ClickAt(ColumnRow(4), kColumnYaw) + "hold 90\n" +
      "place right 0 1.0 0.6\norient right 0.96363 0.26724 0 0\nhold 4\npress right trigger\nhold 3\n"
      "move right to -1.7 1.0 0.6 over 30\nhold 3\nrelease right trigger\nhold 10\n" +
      kMiddlePlatform + "hold 30\n" + ClickAt(SideButton(2)) + "hold 30\n";
  const auto [status, out] = PlayWith(server, {}, script, dir_ / "shot.png");
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(ReadEvents(events_, "error").empty()) << out;
  EXPECT_EQ(ReadEvents(events_, "category_shown").back()["name"], "Workshop") << out;
  const auto erased = ReadEvents(events_, "slot_erased");
  ASSERT_EQ(erased.size(), 1u) << out;
  EXPECT_EQ(erased[0]["codename"], kNext) << "the band brought the second level to the middle";
  EXPECT_EQ(erased[0]["slot"], 2);
  EXPECT_TRUE(ReadEvents(events_, "level_picked").empty()) << "the drag opened nothing";
  // Slot 2 is empty, its blocks kept beside it for un-erasing; the others
  // are as they were.
  EXPECT_FALSE(fs::exists(slot(2)));
  fs::path backup = slot(2);
  backup += ".bak";
  ASSERT_TRUE(fs::exists(backup));
  EXPECT_EQ(nlohmann::json::parse(ReadFile(backup))["blocks"], nlohmann::json::parse(second)["blocks"]);
  EXPECT_EQ(ReadFile(slot(1)), first_text);
  EXPECT_EQ(ReadFile(slot(3)), third_text);
  EXPECT_EQ(server.Stop(), 0);
}

TEST_F(PickerGame, AFlickOfAViveTouchpadCoastsTheBandToItsEndAndPressesOpenTheLevelThere) {
  constexpr const char* kLast = "C-LIFTLEDGEOJ";  // "Lift", the last of "Control", in a red sky
  server::testing::ServerProcess server(dir_ / "server", ServerArgs(server::testing::BuiltInLevelsFile()));
  // HTC Vive wands; the third category, "Control", of four levels 1.5 m
  // apart. Pointing at the middle platform, the thumb sweeps the touchpad
  // from left to right in five frames and lifts: the sweep alone moves the
  // band 1.5 m, to the second level; the band coasts on to its end, 4.5 m.
  // Then the touchpad is pressed on the middle platform and on its first
  // slot.
  const std::string press = "hold 4\npress right touchpad\nhold 3\nrelease right touchpad\n";
  const std::string script =
      "head place 0 1.35 -0.75\nhead orient 1 0 0 0\nmodel left HTCVive\nmodel right HTCVive\n"
      "place left -0.8 0.3 -0.5\nplace right 0.8 0.3 -0.5\nhold 120\n" +
      ClickAt(ColumnRow(2), kColumnYaw) + "hold 90\n" +
      "place right 0 1.0 0.6\norient right 0.96363 0.26724 0 0\nhold 4\n"
      "touch right -0.9 0\nhold 1\ntouch right -0.45 0\nhold 1\ntouch right 0 0\nhold 1\n"
      "touch right 0.45 0\nhold 1\ntouch right 0.9 0\nhold 1\nuntouch right\nhold 100\n" +
      press + "hold 30\n" + "place right " + Words({SlotButton(1).x, SlotButton(1).y, SlotButton(1).z - 0.4f}) +
      "\norient right 1 0 0 0\n" + press + "hold 150\n";
  const fs::path shot = dir_ / "shot.png";
  const auto [status, out] = PlayWith(server, {}, script, shot);
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(ReadEvents(events_, "error").empty()) << out;
  EXPECT_EQ(ReadEvents(events_, "category_shown").back()["name"], "Control") << out;
  const auto picked = ReadEvents(events_, "level_picked");
  ASSERT_EQ(picked.size(), 1u) << out;
  EXPECT_EQ(picked[0]["codename"], kLast) << "the band coasted after the thumb lifted";
  EXPECT_EQ(picked[0]["slot"], 1);
  ExpectOpenedBeforeItsSky(kLast, "Bkgnd Red", shot, [](Pixel p) { return p.r > p.b + 40; }, "the red sky");
  EXPECT_EQ(server.Stop(), 0);
}

TEST_F(PickerGame, ASolvedStoreLevelShowsAllPlayersResultsWithThePlayersOwnMarked) {
  server::testing::ServerProcess server(dir_ / "server", ServerArgs(SeedFile()));
  ASSERT_NO_FATAL_FAILURE(ReportScores(server, kFirstBelts, 30, 43, 2));
  // The reference solution in the player's first slot, not solved yet.
  const fs::path slot = dir_ / "data" / "Solutions" / (std::string(kFirstBelts) + ".s1.jsl");
  std::ofstream(slot) << R"({"min_input_steps": 0, "solved_cycles": 0, "blocks": [114, 0, 0, -1, 87, 0, 0, 2]})";
  const std::string hands =
      "head place 0 1.35 -0.75\nhead orient 1 0 0 0\nplace left -0.8 0.3 -0.5\nplace right 0.8 0.3 -0.5\n";
  const fs::path shot = dir_ / "panel.png";
  const auto [status, out] =
      PlayWith(server, {kFirstBelts, "--run", "--speed", "10"}, hands + "hold 560\n", shot);
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(ReadEvents(events_, "error").empty()) << out;
  const auto scored = ReadEvents(events_, "score_reported");
  ASSERT_EQ(scored.size(), 1u) << out;
  EXPECT_EQ(scored[0]["ok"], true);
  const auto shown = ReadEvents(events_, "success_shown");
  ASSERT_EQ(shown.size(), 1u) << out;
  EXPECT_EQ(shown[0]["cycles"], 43);
  EXPECT_EQ(shown[0]["blocks"], 2);
  EXPECT_EQ(nlohmann::json::parse(ReadFile(slot))["solved_cycles"], 43) << "the file holds the cycles";
  EXPECT_EQ(ReadEvents(events_, "scene_loaded").back()["name"], "Bkgnd Blue") << "the panel, in the level's sky";
  // 31 results of 43 cycles: buckets of 5, the ninth holds them all.
  std::string cycles = "0005";
  for (int bucket = 0; bucket < 10; ++bucket) cycles += bucket == 8 ? "31" : "00";
  EXPECT_EQ(shown[0]["statistics"].get<std::string>().substr(0, 24), cycles);

  // The panel, 1.2 m ahead at the eyes: the cycles' ninth bar, blue, with
  // the yellow marker above it; no bar where no result is.
  const Image picture = ReadPicture(shot);
  const ScriptView view(kIdentityQuat);  // looking straight ahead
  constexpr float kUnit = 0.0015f;  // metres per canvas unit
  const auto at = [&](float x, float y) { return view.PixelOf(Vec3(x * kUnit, 1.35f + y * kUnit, 0.45f)); };
  const auto blue = [](Pixel p) { return p.b > 180 && p.r < 150 && p.g > 110 && p.g < 190; };
  const auto yellow = [](Pixel p) { return p.r > 200 && p.g > 150 && p.b < 120; };
  EXPECT_GT(PixelsNear(picture, at(-52, -66), 3, blue), 20) << "the cycles' ninth bar";
  EXPECT_EQ(PixelsNear(picture, at(-115 - 45, -70), 3, blue), 0) << "no result in the third bucket";
  EXPECT_GT(PixelsNear(picture, at(-52, 49), 8, yellow), 5) << "the marker over the player's bucket";
  EXPECT_EQ(server.Stop(), 0);
}

// The levels the server lists in a store update from nothing.
std::vector<std::shared_ptr<LevelFile>> ServerLevels(server::testing::ServerProcess& server, const fs::path& file) {
  ServerAccess access{server.BaseUrl(), {}};
  access.options.pinned_certificate = server.CertificateFile();
  const std::shared_ptr<LevelStore> store = RunStoreUpdate(access, LevelStore{LevelFile::VERSION, 0, {}}, file);
  EXPECT_NE(store, nullptr) << "the server answers a store update";
  return store ? store->levels : std::vector<std::shared_ptr<LevelFile>>{};
}

std::shared_ptr<LevelFile> Named(const std::vector<std::shared_ptr<LevelFile>>& levels, const std::string& codename) {
  for (const auto& level : levels) {
    if (level->codename == codename) return level;
  }
  return nullptr;
}

TEST_F(PickerGame, ASolvedCustomLevelIsPublishedOnTheWorkshopAndRemovedAgain) {
  constexpr const char* kMine = "C-SHAREMYBELT";
  // The server holds the built-in levels only: no Workshop yet.
  server::testing::ServerProcess server(dir_ / "server", ServerArgs(server::testing::BuiltInLevelsFile()));
  const size_t built_in =
      nlohmann::ordered_json::parse(ReadFile(server::testing::BuiltInLevelsFile())).get<LevelStore>().levels.size();
  // The player's own level, solved in its slot.
  std::ifstream in(E2eData("first_belts.jlv"));
  LevelFile mine = nlohmann::ordered_json::parse(in).get<LevelFile>();
  mine.codename = kMine;
  mine.title = "Belt 1";
  mine.author = "Ada";
  mine.category = LevelFile::CATEGORY_CUSTOM;
  fs::create_directories(dir_ / "data" / "CustomLevels");
  const fs::path file = dir_ / "data" / "CustomLevels" / (std::string(kMine) + ".jlv");
  std::ofstream(file) << ToJsonText(mine);
  fs::copy_file(E2eData("first_belts.jsl"), dir_ / "data" / "Solutions" / (std::string(kMine) + ".s1.jsl"));
  const std::string hands =
      "head place 0 1.35 -0.75\nhead orient 1 0 0 0\nplace left -0.8 0.3 -0.5\nplace right 0.8 0.3 -0.5\n"
      "hold 120\n";
  // The custom category (after the built-in four), its only level, "Share on
  // Workshop", then Publish; once the Workshop has come, the player opens it.
  const std::string publish = hands + ClickAt(ColumnRow(4), kColumnYaw) + "hold 90\n" + kMiddlePlatform +
                              "hold 30\n" + ClickAt(SlotButton(3)) + "hold 10\n" + ClickAt(kPublishButton) +
                              "hold 600\n" + ClickAt(ColumnRow(4), kColumnYaw) + "hold 90\n";
  {
    const auto [status, out] = PlayWith(server, {}, publish, dir_ / "published.png");
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(ReadEvents(events_, "error").empty()) << out;
    const auto published = ReadEvents(events_, "level_published");
    ASSERT_EQ(published.size(), 1u) << out;
    EXPECT_EQ(published[0]["codename"], kMine);
    EXPECT_EQ(published[0]["answer"], "OK: \"Belt 1\" is published in the Workshop.");
    // The answer brought a store update with the level in it (it closed
    // the sharing panel), and the column its Workshop.
    const auto updated = ReadEvents(events_, "store_updated");
    ASSERT_GE(updated.size(), 2u) << out;
    EXPECT_EQ(updated.front()["levels"], built_in);
    EXPECT_EQ(updated.back()["levels"], built_in + 1);
    const auto shown = ReadEvents(events_, "category_shown");
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back()["name"], "Workshop") << out;
  }
  const std::shared_ptr<LevelFile> held = Named(ServerLevels(server, dir_ / "check.jlv"), kMine);
  ASSERT_NE(held, nullptr) << "the server holds the level";
  EXPECT_EQ(held->category, LevelFile::CATEGORY_WORKSHOP);
  EXPECT_EQ(held->title, "Belt 1");
  EXPECT_EQ(held->blocks, mine.blocks);
  const LevelStore saved = nlohmann::ordered_json::parse(ReadFile(dir_ / "data" / "Levels.jlv")).get<LevelStore>();
  ASSERT_NE(Named(saved.levels, kMine), nullptr) << "the player's store lists it";

  // A later game: the custom category, now after the Workshop, the level,
  // "Share on Workshop", Remove.
  fs::remove(events_);
  const std::string remove = hands + ClickAt(ColumnRow(5), kColumnYaw) + "hold 90\n" + kMiddlePlatform +
                             "hold 30\n" + ClickAt(SlotButton(3)) + "hold 10\n" + ClickAt(kRemoveButton) +
                             "hold 600\n";
  const auto [status, out] = PlayWith(server, {}, remove, dir_ / "removed.png");
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(ReadEvents(events_, "error").empty()) << out;
  const auto removed = ReadEvents(events_, "level_removed");
  ASSERT_EQ(removed.size(), 1u) << out;
  EXPECT_EQ(removed[0]["codename"], kMine);
  EXPECT_EQ(removed[0]["answer"], "OK: the level is removed from the Workshop.");
  const auto updated = ReadEvents(events_, "store_updated");
  ASSERT_GE(updated.size(), 2u) << out;
  EXPECT_EQ(updated.back()["levels"], built_in) << "the update after the removal";
  EXPECT_EQ(Named(ServerLevels(server, dir_ / "check.jlv"), kMine), nullptr) << "the server dropped it";
  EXPECT_EQ(ReadFile(file), ToJsonText(mine)) << "the player's own level stays as it was";
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace quillmar
