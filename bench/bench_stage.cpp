// The stage at full difficulty: one whole headless frame (streaming,
// spawning, traffic, pedestrians, props, items, chasers, physics) on an
// endless road at level ratio 1 with the densest traffic of this scene, the
// cost of building one segment, and the frame cost after 1 and after 20
// minutes of game time (it must not grow with the run).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/GameObject.h"
#include "core/Layers.h"
#include "core/World.h"
#include "core/audio/AudioSource.h"
#include "core/physics/Collider.h"
#include "core/physics/Rigidbody.h"
#include "core/render/Animator.h"
#include "core/render/ClipPlayer.h"
#include "core/render/Mesh.h"
#include "core/render/MeshFilter.h"
#include "core/render/MeshRenderer.h"
#include "core/render/TextLabel3D.h"
#include "economy/LevelUpManager.h"
#include "engine/physics/BulletPhysics.h"
#include "engine/platform/HeadlessDriver.h"
#include "engine/store/MemoryStore.h"
#include "stage/ChaseManager.h"
#include "stage/Course.h"
#include "stage/CourseNPC.h"
#include "stage/CourseObject.h"
#include "stage/FractureObject.h"
#include "stage/ItemObject.h"
#include "stage/NPCCar.h"
#include "stage/NPCCarTrigger.h"
#include "stage/ObjectSpawner.h"
#include "stage/StageManager.h"
#include "stage/StreamingManager.h"
#include "vehicle/vehicleController.h"

namespace {

using namespace bv;

// At time scale 1 a frame of 1/60 s moves the car 0.5 units, and 20 minutes of warm-up cover
// 36000.
constexpr float kCarSpeed = 30;  // world units per second of game time

// The parent may be null. Under an inactive parent the new components are attached but not yet
// created, so a template can still be changed after this returns.
GameObject* drawn(World& w, const std::string& name, Transform* parent, Vec3 pos, Vec3 size) {
  GameObject* o = w.createObject(name, parent);
  o->transform().setPosition(pos);
  o->addComponent<MeshFilter>()->setSharedMesh(Mesh::box(size));
  o->addComponent<MeshRenderer>();
  o->addComponent<CourseObject>();
  return o;
}

ObjectSpawner* spawnerUnder(World& w, const std::string& name, Transform* parent) {
  GameObject* o = w.createObject(name, parent);
  // Hidden before the spawner is added, so its creation hook does not run on a half-configured
  // object. With a parent this is skipped, so the caller must have hidden that parent already.
  if (!parent) o->setActive(false);
  auto* s = o->addComponent<ObjectSpawner>();
  s->lineCount = 1;
  return s;
}

// Member order matters: the World is given raw pointers to physics and store, and the driver works
// on the World. Destruction runs in reverse, so the driver goes first, then the World, then what
// the World points to. The frame hook captures this, so an instance must stay where it was built.
struct StageBench {
  std::unique_ptr<IPhysics> physics = makeBulletPhysics();
  MemoryStore store;
  std::unique_ptr<World> world;
  std::unique_ptr<HeadlessDriver> driver;
  StageManager* sm = nullptr;
  vehicleController* car = nullptr;
  GameObject* root = nullptr;

  // A traffic car template: body, collider, label, front trigger.
  GameObject* trafficTemplate(Transform* parent, const std::string& name, Vec3 size, GameObject* label,
                              GameObject* trigger) {
    World& w = *world;
    GameObject* o = drawn(w, name, parent, {-5.25f, size.y / 2, 0}, size);
    o->setLayer(layers::NPCCar);
    o->addComponent<Rigidbody>()->setMass(1200);
    o->addComponent<BoxCollider>()->setSize(size);
    auto* car = o->addComponent<NPCCar>();
    car->isCrossRoadCar = false;
    car->minVelocityZ = 8;
    car->maxVelocityZ = 16;
    // Either prefab may be null: trucks have no label, crossing cars and chasers no trigger. The
    // templates share the same label and trigger objects.
    car->arithmeticTextPrefab = label;
    car->NPCCarTriggerPrefab = trigger;
    return o;
  }

