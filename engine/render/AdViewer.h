// The full-screen advertisement as the front end sees it: whether one is
// up, its countdown and its close button. The simulated mediation SDK is
// reached through this (SimAdViewer), which keeps the SDK's headers out of
// the UI code.
#pragma once

namespace bv {

struct AdOnScreen {
  bool rewarded = false;        // a rewarded video (else an interstitial)
  float secondsRemaining = 0;   // until the ad's end
  bool closeButton = true;      // the viewer may close it (early: no reward)
  bool rewardEarned = false;    // watched to the end
};

class AdViewer {
 public:
  virtual ~AdViewer() = default;
  // True with `out` filled while an ad covers the screen.
  virtual bool showing(AdOnScreen& out) const = 0;
  // The close button: ends the ad now (before its end: no reward).
  virtual void closeNow() = 0;
  // A tap on the ad itself.
  virtual void clickAd() = 0;
};

}  // namespace bv
