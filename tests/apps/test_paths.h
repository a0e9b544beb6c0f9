#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quillmar::testing {

// A file under tests/data, whose location ctest passes in the environment.
inline std::string TestDataPath(const std::string& relative) {
  const char* root = std::getenv("QUILLMAR_TEST_DATA");
  return std::string(root != nullptr ? root : "tests/data") + "/" + relative;
}

// A path in the test's temporary folder, unique to this process.
inline std::string TempFile(const std::string& name) {
  return (std::filesystem::path(::testing::TempDir()) / (std::to_string(getpid()) + "_" + name)).string();
}

}  // namespace quillmar::testing
