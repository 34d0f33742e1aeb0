#include "app/GameHost.h"

#include <cstdlib>
#include <iostream>
#include <ostream>

#include "engine/store/DataDir.h"
#include "engine/store/MemoryStore.h"
#include "scene/SceneBuilder.h"
#include "scene/SceneData.h"

namespace bv {

namespace {
constexpr int kBadArguments = 2;
constexpr int kBadScene = 3;
}  // namespace

std::unique_ptr<GameHost> GameHost::createReporting(const HostOptions& o, std::ostream& err, int& exitCode) {
  std::string error;
  auto host = create(o, error, exitCode);
  if (!host)
    err << "brisvane: " << error << "\n";
  else if (!host->storeMessage().empty())
    err << "brisvane: " << host->storeMessage() << "\n";
  return host;
}

std::unique_ptr<GameHost> GameHost::create(const HostOptions& o, std::string& error, int& exitCode) {
  std::unique_ptr<GameHost> h(new GameHost());

  // Scene data first: a bad file must stop before anything is written.
  SceneLoad load = loadSceneData(o.scenePath.empty() ? defaultScenePath() : o.scenePath);
  if (!load.data) {
    error = load.error;
    exitCode = kBadScene;
    return nullptr;
  }
  h->scene_ = std::make_shared<const SceneData>(std::move(*load.data));

  SdkSetOptions sdkOpts;
  if (!o.adsSpec.empty() && !AdSimSettings::parse(o.adsSpec, sdkOpts.ads, error)) {
    exitCode = kBadArguments;
    return nullptr;
  }
  sdkOpts.adSeed = o.adSeed;
  sdkOpts.fixedClock = o.fixedClock;
  if (o.quietLog) {
    sdkOpts.logTo = nullptr;
    sdkOpts.keepLogLines = true;
  }

  if (std::string e = DataDir::create(o.dataDir); !e.empty()) {
    // The player still gets a game; the SDKs keep their files in memory too.
    h->store_ = std::make_unique<MemoryStore>();
    h->storeMessage_ = "settings: " + e + "; progress will not be saved this session";
  } else {
    h->dataDir_ = o.dataDir;
    SqliteStore::OpenResult opened = SqliteStore::open(DataDir::settingsPath(o.dataDir));
    h->store_ = std::move(opened.store);
    h->storeMessage_ = opened.message;
  }

  // The mediation SDK here is our simulator, which takes any key; a real
  // SDK's key is the player's own setting (the environment), never ours.
  if (!std::getenv("BRISVANE_AD_SDK_KEY")) ::setenv("BRISVANE_AD_SDK_KEY", "simulated-sdk", 0);

  h->physics_ = makeBulletPhysics();
  Services s;
  s.physics = h->physics_.get();
  s.store = h->store_.get();
  h->world_ = std::make_unique<World>(s);
  h->sdk_ = std::make_unique<SdkSet>(h->dataDir_, h->world_->mainQueue(), sdkOpts);
  if (o.fixedClock) {
    // The clock starts where asked (or now) and then follows the frames, so
    // a headless run reads the same times again when it is replayed.
    SystemClock now;
    h->clockStart_ = o.clockUtcSeconds != 0 ? o.clockUtcSeconds : now.now().utcSeconds();
    h->sdk_->fixedClock().setUtcSeconds(h->clockStart_);
    h->sdk_->fixedClock().setUtcOffset(now.now().utcOffsetSeconds);
  }
  Services& sv = h->world_->services();
  sv.log = &h->sdk_->log();
  sv.clock = &h->sdk_->clock();
  sv.leaderboard = &h->sdk_->leaderboard();
  sv.analytics = &h->sdk_->analytics();
  sv.ads = &h->sdk_->ads();
  sv.social = &h->sdk_->social();
  sv.review = &h->sdk_->storeReview();
  sv.attribution = &h->sdk_->attribution();
  sv.notifications = &h->sdk_->notifications();
  sv.vibration = &h->sdk_->vibration();
  sv.capture = &h->sdk_->screenCapture();

  h->driver_ = std::make_unique<HeadlessDriver>(*h->world_);
  SdkSet* sdk = h->sdk_.get();
  h->driver_->addFrameHook([sdk](float dt) { sdk->advance(dt); });
  if (o.fixedClock) {
    GameHost* host = h.get();
    h->driver_->addFrameHook([host](float dt) {
      host->clockSeconds_ += dt;
      const auto whole = static_cast<int64_t>(host->clockSeconds_);
      host->sdk_->fixedClock().setUtcSeconds(host->clockStart_ + whole);
    });
  }
  registerGameScene(*h->world_, h->scene_);
  return h;
}

GameHost::~GameHost() {
  // The world's destruction hooks still reach the SDKs and the store.
  driver_.reset();
  world_.reset();
  if (store_) store_->flush();
}

void GameHost::startGame() { world_->loadSceneNow("GameScene"); }

}  // namespace bv
