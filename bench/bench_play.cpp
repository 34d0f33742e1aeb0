// Whole runs of the real game scene, headless, driven by the autopilot, at
// level 50: with no upgrades (the difficulty ratio at 0.5), and at the
// hardest setting the scene has, the bounty upgrade full (ratio 1: the
// longest levels, the densest traffic).
//
// Every frame is split three ways: the autopilot (the stand-in player that
// writes the input; not part of the game), the physics engine's own step
// (BulletPhysics::step, timed inside), and the rest: the game's components,
// the physics bridge and the frame loop, reported as "logic".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Autopilot.h"
#include "app/GameHost.h"
#include "core/Random.h"
#include "core/physics/PhysicsBridge.h"
#include "core/physics/Rigidbody.h"
#include "economy/LevelUpManager.h"
#include "scene/SceneData.h"
#include "stage/StageManager.h"
#include "ui/UIManager.h"
#include "vehicle/vehicleController.h"

namespace {

using Clock = std::chrono::steady_clock;

double usSince(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }

// A game at level 50 on a scratch data directory, with the autopilot timed
// apart from the frame it drives. fullBounty: the bounty upgrade at its top.
class HardRun {
 public:
  HardRun(const std::string& dirName, bool endless, bool fullBounty, uint32_t seed = 3)
      : dir_(std::filesystem::temp_directory_path() / dirName) {
    std::filesystem::remove_all(dir_);
    bv::HostOptions ho;
    ho.dataDir = dir_.string();
    ho.fixedClock = true;
    ho.quietLog = true;
    int code = 0;
    host_ = bv::GameHost::create(ho, error_, code);
    if (!host_) return;
    bv::ISettingsStore& store = host_->store();
    store.set("Level", 50);
    const std::vector<int>& max = host_->scene().upgrades.levelUpMax;
    if (fullBounty) store.set(bv::LevelUpManager::levelKey(0), max.empty() ? 10 : max[0]);
    physics_ = dynamic_cast<bv::BulletPhysics*>(&host_->world().physicsBridge()->engine());
    if (!physics_) {
      error_ = "the host's physics is not Bullet";
      host_.reset();
      return;
    }
    bv::AutopilotOptions po;
    po.endless = endless;
    po.seed = seed;
    pilot_ = std::make_unique<bv::Autopilot>(host_->world(), po);
    host_->driver().setInputSource([this](uint64_t f, bv::Input& in) {
      const auto t = Clock::now();
      pilot_->drive(f, in);
      pilotUs_ += usSince(t);
    });
    bv::Random::seed(seed);
    host_->startGame();
    physics_->setStepTiming(true);
  }
  ~HardRun() {
    host_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  bool ok() const { return host_ != nullptr; }
  const std::string& error() const { return error_; }
  bv::GameHost& host() { return *host_; }

  struct Frame {
    double us = 0;         // whole frame, autopilot included
    double physicsUs = 0;  // inside the engine's step
    double pilotUs = 0;    // inside the autopilot
  };
  Frame runFrame() {
    const double phys0 = physics_->stepSeconds();
    const double pilot0 = pilotUs_;
    const auto t = Clock::now();
    host_->driver().runFrame();
    Frame f;
    f.us = usSince(t);
    f.physicsUs = (physics_->stepSeconds() - phys0) * 1e6;
    f.pilotUs = pilotUs_ - pilot0;
    return f;
  }
  bool gameEnded() const {
    bv::StageManager* sm = bv::StageManager::stageManager.get();
    return sm && sm->uiManager && sm->uiManager->isGameEnd;
  }
  // Keeps the car running whatever it hits, so a run lasts as long as
  // wanted: its energy stays full, and when it has stood (pinned against
  // something that will not move) for two seconds its body is lifted ahead.
  void keepCarAlive() {
    bv::StageManager* sm = bv::StageManager::stageManager.get();
    bv::vehicleController* car = sm ? sm->car() : nullptr;
    bv::GameObject* body = car ? car->physicsBody.get() : nullptr;
    if (!body || car->currentState != bv::vehicleController::Run) return;
    car->energy = std::max(car->maxEnergy, 1.0f);
    const bv::Vec3 p = body->transform().position();
    if (p.z > standZ_ + 1.0f) {
      standZ_ = p.z;
      standFrames_ = 0;
    } else if (++standFrames_ > 120) {
      body->transform().setPosition({p.x, p.y + 0.5f, p.z + 15.0f});
      if (bv::Rigidbody* rb = car->rbody.get()) rb->setVelocity({0, 0, 10});
      standZ_ = p.z + 15.0f;
      standFrames_ = 0;
      ++lifts_;
    }
  }
  int lifts() const { return lifts_; }
  double gameTime() { return host_->world().time().time(); }

 private:
  std::filesystem::path dir_;
  std::string error_;
  std::unique_ptr<bv::GameHost> host_;
  bv::BulletPhysics* physics_ = nullptr;
  std::unique_ptr<bv::Autopilot> pilot_;
  double pilotUs_ = 0;
  float standZ_ = -1e30f;
  int standFrames_ = 0;
  int lifts_ = 0;
};

// Sorted copy's value at a share (0.5 median, 0.99 p99).
double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(static_cast<double>(v.size()) * q))];
}

