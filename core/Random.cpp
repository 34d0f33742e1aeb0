#include "core/Random.h"

namespace bv {

namespace {
Random::State g{{123456789u, 362436069u, 521288629u, 88675123u}};
}

void Random::seed(int s) {
  // Spread the seed over the state the way a linear congruential step does,
  // so nearby seeds give unrelated sequences.
  uint32_t x = static_cast<uint32_t>(s);
  for (auto& w : g.s) {
    x = 1812433253u * (x ^ (x >> 30)) + 1u;
    w = x;
  }
  if ((g.s[0] | g.s[1] | g.s[2] | g.s[3]) == 0) g.s[0] = 1;
}

uint32_t Random::next() {
  uint32_t t = g.s[0] ^ (g.s[0] << 11);
  g.s[0] = g.s[1];
  g.s[1] = g.s[2];
  g.s[2] = g.s[3];
  g.s[3] = g.s[3] ^ (g.s[3] >> 19) ^ t ^ (t >> 8);
  return g.s[3];
}

int Random::range(int lo, int hi) {
  if (lo == hi) return lo;
  if (lo < hi) {
    uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(hi) - lo);
    return static_cast<int>(static_cast<int64_t>(lo) + next() % span);
  }
  // Reversed: a value in (hi, lo].
  uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(lo) - hi);
  return static_cast<int>(static_cast<int64_t>(lo) - next() % span);
}

float Random::value() { return static_cast<float>(next() & 0x7FFFFFu) / static_cast<float>(0x7FFFFFu); }

float Random::range(float lo, float hi) {
  float v = lo + (hi - lo) * value();
  // Rounding must never step outside the two bounds.
  float a = lo < hi ? lo : hi, b = lo < hi ? hi : lo;
  return v < a ? a : (v > b ? b : v);
}

Random::State Random::state() { return g; }
void Random::setState(const State& st) { g = st; }

}  // namespace bv
