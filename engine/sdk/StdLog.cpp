/*
 * Writes each line to the stream, flushed at once, and separately keeps it for contains() to
 * search.
 */
#include "engine/sdk/StdLog.h"

namespace bv {

void StdLog::line(const std::string& text) {
  if (out_) *out_ << text << '\n' << std::flush;
  if (keep_) lines_.push_back(text);
}

bool StdLog::contains(const std::string& part) const {
  for (const auto& l : lines_) {
    if (l.find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace bv
