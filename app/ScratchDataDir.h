// A data directory of its own for commands that rewrite the store (soak,
// replay): made under the system's temporary folder, removed with the object.
#pragma once

#include <iosfwd>
#include <string>

namespace bv {

class ScratchDataDir {
 public:
  ScratchDataDir() = default;
  ScratchDataDir(const ScratchDataDir&) = delete;
  ScratchDataDir& operator=(const ScratchDataDir&) = delete;
  ~ScratchDataDir();

  // Makes "brisvane-<what>-XXXXXX"; false with one line on `err` if it cannot.
  bool make(const std::string& what, std::ostream& err);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace bv
