// The store tests' scratch directory, and file helpers.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/ScratchDir.h"

namespace bv::test {

// Gives the store tests a directory to work in and moves whole files in and out of it as byte
// strings. What list returns can be passed straight to readFile, and writeFile replaces whatever a
// file held before.
class TempDir : public ScratchDir {
 public:
  TempDir() : ScratchDir("store-test") {}

  // Names in the directory that start with `prefix`.
  std::vector<std::string> list(const std::string& prefix = {}) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path())) {
      const std::string name = e.path().filename().string();
      // A search from position 0 backwards can only match at the start, so an empty prefix takes
      // every entry. The full path is stored, in no particular order.
      if (name.rfind(prefix, 0) == 0) names.push_back(e.path().string());
    }
    return names;
  }
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace bv::test
