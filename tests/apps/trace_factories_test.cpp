// The benchmark's factories run exactly as they always did: the trace of
// their first 200 cycles hashes to the stored value. Any change to the step
// that alters a single byte of a trace (a block's order, a sound, a tag)
// fails here; a deliberate change of behaviour updates the hashes.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "factories/factories.h"
#include "quillmar/commands.h"

namespace quillmar::cli {
namespace {

// FNV-1a over everything written, line counted, nothing kept: the trace of
// the largest factory runs to gigabytes.
class HashingBuffer : public std::streambuf {
 public:
  uint64_t hash = 0xcbf29ce484222325ull;
  int64_t lines = 0;

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) Add(static_cast<char>(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) Add(s[i]);
    return n;
  }

 private:
  void Add(char c) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    if (c == '\n') ++lines;
  }
};

std::string WriteLevel(int blocks) {
  const std::string path = ::testing::TempDir() + "/factory_" + std::to_string(blocks) + ".jlv";
  const nlohmann::json level = {{"min_input_steps", 0},
                                {"blocks", bench::FactoryBlockList(blocks)}};
  std::ofstream(path) << level.dump();
  return path;
}

struct Case {
  int blocks;
  uint64_t trace_hash;
};

// Names the case in test listings by its size alone.
void PrintTo(const Case& c, std::ostream* os) { *os << c.blocks << " blocks"; }

class TraceOfFactory : public ::testing::TestWithParam<Case> {};

TEST_P(TraceOfFactory, IsUnchangedForTwoHundredCycles) {
  const Case& c = GetParam();
  HashingBuffer buffer;
  std::ostream out(&buffer);
  std::ostringstream err;
  const std::vector<std::string> args = {"trace", WriteLevel(c.blocks), "--cycles", "200"};
  ASSERT_EQ(RunCommandLine(args, {out, err}), 0) << err.str();
  out.flush();
  EXPECT_EQ(buffer.lines, 201) << "the factory stopped before 200 cycles";
  EXPECT_EQ(buffer.hash, c.trace_hash) << std::hex << "trace hash 0x" << buffer.hash;
}

INSTANTIATE_TEST_SUITE_P(BenchmarkFactories, TraceOfFactory,
                         ::testing::Values(Case{1'000, 0x4214013b242a5fd7},
                                           Case{10'000, 0x63bd2b4162064f56},
                                           Case{100'000, 0xf94c3e39187dc251}),
                         [](const auto& test) { return std::to_string(test.param.blocks); });

}  // namespace
}  // namespace quillmar::cli
