/*
 * Keeps no single particles, only the stretches of clock time in which they were spawned, and
 * works out the count from those. Playing, stopping and switching emission open or close
 * stretches; advance() moves the clock, adds the bursts of new cycles and drops what has died. One
 * steady span is open exactly while isEmitting() is true.
 */
#include "core/render/ParticleEffect.h"

#include <algorithm>
#include <cmath>

#include "core/World.h"

namespace bv {

namespace {
// A cycle shorter than this counts as this long, so one frame never walks
// through an unbounded number of cycles.
constexpr double kMinCycle = 1e-3;
}  // namespace

// The clock, spans and awoken_ keep their defaults, so a clone waits for its own onStart, but the
// emission switch carries over.
ParticleEffect::ParticleEffect(const ParticleEffect& o)
    : Comp(o),
      duration(o.duration),
      loop(o.loop),
      playOnAwake(o.playOnAwake),
      rate(o.rate),
      burst(o.burst),
      lifetime(o.lifetime),
      speed(o.speed),
      size(o.size),
      color(o.color),
      gravity(o.gravity),
      maxParticles(o.maxParticles),
      emission_(o.emission_) {}

// -1 can mark an open span because the clock starts at 0 and only grows.
void ParticleEffect::beginSpan() { spans_.push_back({clock_, -1.0, false}); }

void ParticleEffect::endSpan() {
  for (Span& s : spans_)
    if (s.end < 0) s.end = clock_;
}

void ParticleEffect::beginCycle() {
  // Recorded even when `burst` is 0, since particleCount() reads the current value later.
  if (emission_) spans_.push_back({clock_, clock_, true});
}

void ParticleEffect::play() {
  if (playing_) return;
  playing_ = true;
  cycleTime_ = 0;
  beginCycle();
  if (emission_) beginSpan();
}

void ParticleEffect::stop(bool clearToo) {
  if (playing_) {
    endSpan();
    playing_ = false;
    cycleTime_ = 0;
  }
  if (clearToo) clear();
}

void ParticleEffect::clear() {
  spans_.clear();
  // An effect still emitting needs a new open span from now, or it would spawn nothing more.
  if (isEmitting()) beginSpan();
}

void ParticleEffect::setEmissionEnabled(bool on) {
  if (on == emission_) return;
  emission_ = on;
  if (!playing_) return;
  if (on)
    beginSpan();
  else
    endSpan();
}

void ParticleEffect::onStart() {
  awoken_ = true;
  if (playOnAwake) play();
}

void ParticleEffect::onEnable() {
  if (awoken_ && playOnAwake) play();
}

void ParticleEffect::onDisable() { stop(true); }

void ParticleEffect::tick() { advance(world().time().deltaTime()); }

void ParticleEffect::advance(double dt) {
  // Written this way round so that NaN is turned away too.
  if (!(dt > 0)) return;
  const double life = std::max(0.0, static_cast<double>(lifetime));
  if (playing_) {
    const double cycle = std::isfinite(duration) ? std::max(kMinCycle, static_cast<double>(duration)) : 1e300;
    const double total = cycleTime_ + dt;
    if (total < cycle) {
      cycleTime_ = total;
    } else if (!loop) {
      // The one cycle ends inside this step.
      const double endAt = clock_ + (cycle - cycleTime_);
      for (Span& s : spans_)
        if (s.end < 0) s.end = endAt;
      playing_ = false;
      cycleTime_ = 0;
    } else {
      // Bursts of the cycles begun inside this step; older ones than a
      // lifetime before its end are dead already.
      const double crossed = std::floor(total / cycle);
      const double stepEnd = clock_ + dt;
      // Skips cycles whose bursts are long dead. With cycle 1, lifetime 2, cycle time 0.5 and a
      // step of 10 from clock 0, k runs from 7 to 10, and only the bursts at 8.5 and 9.5 are kept.
      for (double k = std::max(1.0, crossed - std::ceil(life / cycle) - 1); k <= crossed; k += 1) {
        const double at = clock_ + (k * cycle - cycleTime_);
        if (emission_ && at + life > stepEnd) spans_.push_back({at, at, true});
      }
      cycleTime_ = total - crossed * cycle;
    }
  }
  // Moves last, because the times above count from the start of the step.
  clock_ += dt;
  // Forget what has died out.
  spans_.erase(std::remove_if(spans_.begin(), spans_.end(),
                              [&](const Span& s) { return s.end >= 0 && s.end + life <= clock_; }),
               spans_.end());
}

int ParticleEffect::particleCount() const {
  const double life = std::max(0.0, static_cast<double>(lifetime));
  if (life <= 0) return 0;
  const double from = clock_ - life;
  const double perSecond = std::isfinite(rate) ? std::max(0.0f, rate) : 0.0f;
  const double perBurst = std::max(0, burst);
  double n = 0;
  for (const Span& s : spans_) {
    if (s.burst) {
      if (s.start > from) n += perBurst;
      continue;
    }
    const double end = s.end < 0 ? clock_ : s.end;
    // Only the part of the span within the last lifetime counts. At clock 3, with lifetime 1 and
    // rate 10, a span open since 2.5 gives 5 particles.
    const double alive = std::min(end, clock_) - std::max(s.start, from);
    if (alive > 0) n += alive * perSecond;
  }
  const double cap = std::max(0, maxParticles);
  // The small addend stops rounding error from turning a whole count into one less.
  return static_cast<int>(std::min(cap, std::floor(n + 1e-6)));
}

}  // namespace bv
