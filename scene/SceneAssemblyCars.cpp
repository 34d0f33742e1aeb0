// The player's car templates: hidden children of the cars root, each a body,
// four wheel meshes, the two near-pass zones, the two looping sounds, the
// skid smoke and the tuning of its vehicleController. The car builds its
// physical rig itself when the wallet shows a clone of it.
#include "core/GameObject.h"
#include "core/audio/AudioSource.h"
#include "core/physics/Collider.h"
#include "core/render/ParticleEffect.h"
#include "scene/SceneAssembly.h"
#include "stage/VehicleMaterial.h"
#include "vehicle/CarPassTrigger.h"
#include "vehicle/vehicleController.h"

namespace bv {

namespace {

void fillTuning(vehicleController& v, const CarTuning& t) {
  v.horsepower = t.horsepower;
  v.horsepowerMax = t.horsepowerMax;
  v.tireGrip = t.tireGrip;
  v.lerpTimeToForward = t.lerpTimeToForward;
  v.lerpTimeToForwardMax = t.lerpTimeToForwardMax;
  v.maxRotAngle = t.maxRotAngle;
  v.maxRotAngleMax = t.maxRotAngleMax;
  v.driftAngle = t.driftAngle;
  v.driftAngleMax = t.driftAngleMax;
  v.driftTireGrip = t.driftTireGrip;
  v.driftTireGripMax = t.driftTireGripMax;
  v.LRDragMove = t.LRDragMove;
  v.LRDragMoveMax = t.LRDragMoveMax;
  v.LRDragSteering = t.LRDragSteering;
  v.LRDragSteeringMax = t.LRDragSteeringMax;
  v.wheelHangDistance = t.wheelHangDistance;
  v.suspensionLengths = t.suspensionLengths;
  v.suspensionTension = t.suspensionTension;
  v.level = t.level;
  v.autoCorrectRot = t.autoCorrectRot;
  v.MaxLRDragDist = t.MaxLRDragDist;
  v.crashStopTime = t.crashStopTime;
  v.minVelocityZ = t.minVelocityZ;
  v.maxVelocityZ = t.maxVelocityZ;
  v.energy = t.energy;
  v.energyLevelUp = t.energyLevelUp;
  v.maxEnergy = t.maxEnergy;
  v.drag = t.drag;
  v.angularDrag = t.angularDrag;
  v.rankStar = t.rankStar;
}

}  // namespace

void SceneAssembly::makeCars(BuiltScene& b, Transform* parent) {
  GameObject* root = w_.createObject("CarsRoot", parent);
  root->transform().setLocalPosition(d_.carsRootPosition);
  b.carsRoot = root;
  for (const CarData& c : d_.cars) carTemplates_[c.name] = makeCar(c, &root->transform());
}

GameObject* SceneAssembly::makeCar(const CarData& c, Transform* parent) {
  GameObject* car = w_.createObject(c.name, parent);
  car->setActive(false);  // a template: the wallet shows clones of it
  Transform* ct = &car->transform();
  auto* v = car->addComponent<vehicleController>();
  fillTuning(*v, c.tuning);
  v->tirePhysicsMat = physicsMaterial(c.tirePhysicsMat);
  v->bodyPhysicsMat = physicsMaterial(c.bodyPhysicsMat);
  v->crashCarMat = physicsMaterial(c.crashCarMat);

  if (c.hasColors) {
    auto* vm = car->addComponent<VehicleMaterial>();
    for (const std::string& m : c.colors) vm->materials.push_back(material(m));
  }

  // The look: the body (its own mesh carries the paint) and four wheels.
  v->vehicleBody = makeObject(c.body, ct);
  const WheelsData& wd = c.wheels;
  MeshData wheelMesh;
  wheelMesh.kind = MeshKind::Cylinder;
  wheelMesh.radius = wd.radius;
  wheelMesh.width = wd.width;
  wheelMesh.segments = wd.segments;
  auto wheelAt = [&](const char* name, float x, float z) {
    GameObject* wo = w_.createObject(name, ct);
    wo->transform().setLocalPosition({x, wd.y, z});
    addMesh(*wo, wheelMesh, wd.material);
    // Carried by the body, so every copy of the body (the display cars of
    // the garage and the present box) has its wheels; the rig moves them
    // into its own wheel root when the car is built.
    if (v->vehicleBody) wo->transform().setParent(&v->vehicleBody->transform(), true);
    return wo;
  };
  v->wheelLeftFront = wheelAt("wheelLF", -wd.x, wd.front);
  v->wheelRightFront = wheelAt("wheelRF", wd.x, wd.front);
  v->wheelLeftBack = wheelAt("wheelLB", -wd.x, wd.back);
  v->wheelRightBack = wheelAt("wheelRB", wd.x, wd.back);

  // Near-pass zones ride with the car as triggers without a body.
  auto zone = [&](const char* name, const ZoneData& z, bool forward) {
    GameObject* zo = w_.createObject(name, ct);
    zo->transform().setLocalPosition(z.center);
    auto* box = zo->addComponent<BoxCollider>();
    box->setTrigger(true);
    box->setSize(z.size);
    auto* t = zo->addComponent<CarPassTrigger>();
    t->isForward = forward;
    t->vehicle = v;
  };
  zone("forwardZone", c.forwardZone, true);
  zone("backZone", c.backZone, false);

  // The two looping sounds play from the start; the car sets their volume.
  auto loop = [&](const char* name, const std::string& clip) {
    GameObject* so = w_.createObject(name, ct);
    auto* s = so->addComponent<AudioSource>();
    s->setClip(sound(clip));
    s->setLoop(true);
    s->setVolume(0);
    s->playOnAwake = true;
    return s;
  };
  v->skidSound = loop("skidSound", c.skidSound);
  v->accelSound = loop("accelSound", c.accelSound);

  GameObject* smoke = w_.createObject("skidSmoke", ct);
  smoke->transform().setLocalPosition(c.skidSmokePosition);
  auto* fx = smoke->addComponent<ParticleEffect>();
  fx->duration = c.skidSmoke.duration;
  fx->loop = c.skidSmoke.loop;
  fx->playOnAwake = c.skidSmoke.playOnAwake;
  fx->rate = c.skidSmoke.rate;
  fx->burst = c.skidSmoke.burst;
  fx->lifetime = c.skidSmoke.lifetime;
  fx->speed = c.skidSmoke.speed;
  fx->size = c.skidSmoke.size;
  fx->color = c.skidSmoke.color;
  fx->gravity = c.skidSmoke.gravity;
  fx->maxParticles = c.skidSmoke.maxParticles;
  v->skidSmokeEffect = fx;

  v->passCoinParticle = prefab(c.passCoinParticle);
  v->passScoreUp = prefab(c.passScoreUp);
  v->manyCoinParticle = prefab(c.manyCoinParticle);
  v->oneCoinParticle = prefab(c.oneCoinParticle);
  v->speedUpEffect = prefab(c.speedUpEffect);
  v->speedUpFire = prefab(c.speedUpFire);
  v->crashEffect = prefab(c.crashEffect);
  v->skidPrefab = prefab(c.skidPrefab);
  v->crashSound = sound(c.crashSound);
  v->speedUpSound = sound(c.speedUpSound);
  v->coinSound = sound(c.coinSound);
  v->npcDeadSound = sound(c.npcDeadSound);
  for (const std::string& s : c.npcDeadClips) v->npcDeadClips.push_back(sound(s));
  for (const std::string& s : c.npcGirlDeadClips) v->npcGirlDeadClips.push_back(sound(s));
  return car;
}

}  // namespace bv
