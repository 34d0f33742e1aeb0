// The adapter of a third ad network that this game does not use: its
// operations are empty and nothing sets its loaded flags, so it never
// reports an ad ready. The manager reads isLoadedinterstitial and
// isLoadedReward as readiness and collects isAdClosed and isRewardSuccess.
#pragma once

#include "core/Component.h"

namespace bv {

class AltNetworkAds : public Comp<AltNetworkAds> {
 public:
  bool isAdClosed = false;            // an ad closed
  bool isRewardSuccess = false;       // the viewer earned a reward
  bool isRewardFailed = false;        // not collected by the manager
  bool isLoadedinterstitial = false;  // an interstitial is ready
  bool isLoadedReward = false;        // a rewarded ad is ready

  void LoadInterstitial() {}
  void ShowInterstitial() {}
  void LoadRewardedVideo() {}
  void ShowRewardedVideo() {}
};

}  // namespace bv
