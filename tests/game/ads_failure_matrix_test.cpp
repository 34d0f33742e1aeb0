// What real ad SDKs do to a rewarded ad, against the game's ad manager and
// the mediation adapter over the simulated SDK: no fill, failing loads, a
// display failure, a close without a reward, the reward after the close, a
// repeated reward, a late reward, and rewards that arrive after the scene
// was reloaded. In every case the reward is granted once or not at all, and
// after a close the time scale is 1.
#include <gtest/gtest.h>

#include "ads_support.h"
#include "core/World.h"

namespace bv {
namespace {

using test::AdScene;

enum class Reload { Never, AfterTheClose, WhileShowing };

struct Case {
  const char* name;
  const char* settings;  // appended to the quick-ads settings
  Reload reload;
  int grants;       // rewards granted in the end
  bool closes;      // a close reached the game: the time scale must be 1
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FailureMatrix : public ::testing::TestWithParam<Case> {};

TEST_P(FailureMatrix, TheRewardIsGrantedOnceOrNotAtAll) {
  const Case& c = GetParam();
  AdScene s(test::joinSettings(test::kQuickAds, c.settings));
  s.frames(60);  // loads have had their chance
  constexpr float kOther = 0.5f;
  s.w().time().setTimeScale(kOther);

  s.manager()->RequestReward(ADManagerForThisGame::UPGRADE2);
  s.frames(2);
  if (c.reload == Reload::WhileShowing) {
    ASSERT_TRUE(s.sim().showing().has_value());
    s.w().reloadScene();
  }
  if (c.reload == Reload::AfterTheClose) {
    ASSERT_TRUE(s.until([&] { return !s.sim().showing(); }));
    s.frames(30);
    EXPECT_TRUE(s.grants.empty()) << "the late reward came before the reload: the case tests nothing";
    s.w().reloadScene();
  }
  s.frames(60 * 8);

  EXPECT_EQ(s.grants.size(), static_cast<size_t>(c.grants)) << "rewards of any type, in either scene";
  EXPECT_EQ(s.track1() - 1, c.grants);
  EXPECT_EQ(s.timeScale(), c.closes ? 1.0f : kOther);
  EXPECT_FALSE(s.sim().showing().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    RewardedAds, FailureMatrix,
    ::testing::Values(
        Case{"NoFill", "fill=0", Reload::Never, 0, false},
        Case{"EveryLoadFails", "loadfail=1", Reload::Never, 0, false},
        Case{"DisplayFailure", "displayfail=1", Reload::Never, 0, false},
        Case{"ClosedWithoutReward", "watch=0", Reload::Never, 0, true},
        Case{"RewardThenClose", "order=reward-close", Reload::Never, 1, true},
        Case{"CloseThenReward", "order=close-reward", Reload::Never, 1, true},
        Case{"RewardAndCloseInOneFrame", "order=same-tick", Reload::Never, 1, true},
        Case{"DuplicateReward", "dupreward=1", Reload::Never, 1, true},
        Case{"DuplicateRewardAfterTheClose", "order=close-reward,dupreward=1", Reload::Never, 1, true},
        Case{"RewardSecondsAfterTheClose", "late=3", Reload::Never, 1, true},
        Case{"RewardFramesLate", "late=5f,order=same-tick", Reload::Never, 1, true},
        Case{"RewardAfterTheSceneReloaded", "late=3", Reload::AfterTheClose, 0, true},
        Case{"ReloadWhileTheAdShows", "", Reload::WhileShowing, 0, true},
        Case{"ReloadWhileShowingCloseFirst", "order=close-reward", Reload::WhileShowing, 0, true}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(FailureMatrix, RepeatedLoadFailuresRecoverAndThenGrantOnce) {
  AdScene s(std::string(test::kQuickAds) + ",loadfail=1");
  s.frames(60 * 10);
  ASSERT_FALSE(s.manager()->IsRewardAdEnable());
  EXPECT_GE(s.mediation()->rewardedRetryAttempt(), 3);
  AdSimSettings ok = s.sim().settings();
  ok.loadFail = 0.0;
  s.sim().setSettings(ok);
  // The next retry is at most 64 s away.
  ASSERT_TRUE(s.until([&] { return s.manager()->IsRewardAdEnable(); }, 60 * 70));
  EXPECT_EQ(s.mediation()->rewardedRetryAttempt(), 0);
  s.manager()->RequestReward(ADManagerForThisGame::UPGRADE2);
  s.frames(60 * 5);
  EXPECT_EQ(s.track1(), 2);
}

TEST(FailureMatrix, AfterADisplayFailureAReplacementLoadsAndTheNextRequestWorks) {
  AdScene s(std::string(test::kQuickAds) + ",displayfail=1");
  ASSERT_TRUE(s.rewardReady());
  s.manager()->RequestReward(ADManagerForThisGame::UPGRADE2);
  s.frames(5);
  EXPECT_FALSE(s.mediation()->rewardPending());
  AdSimSettings ok = s.sim().settings();
  ok.displayFail = 0.0;
  s.sim().setSettings(ok);
  ASSERT_TRUE(s.rewardReady());
  s.manager()->RequestReward(ADManagerForThisGame::UPGRADE2);
  s.frames(60 * 5);
  EXPECT_EQ(s.track1(), 2);
}

TEST(FailureMatrix, CloseAndRewardReachTheManagerAsTheirOrderSays) {
  using test::Collected;
  struct Order {
    const char* settings;
    std::vector<Collected> ticks;  // the manager's ticks that collected something
  };
  const Order orders[] = {
      {"order=reward-close", {{true, true, false, 4}, {true, false, true, 4}}},
      {"order=close-reward", {{true, false, true, 4}, {true, true, false, 4}}},
      {"order=same-tick", {{true, true, false, 4}}},
  };
  for (const Order& o : orders) {
    SCOPED_TRACE(o.settings);
    AdScene s(test::joinSettings(test::kQuickAds, o.settings), /*probe=*/true);
    ASSERT_TRUE(s.rewardReady());
    s.manager()->RequestReward(4);
    s.frames(60 * 4);
    EXPECT_EQ(s.collected, o.ticks);
  }
}

}  // namespace
}  // namespace bv
