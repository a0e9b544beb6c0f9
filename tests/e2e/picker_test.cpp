// The level picker and the success panel as a player meets them: the real
// program headless with controller scripts and its events file, against
// the real level server on loopback seeded with a Workshop level and other
// players' scores, and the pictures it draws.

#include <gtest/gtest.h>

#include <filesystem>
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

constexpr const char* kFirstBelts = "C-CKWECZAUBSL";
constexpr const char* kWorkshopLevel = "C-WWWWWWWWWWW";

// A head at (0, 1.35, -0.75) looking straight ahead, the picture's camera.
struct View {
  View() {
    camera.position = Vec3(0, 1.35f, -0.75f);
    camera.near_plane = 0.05f;
    camera.far_plane = 1000;
  }
  std::pair<int, int> PixelOf(Vec3 world) const {
    const Vec4 clip = camera.ProjectionMatrix(static_cast<float>(kWidth) / kHeight) * camera.ViewMatrix() *
                      Vec4(world, 1);
    const Vec3 ndc = Vec3(clip) / clip.w;
    return {static_cast<int>((ndc.x * 0.5f + 0.5f) * kWidth), static_cast<int>((1 - (ndc.y * 0.5f + 0.5f)) * kHeight)};
  }
  Camera camera;
};

// Pixels within `radius` of a point that match.
template <class Match>
int PixelsNear(const Image& picture, std::pair<int, int> at, int radius, Match match) {
  int found = 0;
  for (int y = at.second - radius; y <= at.second + radius; ++y) {
    for (int x = at.first - radius; x <= at.first + radius; ++x) {
      if (x >= 0 && y >= 0 && x < picture.width() && y < picture.height()) found += match(picture.At(x, y));
    }
  }
  return found;
}

class PickerGame : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "data" / "Solutions");
    events_ = dir_ / "events.jsonl";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The built-in levels and one Workshop level, a copy of "First belts".
  fs::path SeedFile() {
    LevelStore store = nlohmann::ordered_json::parse(ReadFile(server::testing::BuiltInLevelsFile())).get<LevelStore>();
    std::ifstream in(E2eData("first_belts.jlv"));
    auto shared = std::make_shared<LevelFile>(nlohmann::ordered_json::parse(in).get<LevelFile>());
    shared->codename = kWorkshopLevel;
    shared->title = "Shared belts";
    shared->author = "Bob";
    shared->category = LevelFile::CATEGORY_WORKSHOP;
    shared->cat_sort = 50;
    shared->background = "Green";
    store.levels.push_back(shared);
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

  fs::path dir_, events_;
};

// The right hand at `from`, pointing along `rotation`, pulls and lets go of
// its trigger.
std::string Click(const std::string& from, const std::string& rotation) {
  return "place right " + from + "\norient right " + rotation + "\nhold 4\npress right trigger\nhold 3\n" +
         "release right trigger\nhold 4\n";
}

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
  const auto opened = ReadEvents(events_, "level_opened");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["codename"], kWorkshopLevel);
  EXPECT_EQ(ReadEvents(events_, "scene_loaded").back()["name"], "Bkgnd Green");

  // Its green sky, and the factory in the middle.
  const Image picture = ReadPicture(shot);
  const Pixel corner = picture.At(2, 2);
  EXPECT_GT(corner.g, corner.r + 20) << "the green sky";
  const View view;
  const int factory = PixelsNear(picture, view.PixelOf(Vec3(0, 0.95f, 0)), 40,
                                 [&](Pixel p) { return !Near(p, corner, 40); });
  EXPECT_GT(factory, 400) << "the factory stands before the sky";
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
  const View view;
  constexpr float kUnit = 0.0015f;  // metres per canvas unit
  const auto at = [&](float x, float y) { return view.PixelOf(Vec3(x * kUnit, 1.35f + y * kUnit, 0.45f)); };
  const auto blue = [](Pixel p) { return p.b > 180 && p.r < 150 && p.g > 110 && p.g < 190; };
  const auto yellow = [](Pixel p) { return p.r > 200 && p.g > 150 && p.b < 120; };
  EXPECT_GT(PixelsNear(picture, at(-52, -66), 3, blue), 20) << "the cycles' ninth bar";
  EXPECT_EQ(PixelsNear(picture, at(-115 - 45, -70), 3, blue), 0) << "no result in the third bucket";
  EXPECT_GT(PixelsNear(picture, at(-52, 49), 8, yellow), 5) << "the marker over the player's bucket";
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace quillmar
