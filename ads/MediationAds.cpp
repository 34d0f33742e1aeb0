/*
 * Keeps interstitial and rewarded ads in stock through the mediation service and turns its events
 * into flags for the manager to poll. After onStart has set up the service and requested the first
 * ads, the event handlers themselves start each further load, so no frame tick is needed here. The
 * two kinds run as separate cycles, each with its own ad unit and failure counter.
 */
#include "ads/MediationAds.h"

#include <algorithm>
#include <cstdlib>

#include "core/Math.h"
#include "core/World.h"
#include "core/sdk/ILog.h"

namespace bv {

namespace {

void nothing(const AdEvent&) {}

}  // namespace

IAdMediation* MediationAds::sdk() const { return world().services().ads; }

void MediationAds::log(const std::string& line) const {
  if (auto* l = world().services().log) l->line(line);
}

void MediationAds::on(AdEventKind kind, std::function<void(const AdEvent&)> fn) {
  // The handlers capture a bare this, so the last argument lets the service ask whether the
  // component still exists before it calls one.
  if (IAdMediation* s = sdk()) s->addHandler(kind, std::move(fn), [r = Ref<MediationAds>(this)] { return bool(r); });
}

// The clamp keeps the shift in range however long loading fails: attempt 3 gives 1 << 3 = 8, while
// attempt 40 is cut to 6 and gives 64.
float MediationAds::retryDelaySeconds(int attempt) {
  return static_cast<float>(1 << std::clamp(attempt, 0, kMaxRetryExponent));
}

// ---- start -----------------------------------------------------------------

void MediationAds::onStart() {
  IAdMediation* s = sdk();
  if (!s) {
    log("Ad mediation: no ad service; no ads will be shown");
    return;
  }
  s->addInitializedHandler([] {}, [r = Ref<MediationAds>(this)] { return bool(r); });
  // The key goes to the service and nowhere else: not logged, not kept here.
  std::string key = sdkKey;
  if (key.empty())
    if (const char* env = std::getenv(kSdkKeyEnv)) key = env;
  // An empty key does not stop the setup; the message names the variable, never a key's value.
  if (key.empty()) log(std::string("Ad mediation: no SDK key (set sdkKey or ") + kSdkKeyEnv + "); no ads will load");
  s->setSdkKey(key);
  s->initialize();
  InitializeInterstitialAds();
  InitializeRewardedAds();
}

void MediationAds::InitializeInterstitialAds() {
  on(AdEventKind::InterstitialLoaded, [this](const AdEvent&) { retryAttempt = 0; });
  on(AdEventKind::InterstitialLoadFailed, [this](const AdEvent&) { onInterstitialLoadFailed(); });
  on(AdEventKind::InterstitialDisplayed, nothing);
  on(AdEventKind::InterstitialClicked, nothing);
  on(AdEventKind::InterstitialHidden, [this](const AdEvent&) {
    isADClosed = true;
    LoadInterstitial();
  });
  // No flag: the manager sees neither a close nor a reward; load a replacement.
  on(AdEventKind::InterstitialDisplayFailed, [this](const AdEvent&) { LoadInterstitial(); });
  // Comes last so that the handlers are in place before the first load can report its result.
  LoadInterstitial();
}

void MediationAds::InitializeRewardedAds() {
  on(AdEventKind::RewardedLoaded, [this](const AdEvent&) { rewardRetryAttempt = 0; });
  on(AdEventKind::RewardedLoadFailed, [this](const AdEvent&) { onRewardedLoadFailed(); });
  on(AdEventKind::RewardedDisplayed, nothing);
  on(AdEventKind::RewardedClicked, nothing);
  on(AdEventKind::RewardedRevenuePaid, nothing);
  on(AdEventKind::RewardedHidden, [this](const AdEvent&) { onRewardedHidden(); });
  on(AdEventKind::RewardedDisplayFailed, [this](const AdEvent&) {
    rewardShowOpen_ = false;  // that showing will earn nothing
    LoadRewardedAd();
  });
  on(AdEventKind::RewardedReceivedReward, [this](const AdEvent&) { onRewardReceived(); });
  LoadRewardedAd();
}

void MediationAds::InitializeBannerAds() {
  if (IAdMediation* s = sdk()) s->createBanner(bannerAdUnitId, BannerPosition::BottomCenter);
  for (AdEventKind k : {AdEventKind::BannerLoaded, AdEventKind::BannerLoadFailed, AdEventKind::BannerClicked,
                        AdEventKind::BannerRevenuePaid, AdEventKind::BannerExpanded, AdEventKind::BannerCollapsed})
    on(k, nothing);
}

// ---- loading ---------------------------------------------------------------

void MediationAds::LoadInterstitial() {
  IAdMediation* s = sdk();
  // A delayed retry may fire after another load has already succeeded; the readiness test then
  // makes it do nothing.
  if (s && !s->isInterstitialReady(interstitialAdUnitId)) s->loadInterstitial(interstitialAdUnitId);
}

void MediationAds::LoadRewardedAd() {
  IAdMediation* s = sdk();
  if (s && !s->isRewardedReady(rewardAdUnitId)) s->loadRewarded(rewardAdUnitId);
}

void MediationAds::onInterstitialLoadFailed() {
  // Counted before the delay is computed, so the first failure waits 2 seconds, not 1; a
  // successful load sets the count back to 0.
  retryAttempt = satAdd(retryAttempt, 1);
  invoke(retryDelaySeconds(retryAttempt), [this] { LoadInterstitial(); });
}

void MediationAds::onRewardedLoadFailed() {
  rewardRetryAttempt = satAdd(rewardRetryAttempt, 1);
  invoke(retryDelaySeconds(rewardRetryAttempt), [this] { LoadRewardedAd(); });
}

// ---- showing ---------------------------------------------------------------

bool MediationAds::isInterstitialReady() const {
  IAdMediation* s = sdk();
  return s && s->isInterstitialReady(interstitialAdUnitId);
}

bool MediationAds::isRewardReady() const {
  IAdMediation* s = sdk();
  return s && s->isRewardedReady(rewardAdUnitId);
}

void MediationAds::ShowInterstitial() {
  if (isInterstitialReady()) sdk()->showInterstitial(interstitialAdUnitId, "", "");
}

void MediationAds::ShowRewardAD() {
  if (!isRewardReady()) return;
  // Set before the call, so that a reward event arriving during it would not be ignored.
  rewardShowOpen_ = true;
  sdk()->showRewarded(rewardAdUnitId, "", "");
}

// Leaves rewardShowOpen_ alone, so a reward that follows the close still counts: the close raises
// isADClosed and isRewardFailed, and the later reward raises isADClosed again together with
// isRewardSuccess.
void MediationAds::onRewardedHidden() {
  isADClosed = true;
  // Also when the manager already took the reward: then the close grants nothing.
  if (!isRewardSuccess) isRewardFailed = true;
  LoadRewardedAd();
}

void MediationAds::onRewardReceived() {
  if (!rewardShowOpen_) {
    // A repeated reward event, or one for a showing of an earlier scene.
    log("Rewarded ad: reward event with no showing waiting for it; ignored");
    return;
  }
  rewardShowOpen_ = false;
  // The manager drops its flags every tick and grants only when close and reward are set in the
  // same one. Raising both here lets a reward that arrives some ticks before or after the close
  // still be granted.
  isADClosed = true;
  isRewardSuccess = true;
}

}  // namespace bv
