// The store review prompt, asked for at growing intervals.
//
// "GoogleRateDone" counts the qualifying run ends (game ends without a new
// best score; the stage manager calls ShowInAppReview) left until the next
// request: 4 on a first launch, then 10, 20, 30 ... ("GoogleRateShowCount"
// x 10). The counters live in the settings store, so the schedule goes on
// across launches. A request is the two-step routine InAppReview: ask the
// store for a review flow, and launch it when that worked.
#pragma once

#include <memory>

#include "core/Component.h"
#include "core/Routine.h"

namespace bv {

class IReviewClient;
class ISettingsStore;

class StoreReview : public Comp<StoreReview> {
 public:
  static constexpr const char* kRateDoneKey = "GoogleRateDone";
  static constexpr const char* kShowCountKey = "GoogleRateShowCount";
  static constexpr int kFirstCountdown = 4;    // qualifying run ends before the first request
  static constexpr int kCountdownPerShow = 10;  // the n-th request is followed by n x 10 more

  // The review client of the latest request, created anew by each one.
  std::shared_ptr<IReviewClient> _reviewManager;

  // One qualifying run end: counts down and, at 0, starts InAppReview and
  // answers true.
  bool ShowInAppReview();
  // Request the review flow; launch it unless the request failed.
  Routine InAppReview();

  void onStart() override;

 private:
  ISettingsStore* store() const;
};

}  // namespace bv
