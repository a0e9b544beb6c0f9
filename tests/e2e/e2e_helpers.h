#pragma once

// What the end-to-end tests share: the game program run as a child
// process, its events file and its pictures.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/child_process.h"
#include "apps/test_paths.h"
#include "engine/render/camera.h"
#include "engine/render/png.h"
#include "game/event_list.h"
#include "grid/math.h"

namespace quillmar::e2e {

inline constexpr int kWidth = 640, kHeight = 400;
// The first built-in level, "First belts".
inline constexpr const char* kFirstBelts = "C-CKWECZAUBSL";
inline const std::string kSize = "640x400";
inline constexpr const char* kNoHeadset =
    "No compatible VR headset detected.\n\nConnect it now and restart this program to try again.";

inline std::filesystem::path TempFile(const std::string& name) {
  return std::filesystem::path(::testing::TempDir()) / (std::to_string(getpid()) + "_e2e_" + name);
}

// A new empty folder of that name.
inline std::filesystem::path FreshTempDir(const std::string& name) {
  const std::filesystem::path dir = TempFile(name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline std::string E2eData(const std::string& name) { return testing::TestDataPath("../e2e/data/" + name); }

// The program with its standard error joined to its output.
inline std::pair<int, std::string> Play(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                                        std::chrono::seconds timeout = std::chrono::seconds(120)) {
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" play \"$@\" 2>&1", QUILLMAR_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing::RunProgram(argv, env, timeout);
}

inline int Brightness(Pixel p) { return p.r + p.g + p.b; }
inline bool ControllerColoured(Pixel p) {
  // The simulated controller's unlit colour (0.1, 0.6, 0.2).
  return std::abs(p.r - 26) < 12 && std::abs(p.g - 153) < 12 && std::abs(p.b - 51) < 12;
}
inline bool Near(Pixel p, Pixel q, int tolerance) {
  return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance && std::abs(p.b - q.b) <= tolerance;
}

// The lines of an events file, of one event or all.
inline std::vector<nlohmann::json> ReadEvents(const std::filesystem::path& path, const std::string& event = "") {
  std::vector<nlohmann::json> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) continue;  // a line still being written
    if (event.empty() || parsed.value("event", "") == event) lines.push_back(parsed);
  }
  return lines;
}

// Until an event named `name` (with `field` equal to `value`, when given)
// is in the events file after its first `after` events, at most `at_most`:
// whether it came.
inline bool AwaitEvent(const std::filesystem::path& path, const std::string& name, const std::string& field = "",
                       const nlohmann::json& value = {}, size_t after = 0,
                       std::chrono::seconds at_most = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + at_most;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::vector<nlohmann::json> events = ReadEvents(path);
    for (size_t i = after; i < events.size(); ++i) {
      if (events[i]["event"] == name && (field.empty() || events[i].value(field, nlohmann::json()) == value)) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Every line of an events file is an event the README lists, with fields it
// lists for it.
inline void ExpectListedInTheReadme(const std::vector<nlohmann::json>& events) {
  const testing::Events listed = testing::EventsInReadme();
  for (const nlohmann::json& event : events) {
    const std::string name = event.value("event", "");
    const auto found = listed.find(name);
    ASSERT_NE(found, listed.end()) << "not in the README: " << event.dump();
    for (const auto& [key, value] : event.items()) {
      if (key == "frame" || key == "time" || key == "event") continue;
      EXPECT_TRUE(found->second.contains(key)) << "a field the README does not list: " << event.dump();
    }
  }
}

inline Image ReadPicture(const std::filesystem::path& path) {
  std::string error;
  std::optional<Image> image = ReadPng(path, PixelFormat::Rgba8, &error);
  if (!image) ADD_FAILURE() << error;
  return image ? std::move(*image) : Image(kWidth, kHeight, PixelFormat::Rgba8);
}

// The view of the scripts: the head at (0, 1.35, -0.75), by default looking
// 25 degrees down, with the simulated head's camera (60 degrees high).
struct ScriptView {
  explicit ScriptView(Quat rotation = Quat(0.97630f, 0.21644f, 0, 0)) {
    camera.position = Vec3(0, 1.35f, -0.75f);
    camera.rotation = rotation;
    camera.near_plane = 0.05f;
    camera.far_plane = 1000;
  }
  // Pixels from the top left.
  std::pair<int, int> PixelOf(Vec3 world) const {
    const Vec4 clip = camera.ProjectionMatrix(static_cast<float>(kWidth) / kHeight) * camera.ViewMatrix() *
                      Vec4(world, 1);
    const Vec3 ndc = Vec3(clip) / clip.w;
    return {static_cast<int>((ndc.x * 0.5f + 0.5f) * kWidth), static_cast<int>((1 - (ndc.y * 0.5f + 0.5f)) * kHeight)};
  }
  // A cell of "First belts" (centre cell (1, 0, 0) at (0, 1, 0), a tenth of
  // a metre per cell) in the world, `nearer` metres towards the head.
  static Vec3 CellInWorld(Vec3 cell, float nearer = 0) { return (cell - Vec3(1, 0, 0)) * 0.1f + Vec3(0, 1, -nearer); }
  Camera camera;
};

// The right hand at `from`, pointing along `rotation`, pulls and lets go of
// its trigger.
inline std::string Click(const std::string& from, const std::string& rotation) {
  return "place right " + from + "\norient right " + rotation + "\nhold 4\npress right trigger\nhold 3\n" +
         "release right trigger\nhold 4\n";
}

// Numbers as a script line writes them.
inline std::string Words(std::initializer_list<float> values) {
  std::string text;
  char number[32];
  for (float value : values) {
    std::snprintf(number, sizeof number, "%s%.5f", text.empty() ? "" : " ", static_cast<double>(value));
    text += number;
  }
  return text;
}

// A click on the control whose middle is at `control`, the hand 0.4 m in
// front of its panel, which is turned `yaw` degrees about the vertical.
inline std::string ClickAt(Vec3 control, float yaw = 0) {
  const Quat facing = glm::angleAxis(glm::radians(yaw), Vec3(0, 1, 0));
  const Vec3 from = control - 0.4f * (facing * Vec3(0, 0, 1));
  return Click(Words({from.x, from.y, from.z}), Words({facing.w, facing.x, facing.y, facing.z}));
}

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

}  // namespace quillmar::e2e
