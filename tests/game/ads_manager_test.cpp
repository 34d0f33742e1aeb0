// The ad manager: adapter order, readiness, show operations, analytics ad
// events, ads switched off, dropped requests, the pending reward type and the
// dispatch of all six rewards to the game's operations.
#include <gtest/gtest.h>

#include "ads_support.h"
#include "core/World.h"
#include "core/audio/AudioSource.h"
#include "economy/Shop.h"
#include "economy/WinACarScene.h"
#include "stage/StageManager.h"
#include "stage_support.h"

namespace bv {
namespace {

using test::AdScene;
using test::Collected;

// Plays the ad manager frame by frame in a simulated scene and checks what reaches the game:
// stored levels, the time scale and the ad events sent. A request only shows an ad or leaves a
// grant for a later tick, so the tests step frames before they read a result. The RewardDispatch
// fixture switches ads off and wires the manager to real stage, car and level objects, which
// leaves just the choice of reward under test. Stage statics and the interstitial counter outlive
// a scene, so tests reset them or compare with a starting value.
nlohmann::json adEvent(const char* type, const char* network) {
  return {{"event", "ad"}, {"action", "show"}, {"adType", type}, {"network", network}, {"placement", "1"}};
}

TEST(ADManager, AdsOffGrantsTheRequestAtTheNextTickWithoutShowingAnything) {
  AdScene s;
  ASSERT_TRUE(s.rewardReady());
  // Both formats are loaded before ads go off, so nothing below can pass merely because no ad was
  // available.
  ASSERT_TRUE(s.interstitialReady());
  ADManager* m = s.manager();
  m->isADEnable = false;
  // Any value other than 1 will do: the check for 1 after the grant then proves that the manager
  // gave the time back.
  s.w().time().setTimeScale(0.5f);

  m->RequestReward(ADManagerForThisGame::UPGRADE2);
  // Tracks start at level 1, so 1 means nothing has been granted yet and 2 means one grant.
  EXPECT_EQ(s.track1(), 1) << "granted inside the request instead of the next tick";
  s.frames(1);
  EXPECT_EQ(s.track1(), 2);
  EXPECT_EQ(s.timeScale(), 1.0f);
  s.frames(3);
  EXPECT_EQ(s.track1(), 2) << "granted more than once";

  // Interstitials are off too, although one is loaded.
  EXPECT_FALSE(m->IsInterstitialReady());
  m->ShowInterstitial();
  s.frames(2);
  EXPECT_FALSE(s.sim().showing().has_value());
  EXPECT_TRUE(s.adEvents().empty());
  EXPECT_TRUE(s.mediation()->isRewardReady()) << "the rewarded ad was used although ads are off";
  // The reward offer still follows the adapters, not isADEnable.
  EXPECT_TRUE(m->IsRewardAdEnable());
}

TEST(ADManager, AdsOffWithNothingReadyOffersNothingYetARequestSucceeds) {
  AdScene s(test::kQuickAds, false, /*adapters=*/false);
  ADManager* m = s.manager();
  m->isADEnable = false;
  EXPECT_FALSE(m->IsRewardAdEnable());
  EXPECT_FALSE(m->CanGetRewardAD());
  // With ads off the grant does not depend on an adapter being ready, so this works although both
  // queries above said no. A caller that trusts only the queries would never offer it.
  m->RequestReward(ADManagerForThisGame::UPGRADE2);
  s.frames(1);
  EXPECT_EQ(s.track1(), 2);
}

TEST(ADManager, WithNoAdaptersEveryQueryIsFalseAndEveryRequestIsDropped) {
  AdScene s(test::kQuickAds, false, /*adapters=*/false);
  s.frames(60);
  ADManager* m = s.manager();
  EXPECT_FALSE(m->IsInterstitialReady());
  EXPECT_FALSE(m->IsRewardAdEnable());
  EXPECT_FALSE(m->CanGetRewardAD());
  m->ShowInterstitial();
  m->RequestReward(ADManagerForThisGame::UPGRADE2);
  EXPECT_EQ(m->rewardIndex, ADManagerForThisGame::UPGRADE2) << "the type is stored even when dropped";
  s.frames(30);
  EXPECT_EQ(s.track1(), 1);
  EXPECT_TRUE(s.adEvents().empty());
}

TEST(ADManager, ARequestWithNothingReadyIsDroppedSilently) {
  // No fill: the mediation adapter never has anything ready.
  AdScene s("fill=0,init=0.1,latency=0.1");
  s.frames(60);
  ADManager* m = s.manager();
  // Only lines written after the request are searched, so start-up output cannot fail the test.
  const size_t logLines = s.g.sdk->simLog().lines().size();
  m->RequestReward(ADManagerForThisGame::UPGRADE2);
  s.frames(120);
  EXPECT_EQ(s.track1(), 1);
  EXPECT_TRUE(s.adEvents().empty());
  for (size_t i = logLines; i < s.g.sdk->simLog().lines().size(); ++i)
    EXPECT_EQ(s.g.sdk->simLog().lines()[i].find("Reward"), std::string::npos) << s.g.sdk->simLog().lines()[i];
}

TEST(ADManager, MediationShowsAndEachShowingSendsOneAdEvent) {
  AdScene s;
  ASSERT_TRUE(s.interstitialReady());
  ADManager* m = s.manager();
  ASSERT_TRUE(m->IsInterstitialReady());
  m->ShowInterstitial();
  s.frames(1);
  ASSERT_TRUE(s.sim().showing().has_value());
  EXPECT_EQ(s.sim().showing()->format, AdFormat::Interstitial);
  // The interstitial must be gone before the rewarded request, since a request made while an ad is
  // up shows nothing more.
  ASSERT_TRUE(s.until([&] { return !s.sim().showing(); }));

  ASSERT_TRUE(s.rewardReady());
  m->RequestReward(ADManagerForThisGame::UPGRADE2);
  s.frames(1);
  ASSERT_TRUE(s.sim().showing().has_value());
  EXPECT_EQ(s.sim().showing()->format, AdFormat::Rewarded);
  ASSERT_TRUE(s.until([&] { return !s.sim().showing(); }));
  // The close and the reward are only flags until the manager's tick collects them, so the level
  // is read a little later.
  s.frames(2);

  const std::vector<nlohmann::json> expected = {adEvent("interstitial", "maxSDK"),
                                                adEvent("rewarded_video", "maxSDK")};
  EXPECT_EQ(s.adEvents(), expected) << "one event per showing, none for closes or rewards";
  EXPECT_EQ(s.track1(), 2);
}

TEST(ADManager, TheAltAdapterIsAskedFirstAndReportsAsAudienceNetwork) {
  struct Case {
    const char* name;
    bool rewarded;
  };
  for (const Case c : {Case{"interstitial", false}, Case{"rewarded", true}}) {
    SCOPED_TRACE(c.name);
    AdScene s;
    // Both mediation ads are loaded first. The alt adapter can then win only by being asked
    // earlier, not because it was the only one ready.
    ASSERT_TRUE(s.rewardReady());
    ASSERT_TRUE(s.interstitialReady());
    ADManager* m = s.manager();
    // Only the format under test is marked as loaded, which also shows that the two readiness
    // flags are looked at separately.
    s.alt()->isLoadedinterstitial = !c.rewarded;
    s.alt()->isLoadedReward = c.rewarded;
    if (c.rewarded) {
      EXPECT_TRUE(m->IsRewardAdEnable());
      m->RequestReward(ADManagerForThisGame::UPGRADE2);
    } else {
      EXPECT_TRUE(m->IsInterstitialReady());
      m->ShowInterstitial();
    }
    s.frames(2);
    EXPECT_FALSE(s.sim().showing().has_value()) << "the mediation adapter was used";
    // A showing would have used up the loaded ad, so readiness of both formats confirms that the
    // mediation adapter was left alone.
    EXPECT_TRUE(s.mediation()->isRewardReady());
    EXPECT_TRUE(s.mediation()->isInterstitialReady());
    const std::vector<nlohmann::json> expected = {
        adEvent(c.rewarded ? "rewarded_video" : "interstitial", "AudienceNetwork")};
    EXPECT_EQ(s.adEvents(), expected);
    EXPECT_EQ(s.track1(), 1) << "the alt adapter's show is empty: nothing earned";
  }
}

TEST(ADManager, CollectsTheAltAdapterClosedAndSuccessButNotItsFailure) {
  AdScene s(test::kQuickAds, /*probe=*/true);
  s.frames(1);
  AltNetworkAds* alt = s.alt();
  // The flags are raised by hand, without any showing, so this tests the collecting alone. All
  // three go up in the same frame to show which of them the manager takes.
  alt->isAdClosed = true;
  alt->isRewardSuccess = true;
  alt->isRewardFailed = true;
  s.w().time().setTimeScale(0.25f);
  s.frames(1);
  ASSERT_EQ(s.collected.size(), 1u);
  // The fields are closed, success, failed and the reward type. The failure reads false although
  // the alt adapter raised it, and the type is 0 because nothing was requested.
  EXPECT_EQ(s.collected[0], (Collected{true, true, false, 0}));
  EXPECT_FALSE(alt->isAdClosed);
  EXPECT_FALSE(alt->isRewardSuccess);
  EXPECT_TRUE(alt->isRewardFailed) << "the alt adapter's failure flag is not the manager's to clear";
  EXPECT_EQ(s.timeScale(), 1.0f);
  // Further ticks must add no entry: collecting lowers a flag, and a flag left up would be acted
  // on in each frame.
  s.frames(2);
  EXPECT_EQ(s.collected.size(), 1u) << "a collected flag was acted on twice";
}

TEST(ADManager, FlagsOfTwoAdaptersInOneFrameCombine) {
  AdScene s(test::kQuickAds, /*probe=*/true);
  s.frames(1);
  s.alt()->isAdClosed = true;
  s.mediation()->isRewardSuccess = true;
  s.mediation()->isRewardFailed = true;
  s.frames(1);
  ASSERT_EQ(s.collected.size(), 1u);
  // The close comes from the alt adapter, the success and failure from mediation. One tick merges
  // them into a single entry instead of making one per adapter.
  EXPECT_EQ(s.collected[0], (Collected{true, true, true, 0}));
  EXPECT_FALSE(s.mediation()->isRewardSuccess);
  EXPECT_FALSE(s.mediation()->isRewardFailed);
}

TEST(ADManager, TwoRequestsBeforeTheCloseGrantTheSecondType) {
  AdScene s;
  ASSERT_TRUE(s.rewardReady());
  ADManager* m = s.manager();
  m->RequestReward(ADManagerForThisGame::UPGRADE1);
  // The second call still overwrites the stored type. The one reward that arrives is therefore
  // paid to track 2 ("LevelUp2" goes from 1 to 2), and track 0 stays at 1.
  m->RequestReward(ADManagerForThisGame::UPGRADE3);  // the ad is up: nothing more is shown
  ASSERT_TRUE(s.until([&] { return s.g.store.get("LevelUp2") == 2; }));
  // Two more seconds at 60 frames each would bring out a late second grant.
  s.frames(120);
  EXPECT_EQ(s.g.store.get("LevelUp0"), 1);
  EXPECT_EQ(s.g.store.get("LevelUp2"), 2);
  EXPECT_EQ(s.adEvents().size(), 1u);
}

TEST(ADManager, AnInterstitialCloseGivesTimeBackAndGrantsNoPendingReward) {
  AdScene s;
  ASSERT_TRUE(s.interstitialReady());
  ADManager* m = s.manager();
  // Without a success flag this stored type must have no effect: a close alone restores the time
  // scale but pays nothing.
  m->rewardIndex = ADManagerForThisGame::UPGRADE2;  // left over from an earlier request
  m->ShowInterstitial();
  s.frames(1);
  // Set after the ad is up, so the 1 found at the end can only come from the close.
  s.w().time().setTimeScale(0.25f);  // the end-line slow motion, say
  ASSERT_TRUE(s.until([&] { return !s.sim().showing(); }));
  s.frames(1);
  EXPECT_EQ(s.timeScale(), 1.0f);
  EXPECT_EQ(s.track1(), 1);
}

TEST(ADManager, ReadinessAndShowCallsCountInterstitialOrderOnlyWithAdsOn) {
  AdScene s(test::kQuickAds, false, /*adapters=*/false);
  ADManager* m = s.manager();
  // The counter is static and may already have been raised by other tests, so only the difference
  // is checked. The two calls add 2 even without adapters, and nothing once ads are off.
  const int before = ADManager::interstitialOrder;
  m->IsInterstitialReady();
  m->ShowInterstitial();
  EXPECT_EQ(ADManager::interstitialOrder, before + 2);
  m->isADEnable = false;
  m->IsInterstitialReady();
  m->ShowInterstitial();
  EXPECT_EQ(ADManager::interstitialOrder, before + 2);
}

TEST(ADManager, TheStageManagerShowsAtMostOneInterstitialPerThirtySecondsThroughIt) {
  // The time of the last interstitial is kept in statics. Without this reset an earlier test could
  // make the first call here fall inside the 30 s limit.
  test::resetStageStatics();
  AdScene s;
  GameObject* o = s.w().createObject("Stage");
  o->addComponent<AudioSource>();
  auto* stage = o->addComponent<StageManager>();
  stage->adManager = s.manager();
  ASSERT_TRUE(s.interstitialReady());
  // Read before the showing, so that the wait below is measured from the moment the limit starts.
  const double first = s.w().time().realtimeSinceStartup();
  stage->ShowInterstitial();  // the first result screen always qualifies
  s.frames(1);
  ASSERT_TRUE(s.sim().showing().has_value());
  ASSERT_TRUE(s.until([&] { return !s.sim().showing(); }));
  // This matters for the next check: with an ad ready, a refusal can only be due to the time
  // limit.
  ASSERT_TRUE(s.interstitialReady()) << "a replacement is loaded after the close";
  stage->ShowInterstitial();
  s.frames(1);
  EXPECT_FALSE(s.sim().showing().has_value()) << "within 30 s of the last one";
  // The extra 0.1 s keeps the check off the exact 30 s boundary. The frame cap of 60 * 40 ends the
  // wait if the clock does not advance.
  ASSERT_TRUE(s.until([&] { return s.w().time().realtimeSinceStartup() > first + 30.1; }, 60 * 40));
  stage->ShowInterstitial();
  s.frames(1);
  EXPECT_TRUE(s.sim().showing().has_value());
  // Two showings give two events, so the refused call in between sent none.
  EXPECT_EQ(s.adEvents().size(), 2u);
  test::resetStageStatics();
}

// ---- the game's reward dispatch, against the real game operations ----------

class RewardDispatch : public ::testing::Test {
 protected:
  // Builds the smallest scene in which all six rewards can act. The manager finds its targets
  // through the references set at the end, so those objects are created before it.
  void SetUp() override {
    test::resetStageStatics();
    World& w = g.w();
    g.store.set("Gold", 500);
    GameObject* shopObj = w.createObject("Shop");
    shop = shopObj->addComponent<Shop>();

    GameObject* stageObj = w.createObject("Stage");
    stageObj->addComponent<AudioSource>();
    stage = stageObj->addComponent<StageManager>();

    // A present box with two plain templates; every draw wins the second.
    GameObject* winObj = w.createObject("WinACar");
    winObj->addComponent<AudioSource>();
    win = winObj->addComponent<WinACarScene>();
    GameObject* cars = w.createObject("Cars");
    cars->setActive(false);
    w.createObject("CarA", &cars->transform());
    // CarB is the second child, index 1, which is why a win shows up in the store as "Car1".
    GameObject* b = w.createObject("CarB", &cars->transform());
    win->carsRoot = cars;
    // All three star lists hold the same single car, so the result does not depend on the random
    // draw.
    win->star1Cars = win->star2Cars = win->star3Cars = {b};
    adButton = w.createObject("WinACarADButton");
    win->winACarADButton = adButton;

    GameObject* upObj = w.createObject("LevelUp");
    levelUp = upObj->addComponent<LevelUpManager>();
    levelUp->levelUpMax = {10, 10, 10};
    levelUp->levelUpBasePrices = {100, 100, 100};
    levelUp->levelUpAddPrices = {50, 50, 50};

    GameObject* adsObj = w.createObject("Ads");
    ads = adsObj->addComponent<ADManagerForThisGame>();
    ads->stageManager = stage;
    ads->winScene = win;
    ads->levelUpManager = levelUp;
    ads->isADEnable = false;  // granted without an ad: the dispatch alone
    g.frames(2);
  }
  void TearDown() override { test::resetStageStatics(); }

