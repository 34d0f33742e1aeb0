// How the simulated ad mediation service behaves: fill, timing, failures and
// the viewer. Parsed from a compact text such as
//   fill=0.8,latency=1.5,loadfail=0.1,displayfail=0,watch=1,order=reward-close,dupreward=0,late=0
// Keys left out keep their defaults; every key may appear once.
#pragma once

#include <cstdint>
#include <string>

namespace bv {

// The order of a watched rewarded ad's reward and hidden events.
enum class RewardOrder : uint8_t {
  RewardThenClose,  // reward when the video ends, hidden when the viewer closes later
  CloseThenReward,  // hidden first, the reward in the next frame
  SameTick,         // reward then hidden, both in the frame the viewer closes
};

struct AdSimSettings {
  double fill = 1.0;              // fill=      chance that a load finds an ad, 0..1
  double latencySeconds = 1.0;    // latency=   time a load takes, s
  double initSeconds = 0.5;       // init=      time initialisation takes, s
  double loadFail = 0.0;          // loadfail=  chance that a load fails with a network error, 0..1
  std::string loadScript;         // loadscript= first outcomes of each unit's loads, one letter
                                  //            per load: F failed, N no fill, S success; then the chances
  double displayFail = 0.0;       // displayfail= chance that showing a loaded ad fails, 0..1
  double watch = 1.0;             // watch=     chance that the viewer watches to the end, 0..1;
                                  //            one who does not closes at half the duration
  RewardOrder order = RewardOrder::RewardThenClose;  // order= reward-close | close-reward | same-tick
  bool duplicateReward = false;   // dupreward= 1: the reward event comes again one frame later
  double lateSeconds = 0.0;       // late=      the reward event is held back: late=0.5 (s) or late=3f
  int lateFrames = 0;             //            (frames)
  double durationSeconds = 5.0;   // duration=  length of an ad, s
  double closeDelaySeconds = 1.0; // closedelay= from the end of the ad to the viewer's close, s
  double bannerRefreshSeconds = 30.0;  // bannerrefresh= banner reload interval, s; 0 = never
  std::string rewardLabel = "coins";   // label=
  int rewardAmount = 1;                // amount=

  // Reads `text` into `out`. On an error `out` is left as it was and `error`
  // gets one line naming the problem.
  static bool parse(const std::string& text, AdSimSettings& out, std::string& error);
  // The settings in the same form; parse(toString()) gives them back.
  std::string toString() const;
};

const char* toString(RewardOrder order);

}  // namespace bv
