// The adapter of a second ad network that this game does not use: every
// operation is empty and nothing is ever ready, so the manager always moves
// on to the next adapter. Its flags keep the manager's contract; nothing
// sets them.
#pragma once

#include "core/Component.h"

namespace bv {

class NewNetworkAds : public Comp<NewNetworkAds> {
 public:
  bool isRewardSuccess = false;  // the viewer earned a reward
  bool isRewardFailed = false;   // a rewarded ad closed without its reward
  bool isADClosed = false;       // an ad closed

  void ShowBanner() {}
  void HideBanner() {}
  void ShowInterstitial() {}
  void ShowRewardVideo() {}
  bool IsInterstitialReady() const { return false; }
  bool IsRewardVideoReady() const { return false; }
};

}  // namespace bv
