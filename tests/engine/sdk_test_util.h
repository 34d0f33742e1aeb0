// Shared bits of the simulated-SDK tests: a scratch data directory and file
// helpers.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/ScratchDir.h"

namespace bv::sdktest {

// A fresh directory for one test, removed with its content afterwards.
class ScratchDir : public test::ScratchDir {
 public:
  ScratchDir() : test::ScratchDir("sdk-test") {}
  // A data directory that can never be created: its parent is a regular file
  // (root ignores permission bits, so a read-only directory would not do).
  std::string unusable() const {
    const std::string blocker = file("not-a-dir");
    std::ofstream(blocker) << "x";
    return blocker + "/data";
  }
};

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace bv::sdktest
