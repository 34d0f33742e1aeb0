// The frame-time summary of `play --stats`: nearest-rank quantiles and the
// one line it prints.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/platform/window/FrameStats.h"

namespace bv {
namespace {

TEST(FrameStats, QuantilesAreNearestRankWhateverTheOrderOfTheFrames) {
  FrameStats s;
  // 1..100 ms, shuffled by a stride coprime with 100.
  for (int i = 0; i < 100; ++i) s.record(((i * 37) % 100 + 1) / 1000.0);
  struct Case {
    double q, ms;
  } cases[] = {{0.0, 1}, {0.01, 1}, {0.5, 50}, {0.505, 51}, {0.99, 99}, {1.0, 100}, {-3, 1}, {7, 100}};
  for (const Case& c : cases) EXPECT_NEAR(s.quantile(c.q) * 1000, c.ms, 1e-9) << "q = " << c.q;
}

TEST(FrameStats, ASlowFrameShowsInTheP99AndNotInTheMedian) {
  FrameStats s;
  for (int i = 0; i < 99; ++i) s.record(0.004);
  s.record(0.050);
  EXPECT_DOUBLE_EQ(s.quantile(0.5), 0.004);
  EXPECT_DOUBLE_EQ(s.quantile(0.99), 0.004);  // 99 of 100 frames stayed within 4 ms
  s.record(0.050);                            // two slow frames of 101: the 99th percentile sees one
  EXPECT_DOUBLE_EQ(s.quantile(0.99), 0.050);
  EXPECT_EQ(s.summary(), "stats: 101 frames, frame time median 4.00 ms, p99 50.00 ms: 250 fps");
}

TEST(FrameStats, TimesThatAreNoTimesAreLeftOut) {
  FrameStats s;
  s.record(-0.001);
  s.record(std::numeric_limits<double>::quiet_NaN());
  s.record(std::numeric_limits<double>::infinity());
  EXPECT_EQ(s.count(), 0u);
  EXPECT_EQ(s.quantile(0.5), 0);
  EXPECT_EQ(s.summary(), "stats: no frames");
  s.record(0.010);
  EXPECT_EQ(s.count(), 1u);
  EXPECT_EQ(s.summary(), "stats: 1 frame, frame time median 10.00 ms, p99 10.00 ms: 100 fps");
}

}  // namespace
}  // namespace bv
