// The one place the game asks for advertisements.
//
// The manager knows up to three adapters and always asks them in the order
// altNetworkAds, networkAds, mediationAds (an empty reference is skipped);
// the first one that is ready shows the ad, and every shown ad is reported
// to analytics. Adapters never call back into the game: their SDK callbacks
// only raise the adapters' flags. Once per frame the manager's tick collects
// and clears those flags, sets the time scale back to 1 after a closed ad
// and lets ProcessThisGamesReward (the subclass) grant the reward of
// rewardIndex. So every reward and time-scale change happens inside this
// tick, never inside an SDK callback.
#pragma once

#include <string>

#include "core/Component.h"
#include "core/Ref.h"

namespace bv {

class AltNetworkAds;
class MediationAds;
class NewNetworkAds;

class ADManager : public Comp<ADManager> {
 public:
  // Network names and placement of the analytics ad events.
  static constexpr const char* kAltNetworkName = "AudienceNetwork";
  static constexpr const char* kNetworkName = "admob";
  static constexpr const char* kMediationName = "maxSDK";
  static constexpr const char* kPlacement = "1";

  int rewardIndex = 0;               // RewardType of the latest RequestReward
  Ref<NewNetworkAds> networkAds;     // second network; may be empty
  Ref<MediationAds> mediationAds;    // the adapter that actually shows ads; may be empty
  Ref<AltNetworkAds> altNetworkAds;  // third network, asked first; may be empty

 protected:
  // Live for one frame tick: set while collecting (or by RequestReward with
  // ads off), cleared at the end of the same tick.
  bool isAdClosed = false;       // an ad closed since the last tick
  bool isRewardSuccess = false;  // a rewarded ad earned its reward since the last tick
  bool isRewardFailed = false;   // an adapter saw a rewarded ad close without its reward

 public:
  bool isADEnable = true;  // ads on for this scene; off grants rewards at once
  int interstitialFrequancy = 2;  // kept for a frequency rule; nothing reads it
  static int interstitialOrder;   // readiness and show calls so far (ads on); nothing reads it

  // Shows a rewarded ad for reward type `typeIndex`, or with ads off grants
  // it at the next tick. Dropped silently when no adapter is ready.
  void RequestReward(int typeIndex);
  // A rewarded ad could be shown now (ignores isADEnable).
  bool IsRewardAdEnable() const;
  bool CanGetRewardAD() const { return IsRewardAdEnable(); }
  bool IsInterstitialReady();
  void ShowInterstitial();
  // Grants the reward of rewardIndex; called by the tick after collecting.
  virtual void ProcessThisGamesReward() {}

  void onStart() override;
  void tick() override;
  void visitRefs(RefVisitor& v) override {
    v(networkAds);
    v(mediationAds);
    v(altNetworkAds);
  }

 protected:
  void setTimeScale(float scale);
  void log(const std::string& line) const;

 private:
  enum class Adapter { None, Alt, Network, Mediation };
  Adapter firstInterstitialReady() const;
  Adapter firstRewardReady() const;
  // One analytics ad event: show, interstitial or rewarded video, network, placement "1".
  void sendAdEvent(bool rewarded, const char* network);
};

}  // namespace bv