  StageBench() {
    Services s;
    s.physics = physics.get();
    s.store = &store;
    world = std::make_unique<World>(s);
    World& w = *world;
    // The store is filled before any component exists, so one that reads it on creation already
    // finds these values.
    store.set("Level", 50);
    // Matches the levelUpMax of 10 set below for each of the three, so every upgrade stands at its
    // top.
    for (int i = 0; i < 3; ++i) store.set(LevelUpManager::levelKey(i), 10);
    // This static is shared by all instances in the process, so each new StageBench sets it again.
    StageManager::isResetScore = true;

    root = w.createObject("StreamingRoot");
    root->addComponent<StreamingManager>();
    GameObject* carObj = w.createObject("PlayerCar");
    carObj->transform().setPosition({0, 0, -5000});
    car = carObj->addComponent<vehicleController>();
    car->setEnabled(false);  // moved by the bench, not driven
    // Disabling a component stops its ticks but leaves its routines running, so they are cancelled
    // separately.
    car->stopAllRoutines();
    // The car's object is active, so its creation hook has already run inside addComponent. Any
    // parts present by now would still be simulated, as disabling the controller does not remove
    // them.
    for (GameObject* part : {car->physicsBody.get(), car->suspensionBody.get(), car->wheels.get()})
      if (part) w.destroy(part);

    GameObject* label = w.createObject("Label");
    label->addComponent<TextLabel3D>();
    label->setActive(false);
    GameObject* trigger = w.createObject("FrontTrigger");
    trigger->transform().setPosition({0, 0.7f, 4});
    auto* tb = trigger->addComponent<BoxCollider>();
    tb->setTrigger(true);
    // Seen from a car's centre, the box spans z 2 to 6, so it begins right at the front of a sedan
    // 4 long and reaches 1.5 beyond that of a truck 9 long.
    tb->setSize({1.8f, 1, 4});
    trigger->addComponent<NPCCarTrigger>();
    trigger->setActive(false);

    // The segment course: road pieces, props at the kerb, pedestrians.
    GameObject* course = w.createObject("Avenue");
    // Hidden before anything is added, which keeps the whole subtree dormant as a template:
    // components attached below it get no creation hook and no ticks.
    course->setActive(false);
    course->addComponent<Course>();
    ObjectSpawner* road = spawnerUnder(w, "Road", &course->transform());
    // The box is 1 high and centred at -0.5, so its top lies at y 0. Its length of 20 equals
    // courseUnit below; change both together.
    GameObject* piece = drawn(w, "RoadPiece", &road->gameObject()->transform(), {0, -0.5f, 0}, {16, 1, 20});
    piece->setLayer(layers::Ground);
    piece->addComponent<BoxCollider>()->setSize({16, 1, 20});
    ObjectSpawner* props = spawnerUnder(w, "Props", &course->transform());
    props->alignLeftToLine = true;
    props->alignX = {-8, -7};
    props->betweenDistanceMin = 6;
    props->betweenDistanceMax = 12;
    GameObject* cone = drawn(w, "Cone", &props->gameObject()->transform(), {0, 0.4f, 0}, {0.6f, 0.8f, 0.6f});
    auto* coneBody = cone->addComponent<Rigidbody>();
    coneBody->setUseGravity(false);
    coneBody->setMass(5);
    cone->addComponent<BoxCollider>()->setSize({0.6f, 0.8f, 0.6f});
    cone->addComponent<FractureObject>();
    ObjectSpawner* people = spawnerUnder(w, "People", &course->transform());
    people->lineCount = 2;
    people->lineWidth = 14;
    people->betweenDistanceMin = 10;
    people->betweenDistanceMax = 20;
    GameObject* walker = drawn(w, "Walker", &people->gameObject()->transform(), {-7, 0.9f, 0}, {0.5f, 1.8f, 0.5f});
    walker->setLayer(layers::NPC);
    auto* wb = walker->addComponent<Rigidbody>();
    wb->setUseGravity(false);
    wb->setConstraints(FreezeAll);
    walker->addComponent<BoxCollider>()->setSize({0.5f, 1.8f, 0.5f});
    auto* anim = walker->addComponent<Animator>();
    anim->addState("Walking", 1);
    anim->addState("Death_02", 1, false);
    walker->addComponent<CourseNPC>();

    // The crossing: road and crossing traffic.
    GameObject* cross = w.createObject("Crossing");
    cross->setActive(false);
    // Equal to the length of the crossing's road piece along z, 30.
    cross->addComponent<Course>()->courseDist = 30;
    ObjectSpawner* croad = spawnerUnder(w, "CrossRoad", &cross->transform());
    GameObject* cpiece = drawn(w, "CrossPiece", &croad->gameObject()->transform(), {0, -0.5f, 0}, {40, 1, 30});
    cpiece->setLayer(layers::Ground);
    cpiece->addComponent<BoxCollider>()->setSize({40, 1, 30});
    ObjectSpawner* ctraffic = spawnerUnder(w, "CrossTraffic", &cross->transform());
    ctraffic->noSpawnBeginDist = 8;
    ctraffic->betweenDistanceMin = ctraffic->betweenDistanceMax = 4;
    GameObject* ccar = trafficTemplate(&ctraffic->gameObject()->transform(), "CrossCar", {1.8f, 1.4f, 4}, label, nullptr);
    // Turned to face along x, the 4 long body covers x -20 to -16, flush with the left edge of the
    // 40 wide crossing piece.
    ccar->transform().setPosition({-18, 0.7f, 0});
    ccar->transform().setRotation(Quat::euler(0, 90, 0));
    auto* cc = ccar->getComponent<NPCCar>();
    // Replaces what trafficTemplate set for cars along the road: the z speed of 8 to 16 becomes 0
    // and the motion goes into x.
    cc->isCrossRoadCar = true;
    cc->minVelocityZ = cc->maxVelocityZ = 0;
    cc->minVelocityX = 8;
    cc->maxVelocityX = 12;

    // Traffic: sedans with labels and triggers, lane changers, trucks; gaps
    // at the hardest setting of 2 to 4 units between rows.
    ObjectSpawner* npc = spawnerUnder(w, "Traffic", nullptr);
    npc->lineCount = 4;
    npc->lineWidth = 3.5f;
    npc->lineRandWidth = 0.4f;
    npc->useLevelDifficulty = true;
    npc->betweenDistanceEasy = {20, 30};
    npc->betweenDistanceHard = {2, 4};
    Transform* nt = &npc->gameObject()->transform();
    trafficTemplate(nt, "Sedan", {1.8f, 1.4f, 4}, label, trigger);
    trafficTemplate(nt, "Changer", {1.8f, 1.4f, 4}, label, trigger)->getComponent<NPCCar>()->useLineChange = true;
    trafficTemplate(nt, "Truck", {2.4f, 3, 9}, nullptr, trigger);

    ObjectSpawner* items = spawnerUnder(w, "Items", nullptr);
    items->lineCount = 4;
    items->lineWidth = 3.5f;
    items->betweenDistanceMin = 4;
    items->betweenDistanceMax = 10;
    for (auto [name, type] : {std::pair{"Gold", ItemObject::Gold}, std::pair{"SpeedUp", ItemObject::SpeedUp}}) {
      GameObject* it = drawn(w, name, &items->gameObject()->transform(), {-5.25f, 1, 0}, {1, 1, 0.2f});
      auto* sc = it->addComponent<SphereCollider>();
      sc->setTrigger(true);
      it->addComponent<ItemObject>()->itemType = type;
    }

    GameObject* lumObj = w.createObject("LevelUp");
    auto* lum = lumObj->addComponent<LevelUpManager>();
    lum->levelUpMax = {10, 10, 10};

    GameObject* fwd = w.createObject("ForwardPivot");
    fwd->transform().setPosition({0, 0, 150});
    GameObject* back = w.createObject("BehindPivot");
    back->transform().setPosition({0, 0, -30});

    GameObject* smObj = w.createObject("StageManager");
    // Kept hidden while its fields are filled, because the creation hook runs inside the call that
    // first makes an object active.
    smObj->setActive(false);
    sm = smObj->addComponent<StageManager>();
    smObj->addComponent<AudioSource>();
    sm->isEndless = true;
    sm->levelLength = {3000, 20000};
    sm->forwardPivot = fwd;
    sm->BehindPivot = back;
    sm->courses = {course->getComponent<Course>()};
    sm->crossCourses = {cross->getComponent<Course>()};
    sm->crossApearLevel = {1};
    sm->courseDistEasy = {200, 300};
    sm->courseDistHard = {600, 900};
    sm->courseUnit = 20;
    sm->npcSpawner = npc;
    sm->itemSpawner = items;
    sm->levelupManager = lum;

    // Chasers from behind every few seconds.
    GameObject* chaser = trafficTemplate(nullptr, "Chaser", {1.8f, 1.4f, 4}, label, nullptr);
    chaser->setActive(false);
    auto* ch = chaser->getComponent<NPCCar>();
    ch->isChasing = true;
    ch->startChasingFromBack = true;
    ch->chasingDist = 25;
    ch->chasingSpeed = ch->chasingSpeedMax = 12000;
    GameObject* cmObj = w.createObject("Chasers");
    cmObj->setActive(false);
    auto* cm = cmObj->addComponent<ChaseManager>();
    cm->stageManager = sm;
    cm->chaserPrefab = chaser;
    cm->spawnTimeMin = 3;
    cm->spawnTimeMax = 5;

    // Creation hooks run here, with all fields set. The stage manager wakes first because the
    // chase manager refers to it.
    smObj->setActive(true);
    cmObj->setActive(true);
    driver = std::make_unique<HeadlessDriver>(w);
    driver->addFrameHook([this](float dt) {
      Vec3 p = car->transform().position();
      // Scaled by the time scale, so the car stands still whenever the game time does; only z
      // changes.
      car->transform().setPosition({p.x, p.y, p.z + kCarSpeed * dt * world->time().timeScale()});
    });
    // Two frames let the start hooks of the new components run before the car is put into the Run
    // state.
    driver->run(2);
    car->currentState = vehicleController::Run;
  }

