// One physics step with 80 boxes and spheres resting on a ground, awake and
// asleep. Awake bodies are woken before every step, so they never doze off.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/physics/BulletPhysics.h"

namespace {

using namespace bv;

constexpr float kDt = 0.02f;

struct Pile {
  std::unique_ptr<IPhysics> p = makeBulletPhysics();
  std::vector<BodyId> bodies;
  Pile() {
    ColliderDesc ground;
    ground.size = {200, 1, 200};
    ground.position = {0, -0.5f, 0};
    p->createCollider(ground);
    for (int i = 0; i < 80; ++i) {
      BodyDesc b;
      b.position = {float(i % 10) * 1.5f - 7, 0.5f + float(i / 40) * 1.2f, float((i / 10) % 4) * 1.5f - 3};
      BodyId id = p->createBody(b);
      ColliderDesc c;
      c.body = id;
      c.shape = i % 2 ? ShapeType::Sphere : ShapeType::Box;
      c.radius = 0.45f;
      c.size = {0.9f, 0.9f, 0.9f};
      p->createCollider(c);
      bodies.push_back(id);
    }
    for (int i = 0; i < 100; ++i) p->step(kDt);  // settle
  }
};

void BM_PhysicsStep80Awake(benchmark::State& st) {
  Pile pile;
  for (auto _ : st) {
    for (BodyId b : pile.bodies) pile.p->wake(b);
    pile.p->step(kDt);
  }
  st.counters["awake"] = pile.p->awakeBodyCount();
}

void BM_PhysicsStep80Sleeping(benchmark::State& st) {
  Pile pile;
  for (BodyId b : pile.bodies) pile.p->sleep(b);
  for (auto _ : st) pile.p->step(kDt);
  st.counters["awake"] = pile.p->awakeBodyCount();
}

}  // namespace

BENCHMARK(BM_PhysicsStep80Awake)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsStep80Sleeping)->Unit(benchmark::kMicrosecond);
