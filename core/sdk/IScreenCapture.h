// Screen capture to a file: the renderer saves the next drawn frame as a PNG
// with this name in the data directory. A headless implementation records the
// request. The name is a plain file name; implementations refuse anything
// that could leave the data directory.
#pragma once

#include <string>

namespace bv {

class IScreenCapture {
 public:
  virtual ~IScreenCapture() = default;
  virtual void capture(const std::string& fileName) = 0;
};

// Non-empty, not "." or "..", no directory separator, no NUL.
inline bool isPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  return true;
}

}  // namespace bv
