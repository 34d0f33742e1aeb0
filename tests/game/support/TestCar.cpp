/*
 * Builds a drivable test car and the ground under it from code, without scene files.
 * buildCarTemplate makes a hidden root, writes the tuning into its vehicleController and then
 * hangs meshes, sounds, zones and effects on it through the local helpers. spawnCar works on a
 * clone, so one template can serve several cars in a world. addRoad lays its tiles through
 * addGround. The objects belong to the World the caller passes in, and no state is kept here
 * between calls.
 */
#include "TestCar.h"

#include <algorithm>

#include "core/audio/AudioClip.h"
#include "core/audio/AudioSource.h"
#include "core/physics/Collider.h"
#include "core/render/Mesh.h"
#include "core/render/MeshFilter.h"
#include "core/render/MeshRenderer.h"
#include "core/render/ParticleEffect.h"
#include "core/render/TrailRenderer.h"
#include "vehicle/CarPassTrigger.h"
#include "vehicle/vehicleController.h"

namespace bv::test {

namespace {

GameObject* meshObject(World& w, const std::string& name, Transform* parent, Vec3 localPos, MeshPtr mesh) {
  GameObject* o = w.createObject(name, parent);
  o->transform().setLocalPosition(localPos);
  o->addComponent<MeshFilter>()->setSharedMesh(std::move(mesh));
  o->addComponent<MeshRenderer>();
  return o;
}

// A hidden template carrying a particle effect that plays when shown.
GameObject* effectTemplate(World& w, const std::string& name) {
  GameObject* o = w.createObject(name);
  // Hidden before the effect is added, so the template itself does not start to play.
  o->setActive(false);
  o->addComponent<ParticleEffect>()->loop = false;
  return o;
}

AudioSource* loopingSource(World& w, const std::string& name, Transform* parent, AudioSynth synth) {
  GameObject* o = w.createObject(name, parent);
  auto* s = o->addComponent<AudioSource>();
  s->setClip(AudioClip::make(name, 1.0f, synth));
  s->setLoop(true);
  s->setVolume(0);
  return s;
}

GameObject* zone(World& w, const std::string& name, Transform* parent, Vec3 localPos, Vec3 size, bool forward,
                 vehicleController* car) {
  GameObject* o = w.createObject(name, parent);
  o->transform().setLocalPosition(localPos);
  auto* box = o->addComponent<BoxCollider>();
  box->setTrigger(true);
  box->setSize(size);
  auto* t = o->addComponent<CarPassTrigger>();
  t->isForward = forward;
  t->vehicle = car;
  return o;
}

}  // namespace

PhysicsMaterial testTireMaterial() {
  // Sideways grip is the driving model's force; the tyres themselves slide.
  PhysicsMaterial m;
  m.dynamicFriction = m.staticFriction = 0.0f;
  // The lower value of the pair counts: 0 against the 0.6 of addGround gives 0, where an average
  // would give 0.3 and hold the tyres sideways.
  m.frictionCombine = Combine::Minimum;
  return m;
}

PhysicsMaterial testBodyMaterial() {
  PhysicsMaterial m;
  m.dynamicFriction = m.staticFriction = 0.3f;
  return m;
}

PhysicsMaterial testCrashMaterial() {
  PhysicsMaterial m;
  m.dynamicFriction = m.staticFriction = 0.9f;
  // Here the higher value counts, so 0.9 holds against the road's 0.6 and a wreck slides to a stop
  // sooner.
  m.frictionCombine = Combine::Maximum;
  return m;
}

void applyTestTuning(vehicleController& car) {
  car.horsepower = 220;
  car.horsepowerMax = 260;
  car.tireGrip = 100;
  car.lerpTimeToForward = 0.05f;
  car.lerpTimeToForwardMax = 0.07f;
  car.maxRotAngle = 30;
  car.maxRotAngleMax = 34;
  car.driftAngle = 12;
  car.driftAngleMax = 14;
  car.driftTireGrip = 30;
  car.driftTireGripMax = 40;
  car.LRDragMove = 60;
  car.LRDragMoveMax = 80;
  car.LRDragSteering = 50;
  car.LRDragSteeringMax = 60;
  car.level = 0.5f;
  car.crashStopTime = 1.5f;
  car.minVelocityZ = 20;
  car.maxVelocityZ = 30;
  car.energy = 100;
  car.maxEnergy = 100;
  car.drag = 1.0f;  // top speed near 20: the tyres then keep the chassis off the road
  car.angularDrag = 3;
  car.rankStar = 1;
  car.tirePhysicsMat = testTireMaterial();
  car.bodyPhysicsMat = testBodyMaterial();
  car.crashCarMat = testCrashMaterial();
}

GameObject* buildCarTemplate(World& w, const TestCarOptions& opts) {
  GameObject* root = w.createObject(opts.name);
  // Must come before vehicleController is added: being shown is what makes a car build its rig,
  // and the template has to stay without one.
  root->setActive(false);
  Transform* rt = &root->transform();
  auto* car = root->addComponent<vehicleController>();
  applyTestTuning(*car);

  car->vehicleBody = meshObject(w, "body", rt, opts.bodyPos, Mesh::box(opts.bodySize));
  const MeshPtr wheelMesh = Mesh::cylinder(opts.wheelRadius, 0.3f);
  const float x = opts.wheelX, y = opts.wheelY, z = opts.wheelZ;
  // Left is -x and front is +z. With y and the radius both 0.4 by default, the wheels reach down
  // to the height of the root, so a car placed at y = 0 stands on a road whose top is at 0.
  car->wheelLeftFront = meshObject(w, "wheelLF", rt, {-x, y, z}, wheelMesh);
  car->wheelRightFront = meshObject(w, "wheelRF", rt, {x, y, z}, wheelMesh);
  car->wheelLeftBack = meshObject(w, "wheelLB", rt, {-x, y, -z}, wheelMesh);
  car->wheelRightBack = meshObject(w, "wheelRB", rt, {x, y, -z}, wheelMesh);

  car->skidSound = loopingSource(w, "skidSound", rt, {SynthKind::Noise, 2000, 2000});
  car->accelSound = loopingSource(w, "accelSound", rt, {SynthKind::Engine, 80, 80});
  GameObject* smoke = w.createObject("skidSmoke", rt);
  auto* fx = smoke->addComponent<ParticleEffect>();
  fx->playOnAwake = false;
  car->skidSmokeEffect = fx;

  if (opts.zones) {
    // Half the height lifts the box until its base is level with the root: a height of 2 gives a
    // centre at 1. By default the zones cover z from -1 to 7 and from -7 to 1, an overlap 2 long.
    const float zy = opts.zoneSize.y * 0.5f;
    zone(w, "forwardZone", rt, {0, zy, opts.forwardZoneZ}, opts.zoneSize, true, car);
    zone(w, "backZone", rt, {0, zy, opts.backZoneZ}, opts.zoneSize, false, car);
  }

  car->crashSound = AudioClip::make("crash", 0.5f, {SynthKind::Noise, 600, 200});
  car->speedUpSound = AudioClip::make("speedUp", 0.6f, {SynthKind::Tone, 300, 900});
  car->coinSound = AudioClip::make("coin", 0.3f, {SynthKind::Chime, 1200, 1200});
  car->npcDeadSound = AudioClip::make("npcDead", 0.4f, {SynthKind::Noise, 400, 400});
  car->npcDeadClips = {AudioClip::make("cry1", 0.7f), AudioClip::make("cry2", 0.7f)};
  car->npcGirlDeadClips = {AudioClip::make("girlCry1", 0.7f), AudioClip::make("girlCry2", 0.7f)};

  if (opts.effects) {
    GameObject* trail = w.createObject("skidTrail");
    trail->setActive(false);
    trail->addComponent<TrailRenderer>()->time = 7.0f;
    car->skidPrefab = trail;
    car->speedUpFire = effectTemplate(w, "speedUpFire");
    car->crashEffect = effectTemplate(w, "crashEffect");
    car->speedUpEffect = effectTemplate(w, "speedUpEffect");
    car->passScoreUp = effectTemplate(w, "passScoreUp");
    car->manyCoinParticle = effectTemplate(w, "manyCoinParticle");
    car->oneCoinParticle = effectTemplate(w, "oneCoinParticle");
    car->passCoinParticle = effectTemplate(w, "passCoinParticle");
  }
  return root;
}

vehicleController* spawnCar(World& w, GameObject& tpl, Vec3 pos, Quat rot) {
  GameObject* o = w.instantiate(tpl, pos, rot);
  // The clone of a hidden template is hidden as well. It already has its pose when it is shown, so
  // the rig is built in the right place.
  o->setActive(true);
  return o->getComponent<vehicleController>();
}

GameObject* addGround(World& w, float topY, Vec3 size, Vec3 centreXZ) {
  GameObject* g = w.createObject("ground");
  g->setLayer(layers::Ground);
  // The centre lies half the height below topY: a top at 0 and a height of 1 put it at -0.5. The y
  // of centreXZ is ignored.
  g->transform().setPosition({centreXZ.x, topY - size.y * 0.5f, centreXZ.z});
  g->addComponent<BoxCollider>()->setSize(size);
  PhysicsMaterial road;
  road.dynamicFriction = road.staticFriction = 0.6f;
  g->getComponent<BoxCollider>()->setMaterial(road);
  return g;
}

void addRoad(World& w, float fromZ, float toZ, float width, float tile) {
  // The last tile is cut to fit: 0 to 250 with tiles of 100 gives lengths 100, 100 and 50, centred
  // at 50, 150 and 225. The tile length must be above 0 or z would not advance. An empty range
  // lays nothing.
  for (float z = fromZ; z < toZ; z += tile) {
    const float len = std::min(tile, toZ - z);
    addGround(w, 0, {width, 1, len}, {0, 0, z + len * 0.5f});
  }
}

}  // namespace bv::test
