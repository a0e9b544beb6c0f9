/*
 * Reads a RIFF WAVE file held in memory into an AudioClip of 16-bit samples. FromWav walks the
 * chunks, noting the format fields and the sample bytes, and checks them only after the walk, so
 * the two chunks may come in either order. Each sample then goes through ToSample16, and any
 * problem ends in a DataError naming the file.
 */
#include <cstring>

#include "engine/audio_clip.h"

namespace quillmar {
namespace {

// Little-endian: starting with the last byte puts it in the highest place. The caller makes sure
// that four bytes are there.
uint32_t ReadU32(std::string_view bytes, std::size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

uint16_t ReadU16(std::string_view bytes, std::size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                               (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

int16_t ToSample16(std::string_view data, std::size_t at, int format, int bits) {
  if (format == 3) {
    float value = 0;
    std::memcpy(&value, data.data() + at, sizeof value);
    if (!(value == value)) value = 0;  // NaN
    // Clamped because converting a float outside the range of int16_t is undefined.
    value = value < -1 ? -1 : (value > 1 ? 1 : value);
    return static_cast<int16_t>(value * 32767.0f);
  }
  switch (bits) {
    // Eight-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
    // 32512.
    case 8: return static_cast<int16_t>((static_cast<int>(static_cast<uint8_t>(data[at])) - 128) * 256);
    case 16: return static_cast<int16_t>(ReadU16(data, at));
    // Wider samples keep their top two bytes, which come last, and drop the lower ones without
    // rounding.
    case 24: return static_cast<int16_t>(ReadU16(data, at + 1));
    default: return static_cast<int16_t>(ReadU16(data, at + 2));  // 32
  }
}

}  // namespace

AudioClip AudioClip::FromWav(std::string_view bytes, const std::string& file) {
  auto fail = [&](const std::string& problem) -> AudioClip { throw DataError(file, "", problem); };
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
    return fail("not a RIFF WAVE file");
  }
  int format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  std::string_view data;
  bool have_format = false, have_data = false;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string_view id = bytes.substr(at, 4);
    const uint32_t size = ReadU32(bytes, at + 4);
    const std::size_t body = at + 8;
    // The loop condition guarantees that body is within the file, so the subtraction can't wrap,
    // whereas body + size might where size_t has 32 bits.
    if (size > bytes.size() - body) return fail("chunk \"" + std::string(id) + "\" runs past the end");
    if (id == "fmt ") {
      if (size < 16) return fail("format chunk too short");
      format = ReadU16(bytes, body);
      channels = ReadU16(bytes, body + 2);
      rate = ReadU32(bytes, body + 4);
      bits = ReadU16(bytes, body + 14);
      // The extensible form keeps the real format code at offset 24, hence at least 26 bytes.
      if (format == 0xFFFE && size >= 26) format = ReadU16(bytes, body + 24);  // extensible
      have_format = true;
    } else if (id == "data") {
      data = bytes.substr(body, size);
      have_data = true;
    }
    // Chunks are padded to an even length: a size of 5 advances 6 bytes past the header.
    at = body + size + (size & 1);
  }
  if (!have_format || !have_data) return fail("no format or data chunk");
  if (channels != 1 && channels != 2) return fail("only mono and stereo sounds are supported");
  if (rate < 1000 || rate > 384000) return fail("sample rate out of range");
  const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  const bool floats = format == 3 && bits == 32;
  if (!pcm && !floats) return fail("unsupported sample format (PCM or 32-bit float only)");
  // The checks above leave bits and channels nonzero, which the divisions here and below need.
  const std::size_t step = static_cast<std::size_t>(bits / 8);
  // Rounds down to whole frames: 11 bytes of 16-bit stereo hold 5 samples, so 4 are kept.
  std::vector<int16_t> samples(data.size() / step / static_cast<std::size_t>(channels) *
                               static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = ToSample16(data, i * step, format, bits);
  return AudioClip(file, static_cast<int>(rate), channels, std::move(samples));
}

}  // namespace quillmar
