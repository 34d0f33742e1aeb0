// The stage manager's run: ratio and end line, run set-up, level end with
// slow motion, distance score, pause and the 3-2-1 count-down, game end,
// interstitial gating, the near-pass pop-up and the ad callbacks' log lines.
#include <gtest/gtest.h>

#include <algorithm>

#include "ads/ADManager.h"
#include "ads/AltNetworkAds.h"
#include "core/render/Animator.h"
#include "economy/LevelUpManager.h"
#include "economy/Shop.h"
#include "services/StoreReview.h"
#include "stage/NPCCar.h"
#include "support/GameFixture.h"
#include "stage_support.h"
#include "ui/UIManager.h"

namespace bv {
namespace {

using test::MiniStage;

class StageManagerTest : public ::testing::Test {
 protected:
  // Builds the mini stage at `level`, with a wallet and the review prompt.
  MiniStage& make(int level = 1, MiniStage::Options o = {}) {
    // Level and gold are stored before the shop and the stage exist, so whatever they read on
    // creation or start is already there.
    g.store.set("Level", level);
    g.store.set("Gold", 1000);
    GameObject* shopObj = g.w().createObject("Shop");
    shop = shopObj->addComponent<Shop>();
    st = std::make_unique<MiniStage>(g.w(), g.store, o);
    GameObject* rv = g.w().createObject("Review");
    review = rv->addComponent<StoreReview>();
    // The link is set by hand before show(), so the manager has its review prompt when its start
    // runs.
    st->sm->googleReview = review;
    return *st;
  }
  void start() {
    st->show();
    g.frames(1);
  }
  void run() {
    // Pausing needs the in-game panel, and clearing needs Run with enough wheels down. Missing
    // either step would make later checks fail for the wrong reason.
    st->ui->SelectUI(st->ui->inGameUI);
    st->sm->BeginGame();
    st->car->currentState = vehicleController::Run;  // the stand-in has no state driver
    st->car->tiresOnGround = 4;
  }
  float timeScale() { return g.w().time().timeScale(); }
  // Compares whole log entries, so a longer line that merely contains the text does not count.
  bool logged(const std::string& line) {
    const auto& l = g.sdk->simLog().lines();
    return std::find(l.begin(), l.end(), line) != l.end();
  }

