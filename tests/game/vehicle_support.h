// A test world for the player car with one physics step per frame and a
// physics engine that records every force the game adds, so the driving
// model's steps can be checked one by one. With no ground the wheels never
// see the road and never write the car's touch flags: a test sets them.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/physics/Rigidbody.h"
#include "core/sdk/ILog.h"
#include "engine/physics/BulletPhysics.h"
#include "engine/store/MemoryStore.h"
#include "stage/StageManager.h"
#include "support/TestCar.h"
#include "vehicle/vehicleController.h"

namespace bv::test {

class RecordingPhysics : public BulletPhysics {
 public:
  struct Force {
    BodyId body;
    Vec3 force;
    ForceMode mode;
  };
  std::vector<Force> forces;
  std::vector<CharacterJointDesc> characterJoints;
  std::vector<FixedJointDesc> fixedJoints;
  JointId createCharacterJoint(const CharacterJointDesc& d) override {
    characterJoints.push_back(d);
    return BulletPhysics::createCharacterJoint(d);
  }
  JointId createFixedJoint(const FixedJointDesc& d) override {
    fixedJoints.push_back(d);
    return BulletPhysics::createFixedJoint(d);
  }
  void addForce(BodyId b, Vec3 f, ForceMode mode) override {
    forces.push_back({b, f, mode});
    BulletPhysics::addForce(b, f, mode);
  }
};

struct KeptLog : ILog {
  std::vector<std::string> lines;
  void line(const std::string& text) override { lines.push_back(text); }
  bool contains(const std::string& part) const {
    for (auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

// Runs `fn` in every physics tick, after the components created before it.
struct AfterPhysicsTick : Comp<AfterPhysicsTick> {
  std::function<void()> fn;
  void physicsTick() override {
    if (fn) fn();
  }
};

struct VehicleWorld {
  static constexpr float kStep = 0.02f;
  RecordingPhysics physics;
  MemoryStore store;
  KeptLog log;
  std::unique_ptr<World> world;
  GameObject* tpl = nullptr;

  VehicleWorld() {
    Services s;
    s.physics = &physics;
    s.store = &store;
    s.log = &log;
    world = std::make_unique<World>(s);
    world->input().setScreenSize(1000, 2000);
    StageManager::score = 0;
  }
  ~VehicleWorld() { world.reset(); }

  World& w() { return *world; }
  // Frames of exactly one physics step each.
  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) world->frame(kStep);
  }
  GameObject* carTemplate(const TestCarOptions& opts = {}) {
    if (!tpl) tpl = buildCarTemplate(*world, opts);
    return tpl;
  }
  vehicleController* car(Vec3 pos = {0, 0.2f, 0}, const TestCarOptions& opts = {}) {
    return spawnCar(*world, *carTemplate(opts), pos);
  }
  // Forces added to `rb` since the last clear.
  std::vector<Vec3> forcesOn(const Rigidbody* rb, ForceMode mode = ForceMode::Force) const {
    std::vector<Vec3> out;
    for (auto& f : physics.forces)
      if (f.body == rb->bodyId() && f.mode == mode) out.push_back(f.force);
    return out;
  }
  void pointer(bool down, float x) { world->input().setPointer(down, {x, 500}); }
};

// A car hanging in the air with all four touch flags set by hand, in Run.
inline void groundByHand(vehicleController& car, bool lb = true, bool lf = true, bool rb = true, bool rf = true) {
  car.touchLB = lb;
  car.touchLF = lf;
  car.touchRB = rb;
  car.touchRF = rf;
  car.BtiresOnGround = int{lb} + int{rb};
  car.FtiresOnGround = int{lf} + int{rf};
  car.tiresOnGround = car.BtiresOnGround + car.FtiresOnGround;
}

}  // namespace bv::test
