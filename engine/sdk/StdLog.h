// The debug log on a std::ostream (standard output in the game), one line per
// call. For tests it can also keep every line, or write nowhere and keep.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/sdk/ILog.h"

namespace bv {

class StdLog final : public ILog {
 public:
  // Writes to `out`; keeps lines only when `keep` is true.
  explicit StdLog(std::ostream& out, bool keep = false) : out_(&out), keep_(keep) {}
  // Writes nowhere and keeps every line.
  StdLog() : out_(nullptr), keep_(true) {}

  void line(const std::string& text) override;

  void setKeep(bool keep) { keep_ = keep; }
  const std::vector<std::string>& lines() const { return lines_; }
  // True when some kept line contains `part`.
  bool contains(const std::string& part) const;
  void clear() { lines_.clear(); }

 private:
  std::ostream* out_;
  bool keep_;
  std::vector<std::string> lines_;
};

}  // namespace bv
