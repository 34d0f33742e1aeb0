// The save-me countdown, the steering-hint fade, the free-gold cool-down
// singleton and the switching between the result panel and side screens.
#include <vector>

#include <gtest/gtest.h>

#include "ui/RewardTime.h"
#include "ui_test_scene.h"

namespace bv::test::econ {
namespace {

// Hand-built save-me panel in a world of its own, with the text and image as children and the tick
// source on the panel object itself. The raw pointers belong to gw's scene and are valid only
// while this struct lives. Init runs last, once every field it may need is wired.
struct Countdown {
  EconWorld gw;
  SaveMeUI* c = nullptr;
  AudioSource* tick = nullptr;

  explicit Countdown(float countTime) {
    GameObject* panel = gw.w().createObject("saveMe");
    c = panel->addComponent<SaveMeUI>();
    c->countTime = countTime;
    c->timerText = gw.w().createObject("text", &panel->transform())->addComponent<UIText>();
    c->timerImage = gw.w().createObject("image", &panel->transform())->addComponent<UIImage>();
    tick = panel->addComponent<AudioSource>();
    // The voice id is later read as a count of ticks, so the source must not start a voice by
    // itself.
    tick->playOnAwake = false;
    tick->setClip(std::make_shared<AudioClip>("tick", 0.05f));
    c->Init();
  }
  std::string text() const { return c->timerText->text(); }
  float fill() const { return c->timerImage->fillAmount(); }
};

TEST(SaveMeCountdown, FiveSecondsShowFiveToOneAndTickFiveTimes) {
  Countdown d(5);
  std::vector<std::string> shown;
  int overAt = -1;
  // Five seconds at 60 frames a second is 300 frames, so 320 leaves a margin. If the countdown
  // never ends, the loop still stops and overAt stays -1, which fails the last check.
  for (int f = 1; f <= 320 && overAt < 0; ++f) {
    d.gw.frames(1);
    // Stores a text only when it differs from the previous one, so 300 frames shrink to five
    // entries. A number that came back later would be stored again and break the comparison.
    if (shown.empty() || shown.back() != d.text()) shown.push_back(d.text());
    if (d.c->IsTimeOver()) {
      overAt = f;
      EXPECT_EQ(d.text(), "1");  // the frame it runs out still shows 1
    }
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"5", "4", "3", "2", "1"}));
  EXPECT_EQ(d.tick->lastVoiceId(), 5u);
  // The first frame after five seconds have run down (float steps may land on either side of 300).
  EXPECT_TRUE(overAt == 300 || overAt == 301) << overAt;
}

TEST(SaveMeCountdown, TheImageFillsWithinEachSecond) {
  Countdown d(5);
  d.gw.frames(30);  // 4.5 s left
  EXPECT_EQ(d.text(), "5");
  // The text rounds the remaining time up, while the fill is the part of the current second
  // already used. With 4.5 s left that is "5" and 0.5; with 3.75 s left it is "4" and 5 - 1 - 3.75
  // = 0.25.
  EXPECT_NEAR(d.fill(), 0.5f, 1e-3f);
  d.gw.frames(45);  // 3.75 s left
  EXPECT_EQ(d.text(), "4");
  EXPECT_NEAR(d.fill(), 0.25f, 1e-3f);
}

TEST(SaveMeCountdown, InitRestartsWhateverCameBefore) {
  Countdown d(1);
  d.gw.seconds(2);
  ASSERT_TRUE(d.c->IsTimeOver());
  d.c->Init();
  EXPECT_FALSE(d.c->IsTimeOver());
  // Init restores the full length at once, before any frame. The text is checked one frame later,
  // when about 0.983 s remain and round up to 1.
  EXPECT_FLOAT_EQ(d.c->remaining(), 1);
  d.gw.frames(1);
  EXPECT_EQ(d.text(), "1");
}

