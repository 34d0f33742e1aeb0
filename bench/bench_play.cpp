// A level-50 run of the real game scene, headless, driven by the autopilot:
// the cost of a whole frame (median and p99 over the run) and how many game
// seconds pass per wall second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Autopilot.h"
#include "app/GameHost.h"
#include "stage/StageManager.h"
#include "ui/UIManager.h"

namespace {

void BM_PlayLevel50Headless(benchmark::State& st) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "bv-bench-play";
  for (auto _ : st) {
    st.PauseTiming();
    fs::remove_all(dir);
    bv::HostOptions ho;
    ho.dataDir = dir.string();
    ho.fixedClock = true;
    ho.quietLog = true;
    std::string error;
    int code = 0;
    auto host = bv::GameHost::create(ho, error, code);
    if (!host) {
      st.SkipWithError(error.c_str());
      return;
    }
    host->store().set("Level", 50);
    bv::Autopilot pilot(host->world(), {});
    host->driver().setInputSource([&](uint64_t f, bv::Input& in) { pilot.drive(f, in); });
    host->startGame();
    std::vector<double> frameUs;
    frameUs.reserve(60 * 600);
    st.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    const double game0 = host->world().time().time();
    for (int i = 0; i < 60 * 600; ++i) {
      const auto a = std::chrono::steady_clock::now();
      host->driver().runFrame();
      frameUs.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a).count());
      bv::StageManager* sm = bv::StageManager::stageManager.get();
      if (sm && sm->uiManager && sm->uiManager->isGameEnd) break;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double game = host->world().time().time() - game0;
    st.PauseTiming();
    std::sort(frameUs.begin(), frameUs.end());
    st.counters["frames"] = static_cast<double>(frameUs.size());
    st.counters["game_s_per_wall_s"] = game / wall;
    st.counters["frame_median_us"] = frameUs[frameUs.size() / 2];
    st.counters["frame_p99_us"] = frameUs[frameUs.size() * 99 / 100];
    host.reset();
    fs::remove_all(dir);
    st.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_PlayLevel50Headless)->Iterations(1)->Unit(benchmark::kMillisecond);
