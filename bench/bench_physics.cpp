// One physics step with 80 boxes and spheres resting on a ground, awake and
// asleep. Awake bodies are woken before every step, so they never doze off.
// Ray casts as a car makes them between steps: one unlimited ray straight
// down from each wheel centre (the ray starts inside the car's own compound)
// and one short all-hits ray up from the chassis, over a road of static
// boxes with props beside and above it.
#include <benchmark/benchmark.h>

#include <limits>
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

// Kinematic cars (chassis box and four wheel spheres in one compound) and
// kinematic cones spread along a road of boxes, with posts beside it and
// signs over it. A few steps settle Bullet's broadphase: the statics move to
// its fixed tree, what is kinematic stays in the moving one, as in a game.
struct Road {
  static constexpr int kCars = 12;
  static constexpr int kCones = 16;
  static constexpr float kSegmentLength = 6;
  std::unique_ptr<IPhysics> p = makeBulletPhysics();
  struct Car {
    Vec3 wheels[4];  // world centres
    Vec3 down, up, roof;
  };
  std::vector<Car> cars;
  explicit Road(int segments) {
    for (int i = 0; i < segments; ++i) {
      const float z = float(i) * kSegmentLength;
      ColliderDesc road;
      road.size = {8, 1, kSegmentLength};
      road.position = {0, -0.5f, z};
      p->createCollider(road);
      ColliderDesc post;
      post.size = {0.3f, 2, 0.3f};
      post.position = {i % 2 ? 5.0f : -5.0f, 1, z};
      p->createCollider(post);
      if (i % 10 == 0) {
        ColliderDesc sign;
        sign.size = {10, 1, 0.5f};
        sign.position = {0, 5.5f, z + 2};
        p->createCollider(sign);
      }
    }
    const float length = float(segments) * kSegmentLength;
    for (int i = 0; i < kCones; ++i) {
      BodyDesc b;
      b.isKinematic = true;
      b.position = {i % 2 ? 3.5f : -3.5f, 0.3f, length * (float(i) + 0.5f) / kCones};
      ColliderDesc cone;
      cone.body = p->createBody(b);
      cone.size = {0.4f, 0.6f, 0.4f};
      p->createCollider(cone);
    }
    const Vec3 wheelAt[4] = {{-0.85f, 0, 1.35f}, {0.85f, 0, 1.35f}, {-0.85f, 0, -1.35f}, {0.85f, 0, -1.35f}};
    for (int i = 0; i < kCars; ++i) {
      BodyDesc b;
      b.isKinematic = true;
      b.position = {i % 2 ? 2.0f : -2.0f, 0.4f, 3 + (length - 6) * float(i) / kCars};
      b.rotation = Quat::euler(1.5f * float(i % 3 - 1), 4.0f * float(i % 5 - 2), 2.0f * float(i % 2) - 1);
      BodyId id = p->createBody(b);
      ColliderDesc chassis;
      chassis.body = id;
      chassis.size = {1.8f, 0.6f, 4};
      chassis.position = {0, 0.45f, 0};
      p->createCollider(chassis);
      Car car;
      for (int w = 0; w < 4; ++w) {
        ColliderDesc wheel;
        wheel.body = id;
        wheel.shape = ShapeType::Sphere;
        wheel.radius = 0.35f;
        wheel.position = wheelAt[w];
        p->createCollider(wheel);
        car.wheels[w] = b.position + b.rotation * wheelAt[w];
      }
      car.up = b.rotation * Vec3::up();
      car.down = Vec3{} - car.up;
      car.roof = b.position + b.rotation * Vec3{0, 0.45f, 0};
      cars.push_back(car);
    }
    for (int i = 0; i < 10; ++i) p->step(kDt);
  }
};

// Per car: four wheel rays and one all-hits ray up, as a frame of the game.
// The argument is the number of road segments. At 16 the broadphase holds
// what the game's hardest level holds around the player on average (some 35
// statics in the fixed tree, 28 bodies in the moving one); 300 is a long
// level built at once, whose tree a ray goes deep into.
void BM_RaycastCarsOnRoad(benchmark::State& st) {
  Road road(static_cast<int>(st.range(0)));
  const float inf = std::numeric_limits<float>::infinity();
  size_t hits = 0;
  for (auto _ : st) {
    for (const Road::Car& c : road.cars) {
      for (const Vec3& w : c.wheels) {
        auto h = road.p->raycast(w, c.down, inf);
        benchmark::DoNotOptimize(h);
        hits += h.has_value();
      }
      auto all = road.p->raycastAll(c.roof, c.up, 5.0f);
      hits += all.size();
      benchmark::DoNotOptimize(all);
    }
  }
  constexpr double kRays = Road::kCars * 5;
  st.counters["s_per_ray"] =
      benchmark::Counter(kRays, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  st.counters["hits_per_iter"] = double(hits) / double(st.iterations());
}

}  // namespace

BENCHMARK(BM_RaycastCarsOnRoad)->Arg(16)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsStep80Awake)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsStep80Sleeping)->Unit(benchmark::kMicrosecond);
