// The adapter of the ad mediation service: the one that shows ads here.
//
// On start it initialises the service and keeps one interstitial and one
// rewarded ad loaded: a load at start, a new load after every close and
// display failure, and after a failed load a retry 2, 4, 8, 16, 32, 64, 64 ...
// seconds of game time later (one counter per kind). The service's callbacks
// arrive through the World's MainQueue and only raise the flags below, which
// the ad manager collects and clears in its frame tick.
//
// A rewarded showing earns at most one reward: the reward event counts only
// while a showing of this adapter is waiting for it, so a repeated reward
// event, or one from a showing made before the scene was reloaded, grants
// nothing. The close and the reward may come in either order.
//
// The SDK key comes from sdkKey (scene data) or, when that is empty, from
// the environment variable BRISVANE_AD_SDK_KEY. It is handed to the service
// only: never logged, shown or stored.
#pragma once

#include <functional>
#include <string>

#include "core/Component.h"
#include "core/sdk/IAdMediation.h"

namespace bv {

class MediationAds : public Comp<MediationAds> {
 public:
  static constexpr const char* kSdkKeyEnv = "BRISVANE_AD_SDK_KEY";
  static constexpr int kMaxRetryExponent = 6;  // the retry delay stops growing at 2^6 = 64 s

  bool isRewardSuccess = false;  // a reward was earned; collected by the manager
  bool isRewardFailed = false;   // a rewarded ad closed while isRewardSuccess was clear
  bool isADClosed = false;       // an ad closed, or a reward was earned
  std::string sdkKey;            // the mediation account's key; empty: read kSdkKeyEnv
  std::string interstitialAdUnitId = "YOUR_AD_UNIT_ID";  // placeholder; the real id is scene data

 private:
  int retryAttempt = 0;  // consecutive failed interstitial loads

 public:
  std::string rewardAdUnitId = "YOUR_AD_UNIT_ID";         // placeholder; the real id is scene data

 private:
  int rewardRetryAttempt = 0;  // consecutive failed rewarded loads

 public:
  std::string bannerAdUnitId = "YOUR_BANNER_AD_UNIT_ID";  // placeholder; the real id is scene data

  bool isInterstitialReady() const;
  void ShowInterstitial();
  bool isRewardReady() const;
  void ShowRewardAD();

  void InitializeInterstitialAds();
  void InitializeRewardedAds();
  // Creates the banner at the bottom centre; nothing in the game calls it.
  void InitializeBannerAds();

  // Seconds before the retry that follows failure number `attempt` (1, 2, ...).
  static float retryDelaySeconds(int attempt);
  // Read-only views for tests and tools.
  int interstitialRetryAttempt() const { return retryAttempt; }
  int rewardedRetryAttempt() const { return rewardRetryAttempt; }
  // A rewarded showing of this adapter is still waiting for its reward.
  bool rewardPending() const { return rewardShowOpen_; }

  void onStart() override;

 private:
  void LoadInterstitial();
  void LoadRewardedAd();

  IAdMediation* sdk() const;
  // Registers a handler that lives as long as this component.
  void on(AdEventKind kind, std::function<void(const AdEvent&)> fn);
  void onInterstitialLoadFailed();
  void onRewardedLoadFailed();
  void onRewardedHidden();
  void onRewardReceived();
  void log(const std::string& line) const;

  bool rewardShowOpen_ = false;  // showRewarded called; its reward has not come yet
};

}  // namespace bv
