#pragma once

// The options of the programs that show a VR view (play, vr-demo):
// --vr openxr|desktop|script FILE|none, --headless, --size WxH, --frames N,
// --screenshot OUT.png, --picture-at FRAME OUT.png (as often as wanted),
// --gif OUT.gif, --gif-every N, --gif-size WxH: the VrViewOptions that
// every such program's options share.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ombrellui/vr_choice.h"
#include "ombrellui/vr_program.h"
#include "quillmar/option_values.h"

namespace quillmar::cli {

// Reads the option at args[i] (and its values, moving i past them) when it
// is one of those: true, with `problem` set when its value is wrong; false
// for any other argument.
inline bool TakeDisplayOption(const std::vector<std::string>& args, std::size_t& i, VrViewOptions& o,
                              std::string& problem) {
  const std::string& arg = args[i];
  const auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
  // An option naming the file it writes.
  const auto output_file = [&](std::filesystem::path& target) {
    if (const std::string* text = value()) {
      target = *text;
    } else {
      problem = arg + " needs a file";
    }
  };
  if (arg == "--vr") {
    std::vector<std::string> words;
    if (const std::string* kind = value()) {
      words.push_back(*kind);
      if (*kind == "script") {
        if (const std::string* file = value()) words.push_back(*file);
      }
    }
    const std::optional<VrChoice> choice = ParseVrChoice(words, &problem);
    if (choice) o.vr = *choice;
  } else if (arg == "--headless") {
    o.headless = true;
  } else if (arg == "--size") {
    const std::string* text = value();
    if (text == nullptr || !ParseSize(*text, o.size, 8192)) problem = "--size needs WIDTHxHEIGHT";
  } else if (arg == "--frames") {
    int64_t frames = 0;
    if (!ParseNumber(value(), frames) || frames < 1) {
      problem = "--frames needs a count >= 1";
    } else {
      o.frames = frames;
    }
  } else if (arg == "--screenshot") {
    output_file(o.screenshot);
  } else if (arg == "--picture-at") {
    int64_t frame = 0;
    const bool counted = ParseNumber(value(), frame) && frame >= 1;
    const std::string* picture = value();
    if (!counted || picture == nullptr) {
      problem = "--picture-at needs a frame >= 1 and a file";
    } else {
      o.pictures_at[frame] = *picture;
    }
  } else if (arg == "--gif") {
    output_file(o.gif);
  } else if (arg == "--gif-every") {
    if (!ParseNumber(value(), o.gif_every) || o.gif_every < 1) problem = "--gif-every needs a count >= 1";
  } else if (arg == "--gif-size") {
    SurfaceSize size;
    const std::string* text = value();
    if (text == nullptr || !ParseSize(*text, size, 4096)) {
      problem = "--gif-size needs WIDTHxHEIGHT, at most 4096 each";
    } else {
      o.gif_size = size;
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace quillmar::cli
