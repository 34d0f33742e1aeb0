// The UI manager: one panel at a time, the save-me offer that follows the
// car's death, the result triggers, the game end once, the head-up texts,
// the end-line effect, endless mode, continue and free-gold outcomes, the
// test level control, and the choices made for announcements, the free-gold
// cool-down and the side screens after a finished run.
#include <climits>

#include <gtest/gtest.h>

#include "ui/RewardTime.h"
#include "ui_test_scene.h"

namespace bv::test::econ {
namespace {

using State = vehicleController::State;

// No earlier panel exists after the start, so exSelectedUI is empty until a second panel is
// selected.
TEST(UIManagerFlow, StartSelectsTheMainPanelAndHidesTestAndNewBest) {
  UiScene s;
  EXPECT_EQ(s.shownPanel(), "main");
  EXPECT_FALSE(s.ui().testRoot->activeSelf());
  EXPECT_FALSE(s.ui().newBestScore->gameObject()->activeSelf());
  EXPECT_EQ(s.ui().selectedUI, s.ui().mainUI);
  EXPECT_FALSE(s.ui().exSelectedUI);
  EXPECT_EQ(s.ui().playerCar.get(), s.shop().currentCarObject()->getComponent<vehicleController>());
}

TEST(UIManagerFlow, SelectUIShowsExactlyThatPanel) {
  UiScene s;
  UIManager& ui = s.ui();
  // The main panel comes last because it is the one shown at the start; this way each step is a
  // real change of panel.
  const std::pair<Ref<GameObject>, const char*> cases[] = {
      {ui.inGameUI, "inGame"}, {ui.pauseUI, "pause"},     {ui.resultUI, "result"}, {ui.garageUI, "garage"},
      {ui.winACarUI, "winACar"}, {ui.coinUI, "coin"},     {ui.saveMeUI, "saveMe"}, {ui.mainUI, "main"}};
  Ref<GameObject> before = ui.selectedUI;
  for (const auto& [panel, name] : cases) {
    // A value other than 0 is put in first, so the reset by SelectUI can be seen.
    ui.currentStateTime = 3;
    ui.SelectUI(panel);
    EXPECT_EQ(s.shownPanel(), name);
    EXPECT_EQ(ui.selectedUI, panel);
    EXPECT_EQ(ui.exSelectedUI, before);
    EXPECT_EQ(ui.currentStateTime, 0.0f);
    before = panel;
  }
  // The same panel again still runs every step.
  ui.SelectUI(ui.mainUI);
  // Both references now point to the main panel, so selecting the shown panel again also
  // overwrites the way back to the one before it.
  EXPECT_EQ(ui.exSelectedUI, ui.selectedUI);
  EXPECT_EQ(s.shownPanel(), "main");
}

TEST(UIManagerFlow, BackToEXSceneTogglesBetweenTheLastTwoPanels) {
  UiScene s;
  UIManager& ui = s.ui();
  ui.BackToEXScene();  // nothing before the second switch
  EXPECT_EQ(s.shownPanel(), "main");
  ui.OnNeedCoin();
  EXPECT_EQ(s.shownPanel(), "coin");
  // Going back is itself a switch: the panel being left becomes the previous one, so repeated
  // calls alternate between the two.
  for (const char* expected : {"main", "coin", "main", "coin"}) {
    ui.BackToEXScene();
    EXPECT_EQ(s.shownPanel(), expected);
  }
}

// The offer must open on the change to dead, not on being dead. The countdown starts near 5 s; a
// second later it has to be below 4.1, which a restart in between would break.
TEST(UIManagerFlow, DeathOpensTheSaveMeOfferOnceWithAFreshCountdown) {
  UiScene s;
  s.startRun();
  s.die();
  EXPECT_EQ(s.shownPanel(), "saveMe");
  EXPECT_FALSE(s.countdown().IsTimeOver());
  EXPECT_GT(s.countdown().remaining(), 4.9f);
  // Staying dead does not restart it.
  s.gw.seconds(1.0f);
  EXPECT_LT(s.countdown().remaining(), 4.1f);
  EXPECT_EQ(s.shownPanel(), "saveMe");
}

TEST(UIManagerFlow, DeathOverACoveringPanelOpensNoOffer) {
  for (const char* cover : {"coin", "winACar", "saveMe", "result"}) {
    UiScene s;
    s.startRun();
    UIManager& ui = s.ui();
    Ref<GameObject> panel = std::string(cover) == "coin"      ? ui.coinUI
                            : std::string(cover) == "winACar" ? ui.winACarUI
                            : std::string(cover) == "saveMe"  ? ui.saveMeUI
                                                              : ui.resultUI;
    ui.SelectUI(panel);
    // Half a second runs off the countdown before the death. If the death restarted it, the time
    // left would jump above this reading instead of falling below it.
    s.gw.seconds(0.5f);
    const float left = s.countdown().remaining();
    s.die();
    s.gw.frames(5);
    EXPECT_EQ(s.shownPanel(), cover) << cover;
    if (std::string(cover) == "saveMe") {
      EXPECT_LT(s.countdown().remaining(), left);  // not restarted
    }
    // The state change has passed: going back to the in-game panel does not offer it later.
    ui.SelectUI(ui.inGameUI);
    // The car is still dead here, but the moment of death went by under the covering panel. A few
    // frames prove that the offer is not made up for later.
    s.gw.frames(3);
    EXPECT_EQ(s.shownPanel(), "inGame") << cover;
  }
}

// The price equals the 100 gold in hand, so the purchase leaves exactly 0. After it the offer's
// price reads -1 and its button is hidden, and the next death skips the offer and goes straight to
// the result.
TEST(UIManagerFlow, ContinueByGoldReturnsToTheRunAndASecondDeathEndsIt) {
  UiScene s;
  s.shop().SetGold(100);
  s.startRun();
  s.die();
  ASSERT_EQ(s.shownPanel(), "saveMe");
  EXPECT_EQ(s.ui().saveMeCoinText->text(), "100");
  ASSERT_TRUE(s.click("saveMeCoinButton"));
  EXPECT_EQ(s.shownPanel(), "inGame");
  EXPECT_EQ(s.shop().GetGold(), 0);
  EXPECT_EQ(s.stage().saveMeCount, 1);
  EXPECT_EQ(s.ui().saveMeCoinText->text(), "-1");
  EXPECT_FALSE(s.ui().saveMeCoinButton->activeSelf());
  EXPECT_EQ(s.car().currentState, State::Run);

  s.die();
  EXPECT_EQ(s.shownPanel(), "result");
  EXPECT_TRUE(StageManager::isResetScore);
}

TEST(UIManagerFlow, ContinueByAdvertisementHidesItsControlForTheScene) {
  UiScene s;
  s.startRun();
  s.die();
  auto* src = s.ui().getComponent<AudioSource>();
  // The clip lasts 10 s, far longer than the test, so a silent source afterwards means that
  // continuing stopped it and not that it ran out.
  src->playOneShot(std::make_shared<AudioClip>("music", 10.0f));
  ASSERT_TRUE(s.click("saveMeFreeButton"));  // ads off: granted at the next tick
  s.gw.frames(1);
  EXPECT_EQ(s.shownPanel(), "inGame");
  EXPECT_FALSE(s.ui().saveMeFreeButton->activeSelf());
  EXPECT_FALSE(src->isPlaying());
  EXPECT_EQ(s.stage().saveMeCount, 1);
  // The gold control can come back within the same scene: a price of 150 sets its text and shows
  // its button.
  s.ui().OnSaveMeCoin(150);
  EXPECT_EQ(s.ui().saveMeCoinText->text(), "150");
  EXPECT_TRUE(s.ui().saveMeCoinButton->activeSelf());
}

TEST(UIManagerFlow, CountdownOverOpensTheResultAndTheGameEndRunsOnceAfterAMoment) {
  UiScene s(1.0f);
  StageManager::score = 40;
  s.startRun();
  // Read before the death, so the later checks can tell the payout of 40, equal to the score, from
  // the gold already owned.
  const int gold = s.shop().GetGold();
  s.die();
  s.gw.seconds(1.05f);
  ASSERT_EQ(s.shownPanel(), "result");
  EXPECT_FALSE(s.ui().score1->gameObject()->activeSelf());
  EXPECT_FALSE(s.ui().resultButtonUI->activeSelf());
  EXPECT_FALSE(s.ui().isGameEnd);
  // The steps of 0.35 s and 0.1 s bracket the wait between opening the result and the game end.
  // The gold is paid at the game end, not when the panel opens.
  s.gw.seconds(0.35f);
  EXPECT_FALSE(s.ui().isGameEnd);
  EXPECT_EQ(s.shop().GetGold(), gold);
  s.gw.seconds(0.1f);
  EXPECT_TRUE(s.ui().isGameEnd);
  EXPECT_TRUE(s.ui().resultButtonUI->activeSelf());
  EXPECT_EQ(s.shop().GetGold(), gold + 40);
  s.gw.seconds(2.0f);
  // Asking for the result again after the game end must not pay the 40 a second time.
  s.ui().ChangeToResultScene();
  s.gw.seconds(1.0f);
  EXPECT_EQ(s.shop().GetGold(), gold + 40);
}

// The wait before the game end counts from the latest opening of the result panel. Were the times
// added up, 0.2 s before leaving and 0.3 s after returning would make 0.5 s and already end the
// game; instead it takes a further 0.2 s.
TEST(UIManagerFlow, LeavingTheResultEarlyPostponesTheGameEnd) {
  UiScene s;
  s.startRun();
  s.die();
  s.click("noThanks");
  ASSERT_EQ(s.shownPanel(), "result");
  s.gw.seconds(0.2f);
  s.ui().OnNeedCoin();
  s.gw.seconds(2.0f);
  EXPECT_FALSE(s.ui().isGameEnd);
  s.ui().BackToEXScene();
  ASSERT_EQ(s.shownPanel(), "result");
  s.gw.seconds(0.3f);
  EXPECT_FALSE(s.ui().isGameEnd);
  s.gw.seconds(0.2f);
  EXPECT_TRUE(s.ui().isGameEnd);
}

TEST(UIManagerFlow, ANewBestScoreIsAnnouncedOnTheResultPanel) {
  // One score above and one below the stored best of 10: 50 is announced and replaces it, while 5
  // leaves both the text hidden and the store unchanged.
  for (int score : {50, 5}) {
    UiScene s;
    s.gw.store.set("BestScore2", 10);
    StageManager::score = score;
    s.startRun();
    s.die();
    s.click("noThanks");
    s.gw.seconds(0.5f);
    ASSERT_TRUE(s.ui().isGameEnd);
    EXPECT_EQ(s.ui().newBestScore->gameObject()->activeSelf(), score > 10) << score;
    EXPECT_EQ(s.gw.store.get("BestScore2"), score > 10 ? score : 10);
  }
}

// The distance is added to the text while it is above 0 and the car has not finished: 250 with 48
// reads 250+48$, but 250$ once finished, and a distance of -3 is left out. The two numbers are
// joined as text, not summed. INT_MIN with INT_MAX gives the longest result, 23 characters.
TEST(UIManagerFlow, ScoreBestAndGoldTexts) {
  UiScene s;
  const struct {
    int score, distance;
    bool finish;
    const char* text;
  } cases[] = {{120, 36, false, "120+36$"}, {250, 0, false, "250$"},  {250, 48, true, "250$"},
               {250, 48, false, "250+48$"}, {-30, 5, false, "-30+5$"}, {7, -3, false, "7$"},
               {INT_MIN, INT_MAX, false, "-2147483648+2147483647$"}, {0, 0, false, "0$"}};
  for (const auto& c : cases) {
    StageManager::score = c.score;
    s.stage().distanceScore = c.distance;
    s.car().isFinish = c.finish;
    s.gw.frames(1);
    EXPECT_EQ(s.ui().score1->text(), c.text);
    EXPECT_EQ(s.ui().score2->text(), c.text);
  }
  s.gw.store.set("BestScore2", 4321);
  s.shop().SetGold(987);
  s.gw.frames(1);
  EXPECT_EQ(s.ui().bestScore1->text(), "4321");
  EXPECT_EQ(s.ui().bestScore2->text(), "4321");
  EXPECT_EQ(s.ui().coinText->text(), "987$");
}

// Guards against skipping the write when the values are unchanged. The widgets are overwritten
// with a question mark while score, best and gold stay as they were, so a manager that compared
// values alone would leave the mark standing.
TEST(UIManagerFlow, TextsWrittenElsewhereAreRestoredAtTheNextFrame) {
  UiScene s;
  StageManager::score = 75;
  s.stage().distanceScore = 0;
  s.gw.store.set("BestScore2", 600);
  s.shop().SetGold(40);
  s.gw.frames(1);
  ASSERT_EQ(s.ui().score1->text(), "75$");
  // Nothing the texts show changed, but the widgets were overwritten.
  for (const Ref<UIText>* t : {&s.ui().score1, &s.ui().score2, &s.ui().bestScore1, &s.ui().bestScore2,
                               &s.ui().coinText})
    (*t)->setText("?");
  s.gw.frames(1);
  EXPECT_EQ(s.ui().score1->text(), "75$");
  EXPECT_EQ(s.ui().score2->text(), "75$");
  EXPECT_EQ(s.ui().bestScore1->text(), "600");
  EXPECT_EQ(s.ui().bestScore2->text(), "600");
  EXPECT_EQ(s.ui().coinText->text(), "40$");
  // A store write by another part of the game shows at the next frame.
  s.gw.store.set("Gold", 41);
  // Written straight to the store and not through the shop, so the texts must be read from there
  // in each frame and not from a copy kept since the last change.
  s.gw.store.set("BestScore2", 601);
  s.gw.frames(1);
  EXPECT_EQ(s.ui().coinText->text(), "41$");
  EXPECT_EQ(s.ui().bestScore1->text(), "601");
}

TEST(UIManagerFlow, EnergyBarFollowsTheCar) {
  UiScene s;
  s.car().maxEnergy = 140;
  // The slider takes its range from the car too: 35 of 140 shows a quarter full.
  s.car().energy = 35;
  s.gw.frames(1);
  EXPECT_FLOAT_EQ(s.ui().energySlider->maxValue(), 140);
  EXPECT_FLOAT_EQ(s.ui().energySlider->value(), 35);
}

TEST(UIManagerFlow, FingerHintGoesAfterTwoSecondsInTheRun) {
  UiScene s;
  s.startRun();
  s.gw.seconds(1.9f);
  EXPECT_TRUE(s.ui().finger->activeSelf());
  // The checks fall at 1.9 s and 2.1 s of the run, on either side of the limit.
  s.gw.seconds(0.2f);
  EXPECT_FALSE(s.ui().finger->activeSelf());
}

TEST(UIManagerFlow, EndLineEffectPlaysOnce) {
  UiScene s;
  auto* src = s.ui().getComponent<AudioSource>();
  s.ui().ShowGameOverEffect();
  // The first call starts two sounds. After the second call the last voice id is still 2, so no
  // further voice was started.
  EXPECT_EQ(src->voices().size(), 2u);
  EXPECT_TRUE(s.stage().endLineEffect->activeSelf());
  // Hidden by hand so that a second showing would be noticed.
  s.stage().endLineEffect->setActive(false);
  s.ui().ShowGameOverEffect();
  EXPECT_EQ(src->lastVoiceId(), 2u);
  EXPECT_FALSE(s.stage().endLineEffect->activeSelf());

  UiScene quiet;
  quiet.ui().gameOverSE = nullptr;
  quiet.ui().gameOverSE2 = nullptr;
  quiet.ui().ShowGameOverEffect();
  // An id of 0 means that no voice was started. Missing sounds do not stop the effect from being
  // marked as played.
  EXPECT_EQ(quiet.ui().getComponent<AudioSource>()->lastVoiceId(), 0u);
  EXPECT_TRUE(quiet.ui().gameOverEffect);
}

TEST(UIManagerFlow, EndlessModeStartsARunWithoutAnEndLine) {
  UiScene s;
  // Both statics are set to the opposite of what the run needs, so the checks after the click
  // prove that the button changed them. No frame runs in between: the reset has to happen within
  // the click.
  StageManager::score = 77;
  StageManager::isResetScore = false;
  UIManager& ui = s.ui();
  ui.mainUI->transform().find("endlessButton")->gameObject()->getComponent<UIButton>()->click();
  // Before the first frame of the run.
  EXPECT_EQ(StageManager::score, 0);
  EXPECT_TRUE(StageManager::isResetScore);
  EXPECT_TRUE(s.stage().isEndless);
  EXPECT_EQ(s.car().currentState, State::Run);
  EXPECT_EQ(s.shownPanel(), "inGame");
  EXPECT_FALSE(ui.levelModeUI->activeSelf());
  EXPECT_TRUE(ui.endlessModeUI->activeSelf());
  EXPECT_FALSE(s.stage().endLine->activeSelf());
}

TEST(UIManagerFlow, FreeGoldRestsFor150SecondsAndComesBack) {
  UiScene s;
  const int gold = s.shop().GetGold();
  ASSERT_TRUE(s.click("freeCoinButton"));
  s.gw.frames(1);
  EXPECT_EQ(s.shop().GetGold(), gold + 60);
  EXPECT_FALSE(s.ui().freeCoinButton->activeSelf());
  EXPECT_FALSE(s.ui().freeCoinButton2->activeSelf());
  // rewardTime is a moment on the real-time clock, not a remaining duration. It can therefore be
  // compared unchanged after the scene is loaded again.
  const float until = RewardTime::Instance(s.w()).rewardTime;
  EXPECT_NEAR(until, s.w().time().realtimeSinceStartup() + 150, 0.1);

  // A new run within the cool-down keeps them back.
  s.gw.seconds(100);
  s.w().loadSceneNow("GameScene");
  s.gw.frames(1);
  EXPECT_FALSE(s.ui().freeCoinButton->activeSelf());
  EXPECT_FLOAT_EQ(RewardTime::Instance(s.w()).rewardTime, until);
  // About 149 s have passed since the reward at this point, still inside the 150 s; the next 1.5 s
  // carry the clock past it.
  s.gw.seconds(49);
  EXPECT_FALSE(s.ui().freeCoinButton->activeSelf());
  s.gw.seconds(1.5f);
  EXPECT_TRUE(s.ui().freeCoinButton->activeSelf());
  EXPECT_TRUE(s.ui().freeCoinButton2->activeSelf());
}

TEST(UIManagerFlow, SideScreensAfterASecondDeathStayUsableAndTheRunCanGoOn) {
  UiScene s;
  s.shop().SetGold(100);
  s.startRun();
  s.die();
  s.click("saveMeCoinButton");
  s.die();
  ASSERT_EQ(s.shownPanel(), "result");
  // Lets the game end run, which is what shows the result buttons; the garage button is pressed
  // after that.
  s.gw.seconds(0.5f);
  ASSERT_TRUE(s.ui().resultButtonUI->activeSelf());

  // The garage from the result panel, with the car still dead after a continue.
  ASSERT_TRUE(s.click("toGarage"));
  s.gw.frames(5);
  EXPECT_EQ(s.shownPanel(), "garage");
  s.other().ChangeToCoinScene();
  s.gw.frames(5);
  EXPECT_EQ(s.shownPanel(), "coin");
  // Back from the coin panel leads to the result, not to the garage that was open before it.
  ASSERT_TRUE(s.click("back coinUI"));
  EXPECT_EQ(s.shownPanel(), "result");
  EXPECT_TRUE(s.ui().resultButtonUI->activeSelf());
  // Even the UI manager's own way to the result keeps the controls after the game end.
  s.ui().ChangeToResultScene();
  EXPECT_TRUE(s.ui().resultButtonUI->activeSelf());
  // And the retry control reloads the scene for the next run.
  ASSERT_TRUE(s.click("retry"));
  s.gw.frames(1);  // the reload happened at the end of the click's frame
  EXPECT_EQ(s.shownPanel(), "main");
  // A count of 0 shows that the new scene starts with a fresh stage, so the next run can be
  // continued by gold again.
  EXPECT_EQ(s.stage().saveMeCount, 0);
}

TEST(UIManagerFlow, TestLevelControlStoresTheLevelAndReloads) {
  UiScene s;
  s.ui().testSlider->setValue(12.8f);
  s.gw.frames(1);
  EXPECT_EQ(s.ui().testStageText->text(), "12.8");
  // A Ref turns false once its object is destroyed, so this one tells the manager of the old scene
  // from the one loaded after it.
  Ref<UIManager> before = &s.ui();
  s.ui().OnStageChanged();
  s.gw.frames(1);
  // The fraction is cut off, not rounded: 12.8 is shown as 12.8 but stored as 12, and the reloaded
  // stage starts from the stored value.
  EXPECT_EQ(s.gw.store.get("Level"), 12);
  EXPECT_FALSE(before);
  EXPECT_EQ(s.stage().level, 12);
}

}  // namespace
}  // namespace bv::test::econ