  // The world in here owns the objects made in SetUp. The pointers below are only borrowed from it
  // and must not be deleted.
  test::GameWorld g;
  Shop* shop = nullptr;
  StageManager* stage = nullptr;
  WinACarScene* win = nullptr;
  GameObject* adButton = nullptr;
  LevelUpManager* levelUp = nullptr;
  ADManagerForThisGame* ads = nullptr;
};

TEST_F(RewardDispatch, EachRewardTypeGrantsItsOperationOnce) {
  struct Outcome {
    // Holds everything a reward could touch, so each case also checks that the other five
    // operations did not run.
    int saveMeCount, gold, levels[3];
    bool carWon, adButtonShown;
  };
  struct Case {
    int type;
    Outcome expected;
  };
  // A free coin turns 500 gold into 560, and a present wins the car and hides its ad button. The
  // types 6 and -1 match no reward: they change nothing but still give the time back.
  const Case cases[] = {
      {ADManagerForThisGame::SAVEME, {1, 500, {1, 1, 1}, false, true}},
      {ADManagerForThisGame::FREECOIN, {0, 560, {1, 1, 1}, false, true}},
      {ADManagerForThisGame::PRESENT, {0, 500, {1, 1, 1}, true, false}},
      {ADManagerForThisGame::UPGRADE1, {0, 500, {2, 1, 1}, false, true}},
      {ADManagerForThisGame::UPGRADE2, {0, 500, {1, 2, 1}, false, true}},
      {ADManagerForThisGame::UPGRADE3, {0, 500, {1, 1, 2}, false, true}},
      {6, {0, 500, {1, 1, 1}, false, true}},
      {-1, {0, 500, {1, 1, 1}, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("reward type " + std::to_string(c.type));
    // Back to the state before any reward.
    stage->saveMeCount = 0;
    // All cases share one scene and store, so what an earlier case granted has to be undone here
    // or it would be counted again.
    g.store.set("Gold", 500);
    for (int i = 0; i < 3; ++i) g.store.set(LevelUpManager::levelKey(i), 1);
    g.store.set("Car1", 0);
    // Runs after "Car1" is cleared, so the scene starts over with no car won. The cases that
    // follow the present expect no car on display.
    win->Init();
    adButton->setActive(true);
    g.frames(1);

    g.w().time().setTimeScale(0.5f);
    ads->RequestReward(c.type);
    // The grant arrives at the first tick, and the other two frames would reveal a repeat.
    g.frames(3);
    const Outcome& e = c.expected;
    EXPECT_EQ(stage->saveMeCount, e.saveMeCount);
    EXPECT_EQ(g.store.get("Gold"), e.gold);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g.store.get(LevelUpManager::levelKey(i)), e.levels[i]) << "track " << i;
    EXPECT_EQ(win->displayCar() != nullptr, e.carWon);
    EXPECT_EQ(g.store.get("Car1"), e.carWon ? 1 : 0);
    EXPECT_EQ(adButton->activeSelf(), e.adButtonShown);
    EXPECT_EQ(g.w().time().timeScale(), 1.0f) << "every closed ad gives the time back";
  }
}

TEST_F(RewardDispatch, AMissingTargetIsLoggedInsteadOfCrashing) {
  // Free coins are paid through the stage manager, so without it the gold must stay at 500 and the
  // log must name the empty reference.
  ads->stageManager.reset();
  ads->RequestReward(ADManagerForThisGame::FREECOIN);
  g.frames(1);
  EXPECT_EQ(g.store.get("Gold"), 500);
  EXPECT_TRUE(g.sdk->simLog().contains("no stageManager"));
}

}  // namespace
}  // namespace bv