  // Declared before the stage because members are destroyed in reverse order: the stage built on
  // this world goes first. The two raw pointers below own nothing.
  test::GameWorld g;
  std::unique_ptr<MiniStage> st;
  Shop* shop = nullptr;
  StoreReview* review = nullptr;
};

// At creation the ratio is level / 50, capped at 1. In play it is the mean of that and upgrade /
// 10: level 1 with upgrade 5 gives 0.02, then (0.02 + 0.5) / 2 = 0.26. The end line then lies at
// 1000 + 0.26 * 2000 - 5000 = -3480.
TEST_F(StageManagerTest, TheRatioMixesLevelAndUpgradeAndMovesTheEndLine) {
  struct Case {
    int level, upgrade0;
    float atCreation, inPlay;
  };
  // maxLevel 50; the upgrade track 0 has 10 levels.
  const Case cases[] = {{25, 0, 0.5f, 0.25f}, {50, 0, 1, 0.5f}, {80, 0, 1, 0.5f},
                        {80, 10, 1, 1}, {1, 5, 0.02f, 0.26f}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    test::GameWorld gw;
    gw.store.set("Level", c.level);
    gw.store.set(LevelUpManager::levelKey(0), c.upgrade0);
    MiniStage s(gw.w(), gw.store, {});
    s.show();
    EXPECT_FLOAT_EQ(StageManager::LevelRatio, c.atCreation);
    EXPECT_EQ(StageManager::stageManager.get(), s.sm);
    // The ratio is checked before these frames and again after them, because the upgrade share is
    // mixed in only once the stage runs.
    gw.frames(2);
    EXPECT_NEAR(StageManager::LevelRatio, c.inPlay, 1e-6);
    EXPECT_NEAR(s.sm->levelEnd, lerp(1000, 3000, c.inPlay) - 5000, 1e-2);
    // The set-up put it on the ground (y 0); the frame tick keeps its height.
    EXPECT_EQ(s.endLine->transform().position(), (Vec3{0, 0, s.sm->levelEnd}));
  }
}

TEST_F(StageManagerTest, RunSetUpRaisesTheCarOnceAndASwappedCarGetsItToo) {
  g.store.set(LevelUpManager::levelKey(1), 10);  // weight ratio 1
  g.store.set(LevelUpManager::levelKey(2), 5);   // energy ratio 0.5
  MiniStage& s = make(25);
  s.car->level = 0.2f;
  start();
  // The set-up adds 0.75 to the car's own level, 0.2 to 0.95, while maximum energy is worked out
  // from a fixed base of 100, plus 0.5 * 20.
  EXPECT_NEAR(s.car->level, 0.2f + (0.5f + 0.5f) * 0.75f, 1e-5);
  EXPECT_NEAR(s.car->maxEnergy, 100 + 0.5f * 20, 1e-4);
  EXPECT_EQ(test::textOf(s.ui->currentLevel), "25");
  EXPECT_EQ(test::textOf(s.ui->nextLevel), "26");
  EXPECT_EQ(test::textOf(s.ui->saveMeCoinText), "100");

  // The garage swaps the car after the set-up: the new one gets the same.
  vehicleController* second = test::standInCar(g.w(), -5000, 0, 0);
  second->level = 0.1f;
  // Starting from 0 shows that the set-up overwrites energy with 110 instead of adding to it.
  second->maxEnergy = 0;
  s.sm->ChangeCar(second);
  // The repeated call must change nothing; a second raise would take the level from 0.85 to 1.6.
  s.sm->ChangeCar(second);
  EXPECT_NEAR(second->level, 0.1f + 0.75f, 1e-5) << "once";
  EXPECT_NEAR(second->maxEnergy, 110, 1e-4);
  EXPECT_EQ(second->forwardDist, 100);
  // With the old car gone, building more road must not depend on it any more.
  g.w().destroy(s.car->gameObject());
  g.frames(1);

  // Everything built from now on knows the new car.
  for (int f = 0; f < 4; ++f) {
    // The look-ahead is 100, so a car 99 short of the road's end makes the next frame lay another
    // stretch. Four frames give segments as well as crossings.
    test::moveTo(second, s.sm->currentCourseZ - 99);
    g.frames(1);
  }
  EXPECT_EQ(s.npc->playerCar.get(), second);
  for (GameObject* o : s.children("TrafficCar")) EXPECT_EQ(o->getComponent<CourseObject>()->player.get(), second->gameObject());
}

TEST_F(StageManagerTest, CrossingOnTheWheelsInRunClearsInThatFrame) {
  MiniStage& s = make(1);
  start();
  run();
  g.frames(1);
  const float end = s.sm->levelEnd;
  // Half a unit past the line with four wheels down: the clear and the stored level 2 must come in
  // one frame, with no slow motion between.
  test::moveTo(s.car, end + 0.5f);
  g.frames(1);
  EXPECT_TRUE(s.car->isFinish);
  EXPECT_EQ(g.store.get("Level"), 2);
  EXPECT_FLOAT_EQ(timeScale(), 1);
  EXPECT_TRUE(s.sm->isLevelEnd);
  EXPECT_TRUE(s.ui->stageClear->activeSelf());
  EXPECT_TRUE(s.ui->nextStageButton->activeSelf());
  EXPECT_EQ(s.ui->selectedUI.get(), s.ui->resultUI.get());
  const auto& lines = g.sdk->simAnalytics().lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("LevelClear") != std::string::npos && l.find('2') != std::string::npos;
  }));
  // The distance score stops at the clear.
  const int d = s.sm->distanceScore;
  // At six points a unit these 50 units would be worth 300, so an unchanged score proves that
  // counting has stopped.
  test::moveTo(s.car, end + 50);
  g.frames(1);
  EXPECT_EQ(s.sm->distanceScore, d);
}

