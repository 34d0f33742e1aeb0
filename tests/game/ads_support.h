// A small ad scene for the ads tests: the game's ad manager (or a probe that
// records what the manager's tick collected) with its three adapters, and an
// upgrade manager whose stored level counts granted rewards. Registered as a
// scene, so a test can reload it the way a new run does.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "ads/ADManager.h"
#include "ads/ADManagerForThisGame.h"
#include "ads/AltNetworkAds.h"
#include "ads/MediationAds.h"
#include "ads/NewNetworkAds.h"
#include "core/GameObject.h"
#include "economy/LevelUpManager.h"
#include "engine/sdk/AdSimSettings.h"
#include "support/GameFixture.h"

namespace bv::test {

// What one tick of the manager collected, when something was collected.
struct Collected {
  bool closed, success, failed;
  int rewardIndex;
  bool operator==(const Collected&) const = default;
};

// The base manager with a subclass hook that only records.
class ProbeManager : public Comp<ProbeManager, ADManager> {
 public:
  std::vector<Collected>* record = nullptr;  // outlives the scene
  void ProcessThisGamesReward() override {
    if (record && (isAdClosed || isRewardSuccess || isRewardFailed))
      record->push_back({isAdClosed, isRewardSuccess, isRewardFailed, rewardIndex});
  }
};

// The game's manager, counting every reward it grants (of any type).
class GrantCounter : public Comp<GrantCounter, ADManagerForThisGame> {
 public:
  std::vector<int>* grants = nullptr;  // outlives the scene
  void ProcessThisGamesReward() override {
    if (grants && isAdClosed && isRewardSuccess) grants->push_back(rewardIndex);
    ADManagerForThisGame::ProcessThisGamesReward();
  }
};

inline SdkSetOptions adOptions(const std::string& settings) {
  SdkSetOptions o = GameWorld::quietOptions();
  std::string error;
  if (!AdSimSettings::parse(settings, o.ads, error)) throw std::runtime_error(error);
  return o;
}

// Quick ads: loads in 0.1 s, a 1 s ad closed 0.5 s after its end.
inline const char* kQuickAds = "init=0.1,latency=0.1,duration=1,closedelay=0.5";

// Settings `a` followed by `b` (either may be empty).
inline std::string joinSettings(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + "," + b;
}

struct AdScene {
  GameWorld g;
  bool probe = false;          // a ProbeManager instead of the game's manager
  bool withAdapters = true;    // attach the three adapters
  std::vector<Collected> collected;  // probe: what each tick collected
  std::vector<int> grants;           // game manager: reward types granted, in order

  explicit AdScene(const std::string& settings = kQuickAds, bool useProbe = false, bool adapters = true)
      : g(adOptions(settings)), probe(useProbe), withAdapters(adapters) {
    g.w().registerScene("AdScene", [this](World& w) { build(w); });
    g.w().loadSceneNow("AdScene");
  }

  void build(World& w) {
    GameObject* ads = w.createObject("Ads");
    ADManager* m = nullptr;
    if (probe) {
      auto* p = ads->addComponent<ProbeManager>();
      p->record = &collected;
      m = p;
    } else {
      auto* c = ads->addComponent<GrantCounter>();
      c->grants = &grants;
      m = c;
    }
    if (withAdapters) {
      m->networkAds = ads->addComponent<NewNetworkAds>();
      m->mediationAds = ads->addComponent<MediationAds>();
      m->mediationAds->sdkKey = "test-sdk-key";
      m->altNetworkAds = ads->addComponent<AltNetworkAds>();
    }
    GameObject* up = w.createObject("LevelUp");
    auto* l = up->addComponent<LevelUpManager>();
    l->levelUpMax = {10, 10, 10};
    l->levelUpBasePrices = {100, 100, 100};
    l->levelUpAddPrices = {50, 50, 50};
    if (auto* game = dynamic_cast<ADManagerForThisGame*>(m)) game->levelUpManager = l;
  }

  World& w() { return g.w(); }
  ADManager* manager() { return w().findObjectOfType<ADManager>(); }
  ADManagerForThisGame* game() { return w().findObjectOfType<ADManagerForThisGame>(); }
  MediationAds* mediation() { return w().findObjectOfType<MediationAds>(); }
  AltNetworkAds* alt() { return w().findObjectOfType<AltNetworkAds>(); }
  SimAdMediation& sim() { return g.sdk->simAds(); }
  float timeScale() { return w().time().timeScale(); }
  // Level of upgrade track 1 ("LevelUp1"): one more per granted UPGRADE2.
  int track1() { return g.store.get("LevelUp1"); }

  void frames(int n) { g.frames(n); }
  // Runs frames until pred holds; false after maxFrames.
  template <class Pred>
  bool until(Pred pred, int maxFrames = 60 * 30) {
    for (int i = 0; i < maxFrames; ++i) {
      if (pred()) return true;
      g.frames(1);
    }
    return pred();
  }
  bool rewardReady(int maxFrames = 60 * 30) {
    return until([&] { return mediation() && mediation()->isRewardReady(); }, maxFrames);
  }
  bool interstitialReady(int maxFrames = 60 * 30) {
    return until([&] { return mediation() && mediation()->isInterstitialReady(); }, maxFrames);
  }

  // The analytics ad events so far, as JSON.
  std::vector<nlohmann::json> adEvents() {
    std::vector<nlohmann::json> out;
    for (const std::string& line : g.sdk->simAnalytics().lines()) {
      nlohmann::json j = nlohmann::json::parse(line);
      if (j.value("event", "") == "ad") out.push_back(j);
    }
    return out;
  }
};

}  // namespace bv::test
