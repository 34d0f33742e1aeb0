// A simulated ad mediation service that behaves like the real kind.
//
// Time: the frame driver calls advance() once per frame with the real
// (unscaled) frame time, before the MainQueue is drained. Every load, show
// and close is timed on this simulated clock, and each event is posted to
// the MainQueue when it falls due, in the order the events happen. Calls from
// the game never post anything themselves: even an immediate refusal (show
// with nothing ready) is emitted at the next advance(), after everything the
// game asked before it.
//
// Outcomes (fill, failures, the viewer) come from the settings and from this
// simulator's own random generator, seeded explicitly, never from the game's.
// Only one full-screen ad is up at a time; the window renderer reads it with
// showing() and the viewer's close button calls closeNow().
//
// The SDK key is stored and never logged, printed or handed out.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/MainQueue.h"
#include "core/sdk/IAdMediation.h"
#include "core/sdk/ILog.h"
#include "engine/sdk/AdSimSettings.h"
#include "engine/sdk/SdkHandlerList.h"

namespace bv {

// The full-screen ad on screen now.
struct AdShowing {
  AdFormat format = AdFormat::Interstitial;
  std::string adUnitId;
  std::string placement;
  float secondsRemaining = 0.0f;  // until the ad's end
  bool closeButton = true;        // the viewer may close it (early: no reward)
  bool rewardEarned = false;      // a rewarded ad was watched to the end
};

struct BannerState {
  BannerPosition position = BannerPosition::BottomCenter;
  bool loaded = false;
  bool expanded = false;
};

class SimAdMediation final : public IAdMediation {
 public:
  SimAdMediation(MainQueue& queue, ILog& log, AdSimSettings settings = {}, uint64_t seed = 1);

  void setSdkKey(const std::string& key) override;
  void initialize() override;
  bool isInitialized() const override;
  void addInitializedHandler(std::function<void()> handler, AliveFn alive) override;
  void addHandler(AdEventKind kind, AdEventHandler handler, AliveFn alive) override;
  bool isInterstitialReady(const std::string& adUnitId) const override;
  void loadInterstitial(const std::string& adUnitId) override;
  void showInterstitial(const std::string& adUnitId, const std::string& placement,
                        const std::string& customData) override;
  bool isRewardedReady(const std::string& adUnitId) const override;
  void loadRewarded(const std::string& adUnitId) override;
  void showRewarded(const std::string& adUnitId, const std::string& placement,
                    const std::string& customData) override;
  void createBanner(const std::string& adUnitId, BannerPosition position) override;

  // One frame of real time, in seconds; negative or non-finite counts as 0.
  void advance(float realSeconds);

  const AdSimSettings& settings() const { return settings_; }
  // Applies to what is decided from now on.
  void setSettings(const AdSimSettings& settings) { settings_ = settings; }

  std::optional<AdShowing> showing() const;
  // The viewer closes the ad on screen now: before its end, no reward.
  void closeNow();
  // The viewer taps the ad on screen now.
  void clickShowing();
  void clickBanner(const std::string& adUnitId);
  void expandBanner(const std::string& adUnitId);
  void collapseBanner(const std::string& adUnitId);
  std::optional<BannerState> banner(const std::string& adUnitId) const;

  bool hasSdkKey() const { return !sdkKey_.empty(); }
  // Live handlers of every kind (asks their liveness).
  size_t handlerCount();
  // Loads started for a unit (repeats while one is running or ready are not counted).
  int loadsStarted(AdFormat format, const std::string& adUnitId) const;
  double nowSeconds() const { return now_; }
  uint64_t frame() const { return frame_; }

 private:
  enum class UnitState : uint8_t { Idle, Loading, Ready };
  enum class InitState : uint8_t { NotStarted, Pending, Done, Failed };
  struct Unit {
    UnitState state = UnitState::Idle;
    bool waitingForInit = false;
    size_t scriptPos = 0;
    int loadsStarted = 0;
    BannerState banner;  // banners only
  };
  struct Session {
    AdFormat format = AdFormat::Interstitial;
    std::string adUnitId, placement;
    double endAt = 0.0;
    bool earned = false;  // watched to the end
    bool closed = false;  // the hidden event went out
  };
  using SessionPtr = std::shared_ptr<Session>;
  struct Timer {
    double due;
    uint64_t minFrame;
    uint64_t seq;
    std::function<void()> run;
  };
  using UnitKey = std::pair<AdFormat, std::string>;

  // The time an action runs at: the due time of the running timer, else now.
  double t0() const { return inTimer_ ? timerTime_ : now_; }
  void at(double due, std::function<void()> run);
  void afterFrames(uint64_t frames, std::function<void()> run);

  const Unit* findUnit(AdFormat format, const std::string& id) const;
  void load(AdFormat format, const std::string& id);
  void scheduleResolve(AdFormat format, const std::string& id);
  void resolveLoad(AdFormat format, const std::string& id);
  void show(AdFormat format, const std::string& id, const std::string& placement);
  void endOfAd(const SessionPtr& s);
  void close(const SessionPtr& s);
  void deliverReward(const SessionPtr& s);
  void emitReward(const SessionPtr& s, bool mayRepeat);
  void emit(AdEventKind kind, const std::string& id, const std::string& placement = {}, double revenue = 0.0,
            AdError error = {}, AdReward reward = {});
  bool chance(double p);

  MainQueue& queue_;
  ILog& log_;
  AdSimSettings settings_;
  std::mt19937_64 rng_;
  std::string sdkKey_;
  InitState init_ = InitState::NotStarted;
  SdkHandlerList<> initHandlers_;
  std::array<SdkHandlerList<const AdEvent&>, kAdEventKindCount> handlers_;
  std::map<UnitKey, Unit> units_;
  std::vector<Timer> timers_;
  SessionPtr showing_;
  double now_ = 0.0;
  uint64_t frame_ = 0;
  uint64_t seq_ = 0;
  bool inTimer_ = false;
  double timerTime_ = 0.0;
};

}  // namespace bv
