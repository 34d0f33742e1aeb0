// A particle effect: smoke, sparks, coins. The game plays and stops it; the
// renderer draws its particles as camera-facing billboards from the spawn
// parameters below; headless tests read its state.
//
// State runs on scaled time, advanced by the effect's own frame tick. Playing:
// it emits `rate` particles a second (plus `burst` at the start of each
// cycle) while emission is on. A cycle lasts `duration` seconds; a looping
// effect starts the next one, any other stops at the end of its first.
// Stopping ends the emission at once; particles already out live their
// lifetime. An effect with playOnAwake plays by itself at its start (so a
// cloned effect template plays with no call; a builder may still change its
// settings after adding it) and again whenever its object is shown after
// that; hiding it stops and clears it. The particle count uses the current
// rate and burst.
#pragma once

#include <vector>

#include "core/Component.h"
#include "core/Math.h"

namespace bv {

class ParticleEffect : public Comp<ParticleEffect> {
 public:
  ParticleEffect() = default;
  // A clone starts still; it plays from its own activation.
  ParticleEffect(const ParticleEffect& o);

  // Spawn parameters.
  float duration = 5.0f;   // seconds of one cycle
  bool loop = true;
  bool playOnAwake = true;
  float rate = 10.0f;      // particles per second while emitting
  int burst = 0;           // particles at the start of each cycle
  float lifetime = 1.0f;   // seconds a particle lives
  float speed = 5.0f;      // world units per second, outward from the emitter
  float size = 1.0f;       // billboard edge, world units
  Color color;             // RGBA at birth; the renderer fades alpha to 0 over the lifetime
  float gravity = 0.0f;    // multiple of world gravity pulling the particles down
  int maxParticles = 1000; // the count never goes above this

  // Starts a cycle from the beginning; nothing when already playing.
  void play();
  // Ends the emission; `clear` also removes the particles already out.
  void stop(bool clear = false);
  // Removes the particles already out.
  void clear();
  bool isPlaying() const { return playing_; }
  bool isStopped() const { return !playing_; }
  // Emission module on or off; off keeps it playing but spawns nothing.
  bool emissionEnabled() const { return emission_; }
  void setEmissionEnabled(bool on);
  // Playing with emission on: spawning right now.
  bool isEmitting() const { return playing_ && emission_; }

  // Seconds into the current cycle.
  float cycleTime() const { return static_cast<float>(cycleTime_); }
  // Particles alive now (what the renderer should draw), at most maxParticles.
  int particleCount() const;

  void onStart() override;
  void onEnable() override;
  void onDisable() override;
  void tick() override;

 private:
  // Particles spawned steadily over [start, end) of the effect's clock, or
  // a burst at `start`.
  struct Span {
    double start;
    double end;  // < 0 while still spawning; == start for a burst
    bool burst;
  };
  void beginSpan();
  void endSpan();
  void beginCycle();
  void advance(double dt);

  std::vector<Span> spans_;
  double clock_ = 0;      // scaled seconds since the effect first ran
  double cycleTime_ = 0;  // seconds into the current cycle
  bool playing_ = false;
  bool emission_ = true;
  bool awoken_ = false;   // its start has run
};

}  // namespace bv
