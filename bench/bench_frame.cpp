// The frame loop's own cost: a World of idle components, no physics.
#include <benchmark/benchmark.h>

#include "core/GameObject.h"
#include "core/World.h"
#include "engine/platform/HeadlessDriver.h"

namespace {

struct Idle : bv::Comp<Idle> {
  int n = 0;
  void tick() override { ++n; }
};
// Overrides no tick(), so set against Idle at the same count it separates the cost of ticking from
// that of merely holding components.
struct NoHooks : bv::Comp<NoHooks> {
  int n = 0;
};

template <class C>
void frameWith(benchmark::State& st) {
  bv::World w;
  const int count = static_cast<int>(st.range(0));
  for (int i = 0; i < count; ++i) w.createObject("o")->addComponent<C>();
  bv::HeadlessDriver d(w);
  // Two frames run before the timed loop, so start-up work for the new components stays out of the
  // measured frames.
  d.run(2);
  for (auto _ : st) d.runFrame();
  st.counters["components"] = count;
}

void BM_FrameIdleTickers(benchmark::State& st) { frameWith<Idle>(st); }
void BM_FrameComponentsWithoutHooks(benchmark::State& st) { frameWith<NoHooks>(st); }

}  // namespace

BENCHMARK(BM_FrameIdleTickers)->Arg(1000);
BENCHMARK(BM_FrameComponentsWithoutHooks)->Arg(1000);
