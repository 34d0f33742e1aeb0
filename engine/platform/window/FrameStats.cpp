/*
 * Collects frame times and reduces them to one line of text; each quantile call sorts a fresh
 * copy, leaving the recorded order untouched.
 */
#include "engine/platform/window/FrameStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bv {

void FrameStats::record(double seconds) {
  if (std::isfinite(seconds) && seconds >= 0) seconds_.push_back(seconds);
}

double FrameStats::quantile(double q) const {
  if (seconds_.empty()) return 0;
  q = std::clamp(std::isfinite(q) ? q : 0.0, 0.0, 1.0);
  sorted_ = seconds_;
  std::sort(sorted_.begin(), sorted_.end());
  // Nearest rank: the ceil(q * n)-th smallest, counting from 1.
  const auto n = static_cast<double>(sorted_.size());
  // The small bias stops rounding in q * n from reaching the next rank: q = 0.5 of 4 times gives
  // rank 2. The lower bound of 1 makes q = 0 the smallest time.
  const size_t rank = static_cast<size_t>(std::max(1.0, std::ceil(q * n - 1e-9)));
  return sorted_[std::min(rank, sorted_.size()) - 1];
}

std::string FrameStats::summary() const {
  if (seconds_.empty()) return "stats: no frames";
  const double median = quantile(0.5), p99 = quantile(0.99);
  char line[160];
  const double fps = median > 0 ? 1.0 / median : 0.0;
  std::snprintf(line, sizeof line, "stats: %zu frame%s, frame time median %.2f ms, p99 %.2f ms: %.0f fps",
                seconds_.size(), seconds_.size() == 1 ? "" : "s", median * 1000.0, p99 * 1000.0, fps);
  return line;
}

}  // namespace bv
