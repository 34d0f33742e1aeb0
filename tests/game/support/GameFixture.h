// A test world with everything the game reaches: real physics, an in-memory
// store, the simulated SDKs (memory only, kept log lines, a fixed clock) and
// a headless driver at 1/60 s that advances the ad simulator each frame.
#pragma once

#include <memory>

#include "core/World.h"
#include "engine/physics/BulletPhysics.h"
#include "engine/platform/HeadlessDriver.h"
#include "engine/sdk/SdkSet.h"
#include "engine/store/MemoryStore.h"

namespace bv::test {

struct GameWorld {
  std::unique_ptr<IPhysics> physics = makeBulletPhysics();
  MemoryStore store;
  std::unique_ptr<World> world;
  std::unique_ptr<SdkSet> sdk;
  std::unique_ptr<HeadlessDriver> driver;

  explicit GameWorld(const SdkSetOptions& opts = quietOptions()) {
    Services s;
    s.physics = physics.get();
    s.store = &store;
    world = std::make_unique<World>(s);
    sdk = std::make_unique<SdkSet>("", world->mainQueue(), opts);
    Services& sv = world->services();
    sv.log = &sdk->log();
    sv.clock = &sdk->clock();
    sv.leaderboard = &sdk->leaderboard();
    sv.analytics = &sdk->analytics();
    sv.ads = &sdk->ads();
    sv.social = &sdk->social();
    sv.review = &sdk->storeReview();
    sv.attribution = &sdk->attribution();
    sv.notifications = &sdk->notifications();
    sv.vibration = &sdk->vibration();
    sv.capture = &sdk->screenCapture();
    driver = std::make_unique<HeadlessDriver>(*world);
    driver->addFrameHook([this](float dt) { sdk->advance(dt); });
  }
  ~GameWorld() {
    // Components may still talk to the SDKs while the world tears down.
    world.reset();
  }

  static SdkSetOptions quietOptions() {
    SdkSetOptions o;
    o.logTo = nullptr;
    o.keepLogLines = true;
    o.fixedClock = true;
    return o;
  }

  World& w() { return *world; }
  void frames(int n) { driver->run(static_cast<uint64_t>(n)); }
  void seconds(float s) { driver->run(static_cast<uint64_t>(s * 60.0f + 0.5f)); }
};

}  // namespace bv::test