TEST_F(StageManagerTest, AnAirborneCrossingSlowsTimeUntilItLandsOr13RealSecondsPass) {
  MiniStage& s = make(1);
  start();
  run();
  g.frames(1);
  // With no wheel down the crossing cannot clear yet, so the manager slows time to a quarter and
  // waits for a landing.
  s.car->tiresOnGround = 0;
  test::moveTo(s.car, s.sm->levelEnd + 1);
  g.frames(1);
  EXPECT_FLOAT_EQ(timeScale(), 0.25f);
  EXPECT_FALSE(s.car->isFinish);
  g.seconds(1.2f);
  EXPECT_FLOAT_EQ(timeScale(), 0.25f);
  // The total is now 1.4 real seconds, past the 1.3 limit. Measured in slowed game time the wait
  // would last 5.2 real seconds and this check would fail.
  g.seconds(0.2f);
  EXPECT_FLOAT_EQ(timeScale(), 1) << "1.3 s of real time passed";
  EXPECT_FALSE(s.car->isFinish);
  // Three wheels are enough to count as landed. The clear is still open after the slow motion has
  // timed out.
  s.car->tiresOnGround = 3;
  g.frames(1);
  EXPECT_TRUE(s.car->isFinish) << "the clear still comes when it lands beyond the line";
  EXPECT_EQ(g.store.get("Level"), 2);
}

TEST_F(StageManagerTest, ACrashBeyondTheLineNeverClearsAndAPauseThereHolds) {
  MiniStage& s = make(1);
  start();
  run();
  g.frames(1);
  // All four wheels are still down, so it is the Crash state alone that blocks the clear.
  s.car->currentState = vehicleController::Crash;
  test::moveTo(s.car, s.sm->levelEnd + 5);
  g.frames(1);
  EXPECT_FLOAT_EQ(timeScale(), 0.25f);
  g.seconds(2);
  EXPECT_FALSE(s.car->isFinish);
  EXPECT_EQ(g.store.get("Level"), 1);

  // Back in Run but tilted beyond the line; the player pauses after the slow motion.
  s.car->currentState = vehicleController::Run;
  // Two wheels are too few to clear, which keeps the run open past the line so that it can still
  // be paused.
  s.car->tiresOnGround = 2;
  s.sm->Pause();
  EXPECT_FLOAT_EQ(timeScale(), 0);
  g.seconds(1);
  EXPECT_FLOAT_EQ(timeScale(), 0) << "the end of the slow motion does not undo a pause";
}

TEST_F(StageManagerTest, DistanceScoreIsSixPerUnitBeyondTheLevelEndPoint) {
  struct Case {
    float beyond;
    int score;
  };
  MiniStage::Options o;
  MiniStage& s = make(1, o);
  s.sm->isEndless = true;
  start();
  run();
  // Distance is cut to whole units before multiplying: 1.5 gives 1 * 6 = 6 and 100.2 gives 600,
  // where multiplying first would give 601. Short of the line the score stays 0.
  for (Case c : {Case{-100, 0}, Case{0.9f, 0}, Case{1.5f, 6}, Case{100.2f, 600}}) {
    test::moveTo(s.car, s.sm->levelEnd + c.beyond);
    g.frames(1);
    EXPECT_EQ(s.sm->distanceScore, c.score) << c.beyond;
    EXPECT_FLOAT_EQ(timeScale(), 1) << "endless: no slow motion";
  }
  EXPECT_FALSE(s.car->isFinish) << "endless: no clear";
  // The progress bar is full past the end.
  EXPECT_FLOAT_EQ(test::sliderValue(s.ui->levelSlider), 1);
  // The bar runs from the start at -5000 to the end line. At level 1 the ratio is 0.01 and the
  // stretch 1020 long, so a quarter is 255 units, at z -4745.
  test::moveTo(s.car, -5000 + (s.sm->levelEnd + 5000) / 4);
  g.frames(1);
  EXPECT_NEAR(test::sliderValue(s.ui->levelSlider), 0.25f, 1e-4);
}