TEST(SaveMeCountdown, RunsOnlyWhileShownAndNeverCrashesOnBadLengths) {
  Countdown d(5);
  d.c->gameObject()->setActive(false);
  d.gw.seconds(10);
  // Ten seconds pass with the panel inactive, twice the countdown's length, and nothing is
  // subtracted.
  EXPECT_FLOAT_EQ(d.c->remaining(), 5);
  // A zero or negative length must count as run out, and the fill must still be a usable fraction
  // between 0 and 1.
  for (float bad : {0.0f, -3.0f}) {
    Countdown z(bad);
    z.gw.frames(2);
    EXPECT_TRUE(z.c->IsTimeOver()) << bad;
    EXPECT_GE(z.fill(), 0.0f);
    EXPECT_LE(z.fill(), 1.0f);
  }
}

TEST(InGameHints, FadeOverFiveSecondsAndTheRightTakesTheLeftColour) {
  EconWorld gw;
  GameObject* panel = gw.w().createObject("inGame");
  auto* hud = panel->addComponent<InGameUI>();
  hud->left = gw.w().createObject("left", &panel->transform())->addComponent<UIImage>();
  hud->right = gw.w().createObject("right", &panel->transform())->addComponent<UIImage>();
  hud->countNumber = gw.w().createObject("count", &panel->transform())->addComponent<UIText>();
  hud->left->color = {0.2f, 0.4f, 0.6f, 1};
  // The right image starts with a clearly different colour, so the later equality can hold only if
  // the left colour was copied over it.
  hud->right->color = {1, 0, 0, 1};
  EXPECT_FLOAT_EQ(hud->left->color.a, 1);  // opaque when first shown

  // Alpha falls linearly as 1 - t / 5: 0.5 after 2.5 s, 0 after 5 s and -0.2 after 6 s. The red
  // channel is checked too, since only alpha may change.
  gw.seconds(2.5f);
  EXPECT_NEAR(hud->left->color.a, 0.5f, 1e-4f);
  EXPECT_EQ(hud->right->color, hud->left->color);
  EXPECT_FLOAT_EQ(hud->left->color.r, 0.2f);

  gw.seconds(2.5f);
  EXPECT_NEAR(hud->left->color.a, 0.0f, 1e-4f);
  gw.seconds(1.0f);
  EXPECT_NEAR(hud->left->color.a, -0.2f, 1e-4f);  // not clamped
  EXPECT_EQ(hud->right->color, hud->left->color);

  // Hidden panels do not fade.
  panel->setActive(false);
  // Had the fade gone on while hidden, these three seconds would have taken alpha from -0.2 to
  // -0.8.
  gw.seconds(3);
  panel->setActive(true);
  EXPECT_NEAR(hud->left->color.a, -0.2f, 1e-4f);

  // BeginGame starts the fade afresh, so one frame later alpha is 1 - 1/300, about 0.9967. Its
  // argument decides whether the count number is visible.
  hud->BeginGame(true);
  EXPECT_TRUE(hud->countNumber->gameObject()->activeSelf());
  gw.frames(1);
  EXPECT_NEAR(hud->left->color.a, 1.0f - (1.0f / 60) / 5, 1e-4f);
  hud->BeginGame(false);
  EXPECT_FALSE(hud->countNumber->gameObject()->activeSelf());
}

TEST(RewardTimeSingleton, OneInstanceThatSurvivesSceneLoads) {
  EconWorld gw;
  World& w = gw.w();
  w.registerScene("Empty", [](World&) {});
  RewardTime& a = RewardTime::Instance(w);
  EXPECT_FLOAT_EQ(a.rewardTime, -0.1f);
  EXPECT_EQ(&RewardTime::Instance(w), &a);
  EXPECT_EQ(a.gameObject()->name(), "RewardTime");
  // A value unlike the initial -0.1 shows after the load that the same state survived, not merely
  // that some instance exists.
  a.rewardTime = 123;
  w.loadSceneNow("Empty");
  gw.frames(1);
  EXPECT_EQ(&RewardTime::Instance(w), &a);
  EXPECT_FLOAT_EQ(RewardTime::Instance(w).rewardTime, 123);
  // The end of the cool-down is exclusive: 122.9 is still cooling down, 123.0 no longer is.
  EXPECT_TRUE(a.coolingDown(122.9));
  EXPECT_FALSE(a.coolingDown(123.0));

  // Destroyed: the next read makes a fresh one.
  w.destroy(a.gameObject());
  gw.frames(1);
  // From here on the reference a names a destroyed component and must not be used; only b is read.
  RewardTime& b = RewardTime::Instance(w);
  EXPECT_FLOAT_EQ(b.rewardTime, -0.1f);
  int count = 0;
  // The search may still list destroyed components, so those count as 0 and only live instances
  // are added up.
  for (auto* r : w.findObjectsOfType<RewardTime>()) count += r->isDestroyed() ? 0 : 1;
  EXPECT_EQ(count, 1);
}

