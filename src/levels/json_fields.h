#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillmar {

// A JSON value that does not fit the record it is read into.
class RecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the fields of one record from a JSON object: a missing or null key
// keeps the field as it is, a value of the wrong type throws RecordError.
class RecordFieldReader {
 public:
  // Far more levels than any store holds; a record takes hundreds of bytes
  // of memory for every few bytes of "{}," in a hostile text.
  static constexpr size_t kMaxRecordsInList = 100'000;

  explicit RecordFieldReader(const nlohmann::ordered_json& json);

  void Read(const char* key, std::string& out) const;
  void Read(const char* key, bool& out) const;
  void Read(const char* key, int& out) const;
  void Read(const char* key, int64_t& out) const;
  void Read(const char* key, float& out) const;
  void Read(const char* key, std::vector<int32_t>& out) const;

  template <class Record>
  void Read(const char* key, std::vector<std::shared_ptr<Record>>& out) const {
    const nlohmann::ordered_json* list = FindList(key);
    if (list == nullptr) return;
    if (list->size() > kMaxRecordsInList) {
      throw RecordError(std::string(key) + " holds more than " + std::to_string(kMaxRecordsInList) + " records");
    }
    out.clear();
    out.reserve(list->size());
    for (size_t i = 0; i < list->size(); ++i) {
      auto record = std::make_shared<Record>();
      try {
        from_json((*list)[i], *record);
      } catch (const RecordError& e) {
        throw RecordError(std::string(key) + "[" + std::to_string(i) + "]: " + e.what());
      }
      out.push_back(std::move(record));
    }
  }

 private:
  const nlohmann::ordered_json* Find(const char* key) const;
  const nlohmann::ordered_json* FindList(const char* key) const;

  const nlohmann::ordered_json& json_;
};

// The shortest decimal that reads back to the same 32-bit float, as a JSON
// number (0.7f is written 0.7, not 0.699999988079071).
nlohmann::ordered_json FloatToJson(float value);

template <class Record>
nlohmann::ordered_json ListToJson(const std::vector<std::shared_ptr<Record>>& list) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const auto& record : list) array.push_back(record ? nlohmann::ordered_json(*record) : nullptr);
  return array;
}

}  // namespace quillmar