TEST_F(StageManagerTest, ResumeCountsThreeTwoOneOverOneRealSecond) {
  MiniStage& s = make(1);
  start();
  EXPECT_FALSE(test::textShown(s.pauseText)) << "the first frame hides the timer";
  s.sm->Pause();
  EXPECT_FALSE(s.sm->pause) << "not on the main panel";
  run();
  g.frames(1);
  s.sm->Pause();
  EXPECT_TRUE(s.sm->pause);
  EXPECT_EQ(s.ui->selectedUI.get(), s.ui->pauseUI.get());
  EXPECT_FLOAT_EQ(timeScale(), 0);
  s.sm->Pause();  // already paused: ignored
  g.frames(30);
  EXPECT_FLOAT_EQ(timeScale(), 0);
  // The in-game panel has to be back before Play. The pause itself lasts until the count-down has
  // finished.
  s.ui->SelectUI(s.ui->inGameUI);
  s.sm->Play();
  // Each entry holds a text and the number of frames it stayed up. A text that came back later
  // would add a fourth entry and fail the size check.
  std::vector<std::pair<std::string, int>> shown;
  // The count-down should take about 60 frames; the limit of 70 keeps a stuck one from looping for
  // ever.
  for (int f = 0; f < 70 && !s.sm->pauseEnd; ++f) {
    g.frames(1);
    if (!test::textShown(s.pauseText)) break;
    const std::string t = test::textOf(s.pauseText);
    if (shown.empty() || shown.back().first != t) shown.push_back({t, 0});
    ++shown.back().second;
    // Time stands at 0 throughout, so the digits can only advance on real time.
    EXPECT_FLOAT_EQ(timeScale(), 0) << "the world stays frozen";
  }
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].first, "3");
  EXPECT_EQ(shown[1].first, "2");
  EXPECT_EQ(shown[2].first, "1");
  for (auto& [t, n] : shown) EXPECT_NEAR(n, 20, 1) << t;  // a third of a second at 60 frames a second
  EXPECT_TRUE(s.sm->pauseEnd);
  EXPECT_FLOAT_EQ(timeScale(), 1);
  EXPECT_FALSE(test::textShown(s.pauseText));
}

TEST_F(StageManagerTest, ApplicationPausePausesOnlyARunningCarOnTheInGamePanel) {
  MiniStage& s = make(1);
  start();
  g.w().appPause(true);
  EXPECT_FALSE(s.sm->pause) << "car in Ready";
  run();
  g.frames(1);
  g.w().appPause(false);
  EXPECT_FALSE(s.sm->pause) << "resuming does nothing";
  g.w().appPause(true);
  EXPECT_TRUE(s.sm->pause);
  // Clearing the flag by hand leaves the pause panel selected, which shows that the panel, and not
  // only the flag, guards against a new pause.
  s.sm->pause = false;  // pause panel still up: nothing happens
  g.w().appPause(true);
  EXPECT_FALSE(s.sm->pause);
  // During the count-down (in-game panel again, car in Run) it pauses again.
  s.ui->SelectUI(s.ui->inGameUI);
  s.sm->Play();
  // Five frames in, the count-down of about 60 is still running, so the pause has to interrupt it
  // and keep time at 0.
  g.frames(5);
  g.w().appPause(true);
  EXPECT_TRUE(s.sm->pause);
  EXPECT_FLOAT_EQ(timeScale(), 0);
}

