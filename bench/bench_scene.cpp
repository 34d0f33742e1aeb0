// Loading the game scene: reading and checking the shipped file, building
// the scene from it, and both together as a restart of the game costs them.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/World.h"
#include "engine/physics/BulletPhysics.h"
#include "engine/store/MemoryStore.h"
#include "scene/SceneBuilder.h"
#include "scene/SceneData.h"

namespace {

// A world with physics and a store, as the game has; the scene is loaded
// (and its previous copy destroyed) at every iteration.
struct SceneHost {
  std::unique_ptr<bv::IPhysics> physics = bv::makeBulletPhysics();
  bv::MemoryStore store;
  std::unique_ptr<bv::World> world;
  SceneHost() {
    bv::Services s;
    s.physics = physics.get();
    s.store = &store;
    world = std::make_unique<bv::World>(s);
  }
};

void BM_SceneReadAndCheck(benchmark::State& st) {
  const std::string path = bv::defaultScenePath();
  for (auto _ : st) {
    bv::SceneLoad l = bv::loadSceneData(path);
    if (!l.data) st.SkipWithError(l.error.c_str());
    benchmark::DoNotOptimize(l);
  }
}

void BM_SceneBuild(benchmark::State& st) {
  bv::SceneLoad l = bv::loadSceneData(bv::defaultScenePath());
  if (!l.data) {
    st.SkipWithError(l.error.c_str());
    return;
  }
  SceneHost h;
  bv::registerGameScene(*h.world, std::make_shared<const bv::SceneData>(std::move(*l.data)));
  for (auto _ : st) h.world->loadSceneNow("GameScene");
  st.counters["objects"] = static_cast<double>(h.world->objectCount());
}

void BM_SceneReadCheckAndBuild(benchmark::State& st) {
  auto h = std::make_unique<SceneHost>();
  for (auto _ : st) {
    bv::SceneLoad l = bv::loadSceneData(bv::defaultScenePath());
    if (!l.data) {
      st.SkipWithError(l.error.c_str());
      break;
    }
    bv::buildGameScene(*h->world, *l.data);
    // The next iteration starts from an empty world, as a fresh game does.
    st.PauseTiming();
    h = std::make_unique<SceneHost>();
    st.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_SceneReadAndCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneReadCheckAndBuild)->Unit(benchmark::kMillisecond);
