#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/thrown_at.h"

namespace quillmar {

// Scene data as read from data/: keys in file order.
using Json = nlohmann::ordered_json;

// Bad scene data: names the file, the place inside it (a JSON pointer such
// as "/children/0/components/1") and the problem.
class DataError : public std::runtime_error, public ThrownAt {
 public:
  DataError(const std::string& file, const std::string& where, const std::string& problem)
      : std::runtime_error(file + (where.empty() ? "" : ": at " + where) + ": " + problem),
        file_(file),
        where_(where) {}
  const std::string& file() const { return file_; }
  const std::string& where() const { return where_; }

 private:
  std::string file_;
  std::string where_;
};

}  // namespace quillmar
