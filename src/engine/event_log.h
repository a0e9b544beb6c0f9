#pragma once

// The program's event log: what happened, one JSON line per event, for
// tests and for players who want to follow a game. Each line is
//   {"frame": 12, "time": 0.2, "event": "run_started", "cycle": 0}
// with the frame and the unscaled time of the engine's current frame, the
// event's name, then its fields in the order given. Off until Open; written
// from any thread; each line reaches the file before Write returns.
//
// Writing one is one line where it happens:
//   EventLog::Write("run_paused", {{"cycle", cycle}});
// Every event and its fields are listed in the README; a test checks that
// each event the code writes is there.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/data_error.h"

namespace quillmar {

class EventLog {
 public:
  // An object of the event's fields (keys in the order written).
  using Fields = Json;

  // Starts the log in `path` (replacing the file); false with the reason
  // when it cannot be written. From then on every error, assertion and
  // exception logged is also an "error" event with its type and text.
  // Open and Close on the main thread.
  static bool Open(const std::filesystem::path& path, std::string* error);
  static void Close();
  static bool is_open();

  // One event; nothing when the log is not open. A failed write is warned
  // about once and the log closes.
  static void Write(std::string_view event, Fields fields = Fields::object());

  // The frame and its unscaled time in seconds, as the engine starts it.
  static void SetFrame(int64_t frame, double time);
};

}  // namespace quillmar
