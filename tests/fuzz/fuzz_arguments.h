#ifndef STREWGEN_TESTS_FUZZ_FUZZ_ARGUMENTS_H_
#define STREWGEN_TESTS_FUZZ_FUZZ_ARGUMENTS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace strewgen::fuzz {

// A fuzzer's input as a command line's arguments: its bytes split at NUL.
inline std::vector<std::string> splitArguments(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  return args;
}

}  // namespace strewgen::fuzz

#endif  // STREWGEN_TESTS_FUZZ_FUZZ_ARGUMENTS_H_
