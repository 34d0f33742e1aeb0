// The player car's cost per tick on a flat road: the whole 0.02 s frame (its
// physics tick, the Bullet step of its three bodies, the frame ticks of the
// car, its four wheels and their skid effects, routines and late ticks), and
// the car's own physics tick and frame tick alone.
//
// The car weaves with a held finger, so it drifts, skids and lays trails, or
// drives straight on.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "core/World.h"
#include "core/physics/Rigidbody.h"
#include "engine/physics/BulletPhysics.h"
#include "engine/store/MemoryStore.h"
#include "vehicle/MyWheelEffects.h"
#include "vehicle/vehicleController.h"
#include "vehicle/wheel.h"

// The test car template builder; bench/ compiles only its own folder, so its
// source is pulled in here rather than duplicated.
#include "tests/game/support/TestCar.cpp"

namespace {

constexpr float kStep = 0.02f;

struct Road {
  std::unique_ptr<bv::IPhysics> physics = bv::makeBulletPhysics();
  bv::MemoryStore store;
  std::unique_ptr<bv::World> world;
  bv::vehicleController* car = nullptr;
  uint64_t frame = 0;
  float sway = 60;  // pixels of finger travel either side

  explicit Road(float swayPixels = 60) : sway(swayPixels) {
    bv::Services s;
    s.physics = physics.get();
    s.store = &store;
    world = std::make_unique<bv::World>(s);
    world->input().setScreenSize(1000, 2000);
    bv::test::addRoad(*world, -100, 2000);
    car = bv::test::spawnCar(*world, *bv::test::buildCarTemplate(*world), {0, 0.2f, 0});
    for (int i = 0; i < 30; ++i) world->frame(kStep);
    car->SetState(bv::vehicleController::Run);
    world->input().setPointer(true, {500, 500});
    for (int i = 0; i < 300; ++i) step();
  }
  // One frame with the finger weaving left and right, 1.2 s a sway.
  void step() {
    const float x = 500.0f + sway * std::sin(static_cast<float>(frame++) * kStep * 5.2f);
    world->input().setPointer(true, {x, 500});
    world->frame(kStep);
  }
  // Brings the car back to the road's start before it runs out of road.
  void keepOnRoad(benchmark::State& st) {
    if (car->physicsBody->transform().position().z < 1500) return;
    st.PauseTiming();
    for (bv::GameObject* o : {car->physicsBody.get(), car->suspensionBody.get(), car->vehicleBody.get()}) {
      bv::Vec3 p = o->transform().position();
      o->transform().setPosition({p.x, p.y, p.z - 1500});
    }
    st.ResumeTiming();
  }
};

// Arg: sway in pixels; 0 drives straight on with a still finger (no skids).
void BM_VehicleFrame(benchmark::State& st) {
  Road r(static_cast<float>(st.range(0)));
  for (auto _ : st) {
    r.step();
    r.keepOnRoad(st);
  }
  st.counters["tick"] = benchmark::Counter(static_cast<double>(st.iterations()), benchmark::Counter::kIsRate |
                                                                                       benchmark::Counter::kInvert);
  int trails = 0;
  for (auto& o : r.world->objects())
    if (o->name() == "skidTrail" && o->activeInHierarchy()) ++trails;
  st.counters["trails"] = trails;
}

// The car's own physics tick: blend, drag input, forces, steering, sounds,
// following pose and cameras. No world step runs in between.
void BM_VehiclePhysicsTickOnly(benchmark::State& st) {
  Road r;
  for (auto _ : st) r.car->physicsTick();
}

// The frame ticks of the car (ground contact, roof probe, upright
// correction) and of its four wheels (ground probes, hang, spin) and their
// skid effects.
void BM_VehicleFrameTicksOnly(benchmark::State& st) {
  Road r;
  bv::wheel* wheels[4];
  bv::MyWheelEffects* fx[4];
  bv::GameObject* cols[4] = {r.car->colLB.get(), r.car->colLF.get(), r.car->colRB.get(), r.car->colRF.get()};
  for (int i = 0; i < 4; ++i) {
    wheels[i] = cols[i]->getComponent<bv::wheel>();
    fx[i] = cols[i]->getComponent<bv::MyWheelEffects>();
  }
  for (auto _ : st) {
    r.car->tick();
    for (int i = 0; i < 4; ++i) {
      wheels[i]->tick();
      fx[i]->tick();
    }
  }
}

}  // namespace

BENCHMARK(BM_VehicleFrame)->Arg(0)->Arg(60);
BENCHMARK(BM_VehiclePhysicsTickOnly);
BENCHMARK(BM_VehicleFrameTicksOnly);
