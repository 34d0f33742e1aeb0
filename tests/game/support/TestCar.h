// A player-car template for tests and the scene: a body mesh, four wheel
// meshes, two near-pass zones, the looping sounds, the smoke and every
// effect template, with tuning that drives sensibly on a flat ground.
//
// The template is built hidden, as car templates are kept in the scene;
// spawnCar clones and shows it, which builds the rig (the way the roster
// puts a car into the scene).
#pragma once

#include <string>

#include "core/GameObject.h"
#include "core/Math.h"
#include "core/World.h"
#include "core/physics/IPhysics.h"

namespace bv {
class vehicleController;
}

namespace bv::test {

struct TestCarOptions {
  std::string name = "car";
  // Wheel objects, in the car's own frame; x and z are mirrored per side.
  float wheelX = 1.0f, wheelY = 0.4f, wheelZ = 1.5f;
  // Radius of the wheel meshes (cylinders along x).
  float wheelRadius = 0.4f;
  // Size and place of the body mesh, in the car's own frame.
  Vec3 bodySize = {1.8f, 0.8f, 4.0f};
  Vec3 bodyPos = {0, 0.9f, 0};
  // Near-pass zones: boxes beside and around the car; they overlap in z so a
  // passing car enters the back zone before it leaves the forward zone.
  Vec3 zoneSize = {10.0f, 2.0f, 8.0f};
  float forwardZoneZ = 3.0f, backZoneZ = -3.0f;
  bool zones = true;
  // Effect templates (hidden, cloned by the car) and sounds.
  bool effects = true;
};

// The tuning every test car starts with; a test overrides what it checks.
void applyTestTuning(vehicleController& car);

// Builds the hidden template at the origin.
GameObject* buildCarTemplate(World& w, const TestCarOptions& opts = {});

// Clones the template at `pos` and shows it: the car builds its rig.
vehicleController* spawnCar(World& w, GameObject& tpl, Vec3 pos, Quat rot = Quat::identity());

// A static ground box whose top face is at y = topY.
GameObject* addGround(World& w, float topY = 0.0f, Vec3 size = {200.0f, 1.0f, 4000.0f}, Vec3 centreXZ = {0, 0, 0});

// A flat road from z = fromZ to toZ with its top at y = 0, laid in tiles
// `tile` long. Driving on one very long box is not steady: the contacts of
// the wheel spheres with it are noisy enough to turn a car that nothing
// steers; tiles of up to a few hundred units are steady.
void addRoad(World& w, float fromZ, float toZ, float width = 200.0f, float tile = 100.0f);

// Tyre, body and crash materials of the test car.
PhysicsMaterial testTireMaterial();
PhysicsMaterial testBodyMaterial();
PhysicsMaterial testCrashMaterial();

}  // namespace bv::test