TEST_F(StageManagerTest, SpacePausesAndReturnSavesACaptureNamedByRealTime) {
  MiniStage& s = make(1);
  start();
  run();
  g.frames(1);
  g.w().input().setKey(Key::Return, true);
  g.frames(1);
  g.w().input().setKey(Key::Return, false);
  const auto& req = g.sdk->simScreenCapture().requests();
  ASSERT_EQ(req.size(), 1u);
  EXPECT_NE(req[0].find(".png"), std::string::npos);
  // std::stof reads the leading number and stops at the extension, so the name must begin with the
  // seconds since start-up, within about three frames.
  EXPECT_NEAR(std::stof(req[0]), g.w().time().realtimeSinceStartup(), 0.05);
  g.w().input().setKey(Key::Space, true);
  g.frames(1);
  EXPECT_TRUE(s.sm->pause);
}

TEST_F(StageManagerTest, GameEndMovesTheWholeScoreIntoGoldEvenWhenNegative) {
  struct Case {
    int score, distance, best;
    int gold;
    bool newBest;
  };
  // Gold gains score plus distance: 1000 + 120 + 36 = 1156, and -50 takes gold down to 950. A
  // negative score can still be a new best, as -50 beats -80. In the last case the sum passes the
  // int limit and gold stops at 2147483647 instead of wrapping.
  const Case cases[] = {{120, 36, 0, 1156, true}, {-50, 0, 0, 950, false}, {-50, 0, -80, 950, true},
                        {2147483000, 5000, 0, 2147483647, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    test::GameWorld gw;
    gw.store.set("Gold", 1000);
    gw.store.set("BestScore2", c.best);
    GameObject* shopObj = gw.w().createObject("Shop");
    shopObj->addComponent<Shop>();
    MiniStage s(gw.w(), gw.store, {});
    s.show();
    gw.frames(1);
    // The score is static and outlives each case's world, so it is set again for every case.
    StageManager::score = c.score;
    s.sm->distanceScore = c.distance;
    EXPECT_EQ(s.sm->GameEnd(), c.newBest);
    EXPECT_EQ(gw.store.get("Gold"), c.gold);
    EXPECT_EQ(gw.store.get("BestScore2"), c.newBest ? StageManager::score : c.best);
    gw.frames(2);
    if (c.newBest) {
      // A missing leaderboard entry reads as -1, which none of these scores equals, so a report
      // that never arrived fails here.
      EXPECT_EQ(gw.sdk->simLeaderboard().best(StageManager::kLeaderboard).value_or(-1), StageManager::score);
      EXPECT_FALSE(gw.store.has("RateDone")) << "no review count-down on a new best";
    }
  }
}

TEST_F(StageManagerTest, TheReviewCountDownRunsFourThenTenThenTwenty) {
  MiniStage& s = make(1);
  start();
  g.frames(1);
  // A new best: the leaderboard gets it, and neither count-down runs.
  const int google0 = g.store.get(StoreReview::kRateDoneKey);
  StageManager::score = 10;
  EXPECT_TRUE(s.sm->GameEnd());
  g.frames(1);
  EXPECT_FALSE(g.store.has("RateDone"));
  EXPECT_EQ(g.store.get(StoreReview::kRateDoneKey), google0);
  EXPECT_TRUE(logged("Reported score successfully"));

  // A best this high keeps the following ends from being new bests, and the count-downs run only
  // at those ends.
  g.store.set("BestScore2", 1000000);
  std::vector<int> zeros;  // game ends at which "RateDone" ran out
  for (int end = 1; end <= 34; ++end) {
    StageManager::score = 0;
    const int google = g.store.get(StoreReview::kRateDoneKey);
    EXPECT_FALSE(s.sm->GameEnd());
    // RateShowCount rises by one whenever the count-down runs out, so a count above the number of
    // ends noted so far marks this end.
    if (g.store.get("RateShowCount") > static_cast<int>(zeros.size())) zeros.push_back(end);
    // The store review's own count-down runs at every such game end.
    if (google > 1) {
      EXPECT_EQ(g.store.get(StoreReview::kRateDoneKey), google - 1) << end;
    }
  }
  // The waits are 4, 10 and 20 game ends, which add up to 4, 14 and 34; the next wait of 30 is
  // then in the store.
  EXPECT_EQ(zeros, (std::vector<int>{4, 14, 34}));
  EXPECT_EQ(g.store.get("RateDone"), 30);
  EXPECT_GE(g.store.flushCount(), 34);

  // A failed report only logs.
  g.sdk->simLeaderboard().setReportFails(true);
  // With a stored best of -1 a score of 0 is a new best, so a report is sent and can fail.
  g.store.set("BestScore2", -1);
  StageManager::score = 0;
  EXPECT_TRUE(s.sm->GameEnd());
  g.frames(1);
  EXPECT_TRUE(logged("Failed to report score"));
}

TEST_F(StageManagerTest, InterstitialsAreAtLeastThirtyRealSecondsApartAcrossRuns) {
  MiniStage& s = make(1);
  GameObject* adObj = g.w().createObject("Ads");
  auto* ads = adObj->addComponent<ADManager>();
  auto* alt = adObj->addComponent<AltNetworkAds>();
  ads->altNetworkAds = alt;
  s.sm->adManager = ads;
  start();
  alt->isLoadedinterstitial = false;
  s.sm->ShowInterstitial();
  // The starting time of -1000 puts the first interstitial far outside the thirty-second gap, and
  // a call with nothing ready must leave it unchanged.
  EXPECT_EQ(StageManager::exInterstitialime, -1000) << "none ready: no time recorded";
  alt->isLoadedinterstitial = true;
  s.sm->ShowInterstitial();
  const float first = StageManager::exInterstitialime;
  EXPECT_NEAR(first, g.w().time().realtimeSinceStartup(), 1e-3);
  // At 29 seconds the call is refused and the recorded time stays, so the gap is still measured
  // from the last one shown. Another 1.5 seconds makes 30.5, and the next call succeeds.
  g.seconds(29);
  s.sm->ShowInterstitial();
  EXPECT_EQ(StageManager::exInterstitialime, first);
  g.seconds(1.5f);
  s.sm->ShowInterstitial();
  EXPECT_GT(StageManager::exInterstitialime, first + 30);
}

TEST_F(StageManagerTest, TheNearPassPopUpIsACloneBesideTheTemplateForTwoSeconds) {
  MiniStage& s = make(1);
  GameObject* parent = g.w().createObject("Canvas");
  GameObject* tpl = g.w().createObject("SoClose", &parent->transform());
  tpl->transform().setPosition({3, 4, 5});
  tpl->transform().setLocalScale({2, 2, 2});
  auto* anim = tpl->addComponent<Animator>();
  anim->addState("Idle", 1);
  anim->addState("NearPassAni", 1);
  // The template is hidden, so the clone has to be switched on separately for the pop-up to be
  // seen.
  tpl->setActive(false);
  s.sm->soCloseText = tpl;
  start();
  s.sm->PlaySoClose();
  ASSERT_EQ(parent->transform().childCount(), 2);
  // Child 0 is the template and child 1 the clone, which shares its parent and copies its position
  // and scale.
  GameObject* pop = parent->transform().child(1)->gameObject();
  EXPECT_TRUE(pop->activeSelf());
  EXPECT_EQ(pop->transform().position(), (Vec3{3, 4, 5}));
  EXPECT_EQ(pop->transform().localScale(), (Vec3{2, 2, 2}));
  EXPECT_EQ(pop->getComponent<Animator>()->currentState(), "NearPassAni");
  // A Ref turns false once its object is destroyed, whereas the raw pointer would dangle. The
  // checks fall at 1.9 and 2.1 seconds, either side of the two-second life.
  Ref<GameObject> r = pop;
  g.seconds(1.9f);
  EXPECT_TRUE(r);
  g.seconds(0.2f);
  EXPECT_FALSE(r);
}

TEST_F(StageManagerTest, EveryAdCallbackWritesItsLine) {
  MiniStage& s = make(1);
  start();
  StageManager* m = s.sm;
  // Pointers to member functions let one loop call each handler directly on the manager, with no
  // ad network involved.
  const std::pair<void (StageManager::*)(), const char*> calls[] = {
      {&StageManager::onBannerLoaded, "Banner loaded"},
      {&StageManager::onBannerFailedToLoad, "Banner failed"},
      {&StageManager::onBannerShown, "Banner opened"},
      {&StageManager::onBannerClicked, "banner clicked"},
      {&StageManager::onInterstitialLoaded, "Interstitial loaded"},
      {&StageManager::onInterstitialFailedToLoad, "Interstitial failed"},
      {&StageManager::onInterstitialShown, "Interstitial opened"},
      {&StageManager::onInterstitialClicked, "Interstitial clicked"},
      {&StageManager::onInterstitialClosed, "Interstitial closed"},
      {&StageManager::onSkippableVideoLoaded, "Skippable Video loaded"},
      {&StageManager::onSkippableVideoFailedToLoad, "Skippable Video failed"},
      {&StageManager::onSkippableVideoShown, "Skippable Video opened"},
      {&StageManager::onSkippableVideoClosed, "Skippable Video closed"},
      {&StageManager::onSkippableVideoFinished, "Skippable Video finished"},
      {&StageManager::onNonSkippableVideoLoaded, "NonSkippable Video loaded"},
      {&StageManager::onNonSkippableVideoFailedToLoad, "NonSkippable Video failed"},
      {&StageManager::onNonSkippableVideoShown, "NonSkippable Video opened"},
      {&StageManager::onNonSkippableVideoClosed, "NonSkippable Video closed"},
      {&StageManager::onNonSkippableVideoFinished, "NonSkippable Video finished"},
      {&StageManager::onRewardedVideoLoaded, "Rewarded Video loaded"},
      {&StageManager::onRewardedVideoFailedToLoad, "Rewarded Video failed"},
      {&StageManager::onRewardedVideoShown, "Rewarded Video opened"},
  };
  for (auto [fn, line] : calls) {
    (m->*fn)();
    EXPECT_TRUE(logged(line)) << line;
  }
  // The rewarded close grants a continue unless the video was for free gold.
  const int gold = g.store.get("Gold");
  m->isFreeCoinVideo = true;
  // Closing comes before finishing here, so the close must leave the free-gold flag set or the 60
  // gold would be lost. The payout is 60 although the callback reports an amount of 1.
  m->onRewardedVideoClosed();
  EXPECT_EQ(m->saveMeCount, 0);
  EXPECT_TRUE(logged("Rewarded Video closed"));
  m->onRewardedVideoFinished(1, "coins");
  EXPECT_EQ(g.store.get("Gold"), gold + 60);
  m->isFreeCoinVideo = false;
  // With the flag off, finishing pays nothing and it is the close that adds the continue.
  m->onRewardedVideoFinished(1, "coins");
  EXPECT_EQ(g.store.get("Gold"), gold + 60);
  m->onRewardedVideoClosed();
  EXPECT_EQ(m->saveMeCount, 1);
}

TEST_F(StageManagerTest, StartSetsFogFrameRateAndSignsIn) {
  // The user is set before start because that is when sign-in happens; the extra frames leave time
  // for the reply.
  g.sdk->simLeaderboard().setUser("Ana", "id-7", true);
  make(1);
  start();
  g.frames(2);
  EXPECT_EQ(g.w().time().targetFrameRate(), 60);
  const RenderSettings& rs = g.w().renderSettings();
  // Density is checked as a range from 0 to 0.005, not as one exact value.
  EXPECT_GE(rs.fogDensity, 0);
  EXPECT_LE(rs.fogDensity, 0.005f);
  EXPECT_TRUE(rs.pointFilteredFont);
  EXPECT_TRUE(g.sdk->simLeaderboard().isSignedIn());
  // The three user details form a single log entry with line breaks inside, so they are compared
  // as one string.
  EXPECT_TRUE(logged("Username: Ana\nUser ID: id-7\nIsUnderage: True"));
}

}  // namespace
}  // namespace bv
