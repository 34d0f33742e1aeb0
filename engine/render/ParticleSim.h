// Where the particles of each effect are, for drawing.
//
// A ParticleEffect is plain data: it knows how many particles are alive,
// not where. This keeps a pool per effect that follows that count: new
// particles are born at the emitter's world position, flying outward in a
// random direction at `speed`, pulled down by `gravity` x 9.81; they age on
// scaled time and die after `lifetime`, oldest first when the effect's count
// drops (a stop with clear). The random directions come from this class's
// own generator, never from the game's, so drawing cannot change a run.
// Pools of effects that were not seen for a frame are dropped.
#pragma once

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "core/Math.h"

namespace bv {

class ParticleEffect;

class ParticleSim {
 public:
  struct Particle {
    Vec3 pos;
    Vec3 vel;
    float age = 0;  // seconds
  };

  // Advances every effect in `effects` by `dt` scaled seconds and matches
  // each pool to its effect's particle count.
  void update(const std::vector<ParticleEffect*>& effects, float dt);
  // The pool of an effect after update(); empty when unknown.
  const std::vector<Particle>& particlesOf(const ParticleEffect& e) const;
  size_t poolCount() const { return pools_.size(); }

 private:
  struct Pool {
    std::vector<Particle> parts;  // oldest first
    uint64_t seenFrame = 0;
  };
  static uint64_t keyOf(const ParticleEffect& e);
  Vec3 randomDirection();

  std::unordered_map<uint64_t, Pool> pools_;
  std::minstd_rand rng_{12345};
  uint64_t frame_ = 0;
  std::vector<Particle> none_;
};

}  // namespace bv
