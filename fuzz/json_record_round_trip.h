#pragma once

// What must hold for every JSON record reader fed with anything: the reader
// either gives a clear error or a record; a record written back out reads
// again to a record that writes the same text.

#include <string>
#include <string_view>

#include "fuzz_target.h"
#include "levels/json_io.h"
#include "levels/records.h"

template <class Record>
const Record* ReadsBackTheSame(const uint8_t* data, size_t size, Record& out) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quillmar::JsonRead<Record> read = quillmar::ParseJsonRecord<Record>(text);
  if (!read.value) {
    FUZZ_CHECK(!read.error.empty());
    return nullptr;
  }
  const std::string written = quillmar::ToJsonText(*read.value);
  quillmar::JsonRead<Record> again = quillmar::ParseJsonRecord<Record>(written);
  if (!again.value) std::fprintf(stderr, "written text does not read back: %s\n", again.error.c_str());
  FUZZ_CHECK(again.value.has_value());
  FUZZ_CHECK(quillmar::ToJsonText(*again.value) == written);
  out = std::move(*read.value);
  return &out;
}
