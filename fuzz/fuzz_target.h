#pragma once

// Every fuzz target defines this entry point. It is built two ways: with
// libFuzzer (scripts/fuzz) to search for faults, and with a replay driver
// that runs the committed corpus as an ordinary test.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// A property that must hold for every input: a violation aborts, so the
// fuzzer records the input and the replay test fails.
#define FUZZ_CHECK(condition)                                                   \
  do {                                                                          \
    if (!(condition)) {                                                         \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                             \
    }                                                                           \
  } while (0)