TEST(OtherScreens, StagesAreHiddenDuringARunAndShownWithTheirPanels) {
  UiScene s;
  GameObject* garageStage = s.other().garageScene.get();
  GameObject* winStage = s.other().winACarScene.get();
  EXPECT_FALSE(garageStage->activeSelf());
  EXPECT_FALSE(winStage->activeSelf());

  s.other().ChangeToGarageScene();
  EXPECT_EQ(s.shownPanel(), "garage");
  EXPECT_TRUE(garageStage->activeSelf());
  EXPECT_FALSE(winStage->activeSelf());
  s.gw.frames(1);
  EXPECT_EQ(garageStage->getComponent<GarageScene>()->carCountShown(), 3);

  // Goes straight from the garage to the win-a-car screen, without the result panel between them,
  // so each switch must itself hide the stage of the screen it leaves.
  s.other().ChangeToWinACarScene();
  EXPECT_EQ(s.shownPanel(), "winACar");
  EXPECT_TRUE(winStage->activeSelf());
  EXPECT_FALSE(garageStage->activeSelf());

  s.other().ChangeToCoinScene();
  EXPECT_EQ(s.shownPanel(), "coin");
  EXPECT_FALSE(winStage->activeSelf());
  EXPECT_FALSE(garageStage->activeSelf());
}

TEST(OtherScreens, WinACarScreenIsResetAtEveryOpening) {
  UiScene s;
  s.other().ChangeToWinACarScene();
  auto* win = s.other().winACarScene->getComponent<WinACarScene>();
  s.shop().SetGold(1000);
  win->WinNewCar(false);
  // A Ref turns null when its object is destroyed, which lets the test see the old prize vanish.
  // The box is back right after reopening, but the prize is checked only after a further frame.
  Ref<GameObject> prize = win->displayCar();
  ASSERT_TRUE(prize);
  ASSERT_FALSE(win->presentBox->activeSelf());
  s.other().ChangeToCoinScene();
  s.other().ChangeToWinACarScene();
  EXPECT_TRUE(win->presentBox->activeSelf());
  s.gw.frames(1);
  EXPECT_FALSE(prize);
}

TEST(OtherScreens, BackToTheResultOnlySwitchesPanels) {
  UiScene s;
  s.startRun();
  s.die();
  s.click("noThanks");
  s.gw.seconds(0.5f);
  ASSERT_TRUE(s.ui().isGameEnd);
  // Sets score1 and the reset flag by hand to values that a replayed end-of-run sequence could
  // disturb. Both must come through the trip to the garage unchanged. The flag is static and
  // outlives this test; the next UiScene sets it back to true.
  s.ui().score1->gameObject()->setActive(true);
  StageManager::isResetScore = false;
  s.other().ChangeToGarageScene();
  s.other().ChangeToResultScene();
  EXPECT_EQ(s.shownPanel(), "result");
  EXPECT_TRUE(s.ui().score1->gameObject()->activeSelf());
  EXPECT_FALSE(StageManager::isResetScore);
  EXPECT_TRUE(s.ui().resultButtonUI->activeSelf());
  EXPECT_FALSE(s.other().garageScene->activeSelf());
}

TEST(OtherScreens, ChangeToStageSceneLoadsAFreshGameScene) {
  UiScene s;
  // Kept as a Ref because the reload destroys this manager; a null Ref afterwards proves that the
  // scene was rebuilt and not merely switched back to its main panel.
  Ref<UIManager> before = &s.ui();
  s.other().ChangeToStageScene();
  s.gw.frames(2);  // loaded at the end of the first frame, started in the second
  EXPECT_FALSE(before);
  EXPECT_EQ(s.w().sceneName(), "GameScene");
  EXPECT_EQ(s.shownPanel(), "main");
}

}  // namespace
}  // namespace bv::test::econ