// Sums of a stretch of frames, as shares of the whole frame time.
struct Split {
  std::vector<double> frameUs;
  double total = 0, physics = 0, pilot = 0;
  void add(const HardRun::Frame& f) {
    frameUs.push_back(f.us);
    total += f.us;
    physics += f.physicsUs;
    pilot += f.pilotUs;
  }
  void report(benchmark::State& st, const std::string& prefix) const {
    if (frameUs.empty() || total <= 0) return;
    const double n = static_cast<double>(frameUs.size());
    st.counters[prefix + "frame_median_us"] = quantile(frameUs, 0.5);
    st.counters[prefix + "frame_p99_us"] = quantile(frameUs, 0.99);
    st.counters[prefix + "frame_mean_us"] = total / n;
    st.counters[prefix + "physics_us"] = physics / n;
    st.counters[prefix + "logic_us"] = (total - physics - pilot) / n;
    st.counters[prefix + "pilot_us"] = pilot / n;
    st.counters[prefix + "physics_pct"] = 100 * physics / total;
    st.counters[prefix + "logic_pct"] = 100 * (total - physics - pilot) / total;
    st.counters[prefix + "pilot_pct"] = 100 * pilot / total;
  }
};

// Level runs to their game end (or ten minutes of game time each), one per
// seed, taken together: a single run is one roll of the traffic, and its
// length and load move with every change to the physics. Hardest: the bounty
// upgrade full and the car kept alive, so each run drives the whole longest
// level through the densest traffic.
void playLevel(benchmark::State& st, bool hardest) {
  constexpr uint32_t kSeeds[] = {3, 4, 5};
  for (auto _ : st) {
    Split split;
    split.frameUs.reserve(3 * 60 * 600);
    double wall = 0, game = 0;
    int lifts = 0;
    for (uint32_t seed : kSeeds) {
      st.PauseTiming();
      auto run = std::make_unique<HardRun>("bv-bench-play", false, hardest, seed);
      if (!run->ok()) {
        st.SkipWithError(run->error().c_str());
        return;
      }
      st.ResumeTiming();
      const auto t0 = Clock::now();
      const double game0 = run->gameTime();
      for (int i = 0; i < 60 * 600 && !run->gameEnded(); ++i) {
        if (hardest) run->keepCarAlive();
        split.add(run->runFrame());
      }
      wall += usSince(t0) * 1e-6;
      game += run->gameTime() - game0;
      st.PauseTiming();
      lifts += run->lifts();
      run.reset();
      st.ResumeTiming();
    }
    st.counters["runs"] = static_cast<double>(std::size(kSeeds));
    st.counters["frames"] = static_cast<double>(split.frameUs.size());
    st.counters["game_s_per_wall_s"] = game / wall;
    if (hardest) st.counters["car_lifts"] = lifts;
    split.report(st, "");
  }
}

void BM_PlayLevel50Headless(benchmark::State& st) { playLevel(st, false); }
void BM_PlayLevel50Hardest(benchmark::State& st) { playLevel(st, true); }

// Thirty minutes of game time in one endless run with the car kept alive:
// the first and the last five minutes side by side, and the scene's size at
// both ends. Flat cost and flat counts mean nothing piles up.
void BM_PlayEndless30Minutes(benchmark::State& st) {
  constexpr int kFrames = 60 * 60 * 30;
  constexpr int kWindow = 60 * 60 * 5;
  for (auto _ : st) {
    st.PauseTiming();
    auto run = std::make_unique<HardRun>("bv-bench-endless", true, true);
    if (!run->ok()) {
      st.SkipWithError(run->error().c_str());
      return;
    }
    bv::World& w = run->host().world();
    bv::IPhysics& phys = w.physicsBridge()->engine();
    Split first, last;
    first.frameUs.reserve(kWindow);
    last.frameUs.reserve(kWindow);
    double objectsEarly = 0, collidersEarly = 0, routinesEarly = 0;
    size_t objectsMax = 0;
    st.ResumeTiming();
    const auto t0 = Clock::now();
    const double game0 = run->gameTime();
    int i = 0;
    for (; i < kFrames && !run->gameEnded(); ++i) {
      run->keepCarAlive();
      HardRun::Frame f = run->runFrame();
      if (i < kWindow) first.add(f);
      if (i >= kFrames - kWindow) last.add(f);
      if (i == kWindow) {
        objectsEarly = static_cast<double>(w.objectCount());
        collidersEarly = phys.colliderCount();
        routinesEarly = static_cast<double>(w.routineCount());
      }
      objectsMax = std::max(objectsMax, w.objectCount());
    }
    const double wall = usSince(t0) * 1e-6;
    const double game = run->gameTime() - game0;
    st.PauseTiming();
    if (i < kFrames) st.SkipWithError("the endless run ended early");
    st.counters["game_minutes"] = game / 60;
    st.counters["car_lifts"] = run->lifts();
    st.counters["game_s_per_wall_s"] = game / wall;
    first.report(st, "first5_");
    last.report(st, "last5_");
    st.counters["objects_at_5min"] = objectsEarly;
    st.counters["objects_at_end"] = static_cast<double>(w.objectCount());
    st.counters["objects_max"] = static_cast<double>(objectsMax);
    st.counters["colliders_at_5min"] = collidersEarly;
    st.counters["colliders_at_end"] = phys.colliderCount();
    st.counters["routines_at_5min"] = routinesEarly;
    st.counters["routines_at_end"] = static_cast<double>(w.routineCount());
    run.reset();
    st.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_PlayLevel50Headless)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayLevel50Hardest)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayEndless30Minutes)->Iterations(1)->Unit(benchmark::kMillisecond);
