/*
 * Chooses one ready ad adapter for each request and turns the adapters' raised flags into one
 * reward pass per tick. Readiness queries and show calls share the same two selection functions,
 * so both follow the same order. A show call only starts an ad; its outcome comes back later as
 * adapter flags, which tick merges, hands to ProcessThisGamesReward and then clears.
 */
#include "ads/ADManager.h"

#include "ads/AltNetworkAds.h"
#include "ads/MediationAds.h"
#include "ads/NewNetworkAds.h"
#include "core/Math.h"
#include "core/World.h"
#include "core/sdk/IAnalytics.h"
#include "core/sdk/ILog.h"

namespace bv {

int ADManager::interstitialOrder = 0;

namespace {

// Moves an adapter's raised flag into the manager's and clears it, so each
// adapter event is acted on in exactly one tick.
void collect(bool& adapterFlag, bool& managerFlag) {
  // A clear flag is skipped, not copied: otherwise a quiet adapter collected later would erase the
  // close another one had just reported.
  if (!adapterFlag) return;
  managerFlag = true;
  adapterFlag = false;
}

}  // namespace

// A result other than None also means that the matching reference is set, so the switch in
// ShowInterstitial dereferences it without a test.
ADManager::Adapter ADManager::firstInterstitialReady() const {
  if (altNetworkAds && altNetworkAds->isLoadedinterstitial) return Adapter::Alt;
  if (networkAds && networkAds->IsInterstitialReady()) return Adapter::Network;
  if (mediationAds && mediationAds->isInterstitialReady()) return Adapter::Mediation;
  return Adapter::None;
}

ADManager::Adapter ADManager::firstRewardReady() const {
  if (altNetworkAds && altNetworkAds->isLoadedReward) return Adapter::Alt;
  if (networkAds && networkAds->IsRewardVideoReady()) return Adapter::Network;
  if (mediationAds && mediationAds->isRewardReady()) return Adapter::Mediation;
  return Adapter::None;
}

void ADManager::sendAdEvent(bool rewarded, const char* network) {
  if (auto* analytics = world().services().analytics)
    analytics->adEvent(AnalyticsAdAction::Show,
                       rewarded ? AnalyticsAdType::RewardedVideo : AnalyticsAdType::Interstitial, network,
                       kPlacement);
}

void ADManager::setTimeScale(float scale) { world().time().setTimeScale(scale); }

void ADManager::log(const std::string& line) const {
  if (auto* l = world().services().log) l->line(line);
}

bool ADManager::IsRewardAdEnable() const { return firstRewardReady() != Adapter::None; }

bool ADManager::IsInterstitialReady() {
  if (!isADEnable) return false;
  interstitialOrder = satAdd(interstitialOrder, 1);
  return firstInterstitialReady() != Adapter::None;
}

void ADManager::ShowInterstitial() {
  if (!isADEnable) return;
  interstitialOrder = satAdd(interstitialOrder, 1);
  switch (firstInterstitialReady()) {
    case Adapter::Alt:
      altNetworkAds->ShowInterstitial();
      sendAdEvent(false, kAltNetworkName);
      break;
    case Adapter::Network:
      networkAds->ShowInterstitial();
      sendAdEvent(false, kNetworkName);
      break;
    case Adapter::Mediation:
      mediationAds->ShowInterstitial();
      sendAdEvent(false, kMediationName);
      break;
    case Adapter::None:
      break;
  }
}

void ADManager::RequestReward(int typeIndex) {
  // Stored first because the grant happens in tick, which reads the index then; a dropped request
  // overwrites it as well.
  rewardIndex = typeIndex;
  if (!isADEnable) {
    // Granted at the next tick, as if an ad had been watched.
    isAdClosed = true;
    // Both flags are needed: the game's ProcessThisGamesReward returns early without isAdClosed
    // and grants only with isRewardSuccess.
    isRewardSuccess = true;
    return;
  }
  switch (firstRewardReady()) {
    case Adapter::Alt:
      altNetworkAds->ShowRewardedVideo();
      sendAdEvent(true, kAltNetworkName);
      break;
    case Adapter::Network:
      networkAds->ShowRewardVideo();
      sendAdEvent(true, kNetworkName);
      // Only this adapter's path stops game time; tick sets the scale back to 1 once the close and
      // the reward are collected.
      setTimeScale(0.0f);
      break;
    case Adapter::Mediation:
      mediationAds->ShowRewardAD();
      sendAdEvent(true, kMediationName);
      break;
    case Adapter::None:
      break;  // dropped: callers ask IsRewardAdEnable first
  }
}

void ADManager::onStart() {
  if (networkAds) networkAds->HideBanner();
}

void ADManager::tick() {
  if (NewNetworkAds* a = networkAds.get()) {
    collect(a->isADClosed, isAdClosed);
    collect(a->isRewardSuccess, isRewardSuccess);
    collect(a->isRewardFailed, isRewardFailed);
  }
  if (MediationAds* a = mediationAds.get()) {
    collect(a->isADClosed, isAdClosed);
    collect(a->isRewardSuccess, isRewardSuccess);
    collect(a->isRewardFailed, isRewardFailed);
  }
  if (AltNetworkAds* a = altNetworkAds.get()) {
    collect(a->isAdClosed, isAdClosed);
    collect(a->isRewardSuccess, isRewardSuccess);
  }
  // Done before the virtual call, so an override has the last word on the time scale.
  if (isAdClosed && isRewardSuccess) setTimeScale(1.0f);
  ProcessThisGamesReward();
  // Cleared whether or not the override used them; left set, they would grant the same reward
  // again next tick.
  isAdClosed = false;
  isRewardSuccess = false;
  isRewardFailed = false;
}

}  // namespace bv
