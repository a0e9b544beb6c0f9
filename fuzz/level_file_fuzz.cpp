// The LevelFile reader fed with any text.

#include "json_record_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillmar::LevelFile record;
  ReadsBackTheSame(data, size, record);
  return 0;
}
