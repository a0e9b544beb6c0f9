#pragma once

#include <cstdlib>
#include <string>

namespace quillmar::testing {

// A file under tests/data, whose location ctest passes in the environment.
inline std::string TestDataPath(const std::string& relative) {
  const char* root = std::getenv("QUILLMAR_TEST_DATA");
  return std::string(root != nullptr ? root : "tests/data") + "/" + relative;
}

}  // namespace quillmar::testing
