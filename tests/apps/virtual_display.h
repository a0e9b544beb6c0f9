#pragma once

// A virtual X display for a test: Xvfb on a display number of its own
// choosing, ended with the object.

#include <chrono>
#include <optional>
#include <string>

#include "apps/child_process.h"

namespace quillmar::testing {

inline bool Installed(const std::string& program) {
  return RunProgram({"/bin/sh", "-c", "command -v " + program + " >/dev/null"}).first == 0;
}

class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::string& screen = "800x600x24")
      : xvfb_({"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"}) {
    if (std::optional<std::string> number = xvfb_.ReadLine(std::chrono::seconds(30))) name_ = ":" + *number;
  }
  bool started() const { return !name_.empty(); }
  const std::string& name() const { return name_; }  // ":N"
  // The environment of a program drawing on it through SDL, without a
  // session bus (SDL would otherwise start one for the display).
  std::vector<std::string> Environment() const {
    return {"DISPLAY=" + name_, "SDL_VIDEODRIVER=x11", "DBUS_SESSION_BUS_ADDRESS=disabled:"};
  }

 private:
  ChildProcess xvfb_;
  std::string name_;
};

}  // namespace quillmar::testing
