// The one global random generator of the game (xorshift128), seedable.
// Integer ranges [lo, hi) never yield hi, an empty range [lo, lo) gives lo;
// float ranges [lo, hi] include both ends; reversed bounds still give a value
// between the two. Engine-internal randomness must not draw from it.
#pragma once

#include <cstdint>

namespace bv {

class Random {
 public:
  static void seed(int s);
  static int range(int lo, int hi);
  static float range(float lo, float hi);
  // [0, 1] inclusive.
  static float value();
  // Raw state, for recording and restoring a run.
  struct State {
    uint32_t s[4];
  };
  static State state();
  static void setState(const State& st);

 private:
  static uint32_t next();
};

}  // namespace bv