  // The driver counts frames at 60 per second: 10 s is 600 frames, 20 minutes 72000. A fraction of
  // a frame is dropped.
  void runSeconds(float s) { driver->run(static_cast<uint64_t>(s * 60)); }
};

// Read once after the timed loop, so the counters describe the final scene, not an average over
// the run.
void reportCounts(benchmark::State& st, StageBench& b) {
  st.counters["objects"] = static_cast<double>(b.world->objectCount());
  st.counters["streamed"] = b.root->transform().childCount();
  st.counters["bodies"] = b.physics->bodyCount();
  st.counters["awake"] = b.physics->awakeBodyCount();
  st.counters["ratio"] = StageManager::LevelRatio;
}

void frameAfter(benchmark::State& st, float warmSeconds) {
  StageBench b;
  b.runSeconds(warmSeconds);
  // Construction and warm-up lie outside this loop and are not timed.
  for (auto _ : st) b.driver->runFrame();
  reportCounts(st, b);
  // Includes the measured frames: 72000 of warm-up plus 3000 measured give about 20.8 minutes at
  // time scale 1.
  st.counters["game_min"] = b.world->time().time() / 60.0;
}

void BM_StageFrame(benchmark::State& st) { frameAfter(st, 10); }
void BM_StageFrameAfter1Minute(benchmark::State& st) { frameAfter(st, 60); }
void BM_StageFrameAfter20Minutes(benchmark::State& st) { frameAfter(st, 20 * 60); }

void BM_StageSegmentBuild(benchmark::State& st) {
  StageBench b;
  b.runSeconds(5);
  int built = 0;
  for (auto _ : st) {
    // No frame runs between builds, so only the building itself is timed while up to 16 segments
    // pile up.
    b.sm->SpawnCourse(false);
    if (++built % 16 == 0) {
      // Keep the scene from growing without end: clear what was built.
      st.PauseTiming();
      // The index loop relies on destroy leaving the child list unchanged until the end of a
      // frame. It also clears what the warm-up streamed in.
      for (int i = 0; i < b.root->transform().childCount(); ++i) b.world->destroy(b.root->transform().child(i)->gameObject());
      // Carries out the pending destroys without advancing time. It bypasses the driver, so the
      // car's frame hook does not run.
      b.world->frame(0);
      st.ResumeTiming();
    }
  }
  reportCounts(st, b);
}

}  // namespace

BENCHMARK(BM_StageFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StageFrameAfter1Minute)->Unit(benchmark::kMicrosecond);
// The fixed count spares the library its trial runs to find one, each of which would repeat the 20
// minute warm-up.
BENCHMARK(BM_StageFrameAfter20Minutes)->Unit(benchmark::kMicrosecond)->Iterations(3000);
BENCHMARK(BM_StageSegmentBuild)->Unit(benchmark::kMicrosecond);
