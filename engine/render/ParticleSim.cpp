/*
 * Moves a pool of particles per effect and keeps its size at the effect's count. update ages and
 * moves the particles, drops expired ones, trims or refills the pool, then forgets pools whose
 * effect was not in the list. particlesOf returns a reference into that state, so read it before
 * the next update.
 */
#include "engine/render/ParticleSim.h"

#include <algorithm>

#include "core/GameObject.h"
#include "core/render/ParticleEffect.h"

namespace bv {

namespace {
constexpr float kGravity = 9.81f;  // world units per second squared
}

uint64_t ParticleSim::keyOf(const ParticleEffect& e) {
  const RawRef r = e.rawRef();
  // The same slot with another gen is another key, so it starts with an empty pool.
  return (static_cast<uint64_t>(r.slot) << 32) | r.gen;
}

Vec3 ParticleSim::randomDirection() {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int i = 0; i < 8; ++i) {
    const Vec3 v{u(rng_), u(rng_), u(rng_)};
    const float l = v.sqrLength();
    // Keeping only points inside the unit ball avoids favouring the cube's corners. About 52% of
    // tries pass, so eight misses in a row are rare.
    if (l > 1e-4f && l <= 1.0f) return v / std::sqrt(l);
  }
  return Vec3::up();
}

void ParticleSim::update(const std::vector<ParticleEffect*>& effects, float dt) {
  ++frame_;
  // The negated test turns a NaN step into 0 as well as a negative one.
  if (!(dt >= 0)) dt = 0;
  for (ParticleEffect* e : effects) {
    Pool& pool = pools_[keyOf(*e)];
    pool.seenFrame = frame_;
    auto& parts = pool.parts;
    const float life = e->lifetime;
    const Vec3 g{0, -e->gravity * kGravity * dt, 0};
    for (Particle& p : parts) {
      p.age += dt;
      p.vel += g;
      p.pos += p.vel * dt;
    }
    std::erase_if(parts, [life](const Particle& p) { return p.age >= life; });
    const auto want = static_cast<size_t>(std::max(0, e->particleCount()));
    // Births append at the back, so the front is oldest: with 10 alive and 7 wanted, the first 3
    // go.
    if (parts.size() > want) parts.erase(parts.begin(), parts.begin() + static_cast<ptrdiff_t>(parts.size() - want));
    const Vec3 at = e->transform().position();
    while (parts.size() < want) parts.push_back({at, randomDirection() * e->speed, 0.0f});
  }
  for (auto it = pools_.begin(); it != pools_.end();)
    it = it->second.seenFrame == frame_ ? std::next(it) : pools_.erase(it);
}

const std::vector<ParticleSim::Particle>& ParticleSim::particlesOf(const ParticleEffect& e) const {
  auto it = pools_.find(keyOf(e));
  // The empty member gives the reference something lasting to refer to.
  return it == pools_.end() ? none_ : it->second.parts;
}

}  // namespace bv
