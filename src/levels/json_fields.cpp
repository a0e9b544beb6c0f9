/*
 * Moves values between JSON and record fields with strict type and range checks. The Read
 * overloads look their key up through Find, or FindList for arrays, and leave the field alone when
 * that gives null. FloatToJson covers the writing side for floats.
 */
#include "levels/json_fields.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace quillmar {
namespace {

using nlohmann::ordered_json;

// Unsigned values are compared before any conversion: 18446744073709551615 read as int64_t would
// become -1 and pass the range test.
bool IsInt32(const ordered_json& value) {
  if (value.is_number_unsigned()) {
    return value.get<uint64_t>() <= uint64_t{std::numeric_limits<int32_t>::max()};
  }
  if (!value.is_number_integer()) return false;
  const auto number = value.get<int64_t>();
  return number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max();
}

}  // namespace

// Only a reference is kept, so the JSON object must outlive the reader.
RecordFieldReader::RecordFieldReader(const ordered_json& json) : json_(json) {
  if (!json.is_object()) throw RecordError("not a JSON object");
}

const ordered_json* RecordFieldReader::Find(const char* key) const {
  const auto it = json_.find(key);
  if (it == json_.end() || it->is_null()) return nullptr;
  return &*it;
}

const ordered_json* RecordFieldReader::FindList(const char* key) const {
  const ordered_json* value = Find(key);
  if (value != nullptr && !value->is_array()) throw RecordError(std::string(key) + " is not an array");
  return value;
}

void RecordFieldReader::Read(const char* key, std::string& out) const {
  const ordered_json* value = Find(key);
  if (value == nullptr) return;
  if (!value->is_string()) throw RecordError(std::string(key) + " is not a string");
  out = value->get<std::string>();
}

void RecordFieldReader::Read(const char* key, bool& out) const {
  const ordered_json* value = Find(key);
  if (value == nullptr) return;
  if (!value->is_boolean()) throw RecordError(std::string(key) + " is not true or false");
  out = value->get<bool>();
}

void RecordFieldReader::Read(const char* key, int& out) const {
  const ordered_json* value = Find(key);
  if (value == nullptr) return;
  // The test is on how the number was written, not its value: 5.0 is stored as a float and
  // refused.
  if (!value->is_number_integer()) throw RecordError(std::string(key) + " is not an integer");
  if (!IsInt32(*value)) throw RecordError(std::string(key) + " is out of range");
  out = static_cast<int>(value->get<int64_t>());
}

void RecordFieldReader::Read(const char* key, int64_t& out) const {
  const ordered_json* value = Find(key);
  if (value == nullptr) return;
  if (!value->is_number_integer()) throw RecordError(std::string(key) + " is not an integer");
  if (value->is_number_unsigned() && value->get<uint64_t>() > uint64_t{std::numeric_limits<int64_t>::max()}) {
    throw RecordError(std::string(key) + " is out of range");
  }
  out = value->get<int64_t>();
}

void RecordFieldReader::Read(const char* key, float& out) const {
  const ordered_json* value = Find(key);
  if (value == nullptr) return;
  if (!value->is_number()) throw RecordError(std::string(key) + " is not a number");
  const double number = value->get<double>();
  // Anything below FLT_MAX plus half a step rounds to a finite float.
  constexpr double kRoundsToFinite = 0x1.ffffffp+127;
  // The bound itself is excluded because it would round to infinity. The negated form also refuses
  // NaN, for which every comparison is false.
  if (!(std::fabs(number) < kRoundsToFinite)) {
    throw RecordError(std::string(key) + " is out of range");
  }
  out = static_cast<float>(number);
}

void RecordFieldReader::Read(const char* key, std::vector<int32_t>& out) const {
  const ordered_json* list = FindList(key);
  if (list == nullptr) return;
  // The old contents go before the entries are checked, so a bad entry leaves the list partly
  // filled when the error is thrown.
  out.clear();
  out.reserve(list->size());
  for (size_t i = 0; i < list->size(); ++i) {
    const ordered_json& value = (*list)[i];
    if (!IsInt32(value)) {
      // The flat index is reported by block: index 6 is record 1, integer 2.
      throw RecordError("block record " + std::to_string(i / 4) + ": integer " + std::to_string(i % 4) +
                        " is not a 32-bit integer");
    }
    out.push_back(static_cast<int32_t>(value.get<int64_t>()));
  }
}

ordered_json FloatToJson(float value) {
  // JSON has no infinity or NaN. The null written instead is treated by Read like a missing key,
  // so the field keeps its prior value.
  if (!std::isfinite(value)) return nullptr;
  char text[32];
  // to_chars adds no terminator, which strtod needs; the shortest text of a float is far below 32
  // characters, leaving room for it.
  const auto result = std::to_chars(text, text + sizeof text, value);
  *result.ptr = '\0';
  // The double nearest to the shortest text of the float: the writer prints
  // that double as the same short text.
  return std::strtod(text, nullptr);
}

}  // namespace quillmar
