/*
 * Adapts the ad SDK to the viewer interface: the SDK's optional state is copied into `out`, which
 * stays untouched when no ad is showing.
 */
#include "engine/render/SimAdViewer.h"

#include "engine/sdk/SimAdMediation.h"

namespace bv {

bool SimAdViewer::showing(AdOnScreen& out) const {
  const std::optional<AdShowing> a = ads_.showing();
  if (!a) return false;
  out.rewarded = a->format == AdFormat::Rewarded;
  out.secondsRemaining = a->secondsRemaining;
  out.closeButton = a->closeButton;
  out.rewardEarned = a->rewardEarned;
  return true;
}

void SimAdViewer::closeNow() { ads_.closeNow(); }

void SimAdViewer::clickAd() { ads_.clickShowing(); }

}  // namespace bv
