// The OpenXR project's own sample program, hello_xr, run against the
// stand-in runtime under the core validation layer, as a real runtime would
// be tried: a few hundred frames of its projection layers, then the runtime
// asks it to exit and it ends cleanly.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/child_process.h"
#include "apps/virtual_display.h"
#include "stand_in_harness.h"

namespace quillmar::testing {
namespace {

using namespace std::chrono_literals;

// hello_xr's window asks the X server for its video modes
// (XFree86-VidModeExtension), which Xvfb lacks, so it gets an X server with
// the dummy video driver, which has them.
class DummyXServer {
 public:
  explicit DummyXServer(const std::filesystem::path& folder)
      : config_(folder / "xorg.conf"), log_(folder / "xorg.log") {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the server reads it. The folder must already exist, as opening a file does not create
    // one.
    std::ofstream(config_) << R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 16384
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "640x480" 25.2 640 656 752 800 480 490 492 525
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "640x480"
  EndSubSection
EndSection
)";
    // With -displayfd 1 the server picks a free display number and writes it to its standard
    // output. The shell is there to drop standard error; the second "Xorg" becomes its $0 and the
    // rest its "$@", and exec puts the server in the shell's own process.
    server_.emplace(std::vector<std::string>{"/bin/sh", "-c", "exec Xorg \"$@\" 2>/dev/null", "Xorg", "-displayfd", "1",
                                             "-config", config_.string(), "-logfile", log_.string(), "-noreset",
                                             "-nolisten", "tcp", "-novtswitch", "-sharevts"});
    // A line "5" becomes the display name ":5". If no line comes within 30 seconds the name stays
    // empty, which is how started() knows of the failure.
    if (std::optional<std::string> number = server_->ReadLine(30s)) name_ = ":" + *number;
  }
  bool started() const { return !name_.empty(); }
  const std::string& name() const { return name_; }
  std::string Log() const {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path config_, log_;
  // Optional because the server may only start in the constructor's body, once its configuration
  // is written.
  std::optional<ChildProcess> server_;
  std::string name_;
};

bool DummyDriverInstalled() {
  for (const char* folder : {"/usr/lib/xorg/modules/drivers", "/usr/lib/x86_64-linux-gnu/xorg/modules/drivers"}) {
    if (std::filesystem::exists(std::filesystem::path(folder) / "dummy_drv.so")) return true;
  }
  return false;
}

class OpenXrSampleProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Installed("hello_xr")) GTEST_SKIP() << "hello_xr is not installed (package libopenxr-utils)";
    if (!Installed("Xorg") || !DummyDriverInstalled()) {
      GTEST_SKIP() << "Xorg's dummy video driver is not installed (package xserver-xorg-video-dummy)";
    }
    if (!fake_openxr::ValidationLayerInstalled()) GTEST_SKIP() << fake_openxr::kValidationLayerMissing;
    // The process id keeps test programs running at the same time out of each other's folder.
    // Whatever an earlier process with the same id left there is removed first, so old reports
    // cannot be read as new ones.
    folder_ = std::filesystem::path(::testing::TempDir()) / ("openxr_sample_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::vector<std::string> Report() const {
    std::vector<std::string> lines;
    std::ifstream in(folder_ / "frames.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The colours of an eye's last picture (a binary PPM); none when missing.
  std::set<uint32_t> EyeColours(int eye) const {
    std::ifstream in(folder_ / ("eye" + std::to_string(eye) + ".ppm"), std::ios::binary);
    std::string magic;
    // The zeros matter when the file is missing: the reads then leave them alone, the loop has
    // nothing to do and the set stays empty.
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    // Exactly one whitespace byte parts the header from the pixels. Skipping more could swallow
    // pixel bytes that happen to look like whitespace.
    in.get();
    std::set<uint32_t> colours;
    for (int i = 0; in && i < width * height; ++i) {
      unsigned char rgb[3] = {};
      in.read(reinterpret_cast<char*>(rgb), 3);
      colours.insert(static_cast<uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]));
    }
    return colours;
  }

  std::filesystem::path folder_;
};

TEST_F(OpenXrSampleProgram, RunsAgainstTheStandInUnderTheLayerAndEndsWhenAskedToExit) {
  // Local to the test's body, so the server is gone before TearDown removes the folder holding its
  // configuration and log.
  const DummyXServer display(folder_);
  ASSERT_TRUE(display.started()) << display.Log();
  const std::filesystem::path manifest = folder_ / "runtime.json", validation = folder_ / "validation.txt";
  fake_openxr::WriteManifest(manifest);
  std::vector<std::string> env = fake_openxr::ValidationEnvironment(validation);
  env.insert(env.end(), {"DISPLAY=" + display.name(), "XR_RUNTIME_JSON=" + manifest.string(),
                         "QUILLMAR_FAKE_OPENXR_REPORT=" + folder_.string(), "QUILLMAR_FAKE_OPENXR_EXIT_AFTER=300"});
  // It quits at the end of its input: the input stays open.
  const auto [status, out] = RunProgram({"hello_xr", "-g", "OpenGL"}, env, 120s, true);
  EXPECT_EQ(status, 0) << out;

  const std::vector<std::string> report = Report();
  // Stops here on a short report, since the lines below index into it.
  ASSERT_GE(report.size(), 2u) << out;
  EXPECT_EQ(report[0], "session created GLX");
  EXPECT_EQ(report[1], "session begun");
  // The two counts work together: this one takes only frames with a two-view projection layer, the
  // next takes every frame line. With 299 good frames and one other, they would give 299 and 300.
  EXPECT_EQ(std::count(report.begin(), report.end(), "frame projection views 2"), 300) << out;
  EXPECT_EQ(std::count_if(report.begin(), report.end(), [](const std::string& l) { return l.starts_with("frame"); }),
            300)
      << "every frame with its projection layer of two views";
  ASSERT_GE(report.size(), 2u);
  EXPECT_EQ(report[report.size() - 2], "session ended") << "ended once the runtime stopped it";
  EXPECT_EQ(report.back(), "session destroyed");
  EXPECT_TRUE(std::none_of(report.begin(), report.end(), [](const std::string& l) { return l.starts_with("error"); }))
      << ::testing::PrintToString(report);
  EXPECT_THAT(fake_openxr::ValidationMessages(validation), ::testing::IsEmpty());
  for (int eye = 0; eye < 2; ++eye) {
    // A picture holding nothing but the background has one colour and a missing one has none, so
    // two is the least that shows something was drawn.
    EXPECT_GE(EyeColours(eye).size(), 2u) << "eye " << eye << ": its cubes on the background";
  }
}

}  // namespace
}  // namespace quillmar::testing
