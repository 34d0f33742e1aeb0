// The store review prompt: the schedule kept in the settings store and the
// two-step review request over the simulated review API.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/GameObject.h"
#include "core/World.h"
#include "services/StoreReview.h"
#include "support/GameFixture.h"

namespace bv {
namespace {

// Drives ShowInAppReview and checks the two stored counters that pick which call requests a
// review, and the routine that then requests and launches it. The component is added in the
// constructor, but its start runs with the first frame. Tests therefore seed the store between
// building the scene and the first frames(1).
struct ReviewScene {
  test::GameWorld g;
  StoreReview* review = nullptr;
  ReviewScene() { review = g.w().createObject("Review")->addComponent<StoreReview>(); }
  SimStoreReview& sim() { return g.sdk->simStoreReview(); }
};

TEST(StoreReview, FirstLaunchRequestsAtTheFourthThenTenTwentyThirtyLater) {
  ReviewScene s;
  s.g.frames(1);
  EXPECT_EQ(s.g.store.get(StoreReview::kRateDoneKey), 4);
  EXPECT_FALSE(s.g.store.has(StoreReview::kShowCountKey));

  // A request reloads the countdown with ten times the new show count: 4 calls, then 10, 20 and 30
  // more give 4, 14, 34 and 64, leaving 40.
  std::vector<int> requestedAt;
  for (int runEnd = 1; runEnd <= 64; ++runEnd) {
    const int flushes = s.g.store.flushCount();
    if (s.review->ShowInAppReview()) requestedAt.push_back(runEnd);
    EXPECT_EQ(s.g.store.flushCount(), flushes + 1) << "the countdown is saved at once";
    if (runEnd == 4) {
      EXPECT_EQ(s.g.store.get(StoreReview::kShowCountKey), 1);
      EXPECT_EQ(s.g.store.get(StoreReview::kRateDoneKey), 10);
    }
    // The routine needs this frame to reach the dialog; without it the request at call 64 would be
    // missing from the total of four.
    s.g.frames(1);
  }
  EXPECT_EQ(requestedAt, (std::vector<int>{4, 14, 34, 64}));
  EXPECT_EQ(s.g.store.get(StoreReview::kShowCountKey), 4);
  EXPECT_EQ(s.g.store.get(StoreReview::kRateDoneKey), 40);
  EXPECT_EQ(s.sim().dialogsShown(), 4);
}

TEST(StoreReview, TheScheduleGoesOnFromTheStoredCounters) {
  ReviewScene s;
  // A stored 2 falls to 1 on the first call and runs out on the second, where show count 3 becomes
  // 4 and the countdown 40.
  s.g.store.set(StoreReview::kRateDoneKey, 2);
  s.g.store.set(StoreReview::kShowCountKey, 3);
  s.g.frames(1);
  EXPECT_EQ(s.g.store.get(StoreReview::kRateDoneKey), 2) << "start writes the default only when missing";
  EXPECT_FALSE(s.review->ShowInAppReview());
  EXPECT_TRUE(s.review->ShowInAppReview());
  EXPECT_EQ(s.g.store.get(StoreReview::kShowCountKey), 4);
  EXPECT_EQ(s.g.store.get(StoreReview::kRateDoneKey), 40);
}

TEST(StoreReview, ARequestBeforeStartCountsFromTheDefault) {
  ReviewScene s;  // no frame yet: start has not run
  std::vector<bool> answers;
  for (int i = 0; i < 4; ++i) answers.push_back(s.review->ShowInAppReview());
  EXPECT_EQ(answers, (std::vector<bool>{false, false, false, true}));
}

TEST(StoreReview, TheRoutineRequestsThenLaunchesUnlessTheRequestFailed) {
  struct Case {
    ReviewErrorCode requestError;
    int dialogs;
  };
  for (const Case c : {Case{ReviewErrorCode::NoError, 1}, Case{ReviewErrorCode::StoreNotFound, 0},
                       Case{ReviewErrorCode::InternalError, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.requestError));
    ReviewScene s;
    s.sim().setRequestError(c.requestError);
    // A countdown of 1 makes the first call request at once, so each case sees exactly one
    // request.
    s.g.store.set(StoreReview::kRateDoneKey, 1);
    s.g.frames(1);
    ASSERT_TRUE(s.review->ShowInAppReview());
    EXPECT_TRUE(s.review->_reviewManager != nullptr);
    s.g.frames(5);
    EXPECT_EQ(s.sim().clientsCreated(), 1);
    EXPECT_EQ(s.sim().flowRequests(), 1);
    EXPECT_EQ(s.sim().dialogsShown(), c.dialogs);
    const auto& lines = s.g.sdk->simLog().lines();
    // Matching at position 0 counts only lines that begin with the prefix: one for the request and
    // one for the launch.
    const auto reviewLines = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.rfind("store review:", 0) == 0;
    });
    EXPECT_EQ(reviewLines, c.dialogs == 1 ? 2 : 1) << "a failed request is not followed by a launch";
    EXPECT_EQ(s.g.store.get(StoreReview::kRateDoneKey), 10) << "the counters advanced whatever the outcome";
    EXPECT_EQ(s.g.w().routineCount(), 0u) << "the routine ended";
  }
}

TEST(StoreReview, TheRoutineEndsWithItsObject) {
  ReviewScene s;
  s.g.store.set(StoreReview::kRateDoneKey, 1);
  s.g.frames(1);
  ASSERT_TRUE(s.review->ShowInAppReview());
  // No frame runs between the request and the destruction, so the five frames after it would
  // expose a routine that outlived its object.
  s.g.w().destroy(s.review->gameObject());
  s.g.frames(5);
  EXPECT_EQ(s.sim().dialogsShown(), 0);
  EXPECT_EQ(s.g.w().routineCount(), 0u);
}

}  // namespace
}  // namespace bv
