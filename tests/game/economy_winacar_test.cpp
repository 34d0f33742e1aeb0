// The present box: rank odds, the colour draw, the roster index of the win,
// unlock before display, the price and the dialog.
#include <map>

#include <gtest/gtest.h>

#include "ads/ADManagerForThisGame.h"
#include "core/Random.h"
#include "core/audio/AudioClip.h"
#include "core/audio/AudioSource.h"
#include "core/ui/UISlider.h"
#include "economy/GarageCar.h"
#include "economy/Shop.h"
#include "economy/WinACarScene.h"
#include "economy_test_scene.h"

namespace bv::test::econ {
namespace {

// A present box ready to open, over a shop that has already loaded. The templates serve both: the
// shop clones the player's car from them, and the box draws its wins from them. Every reference is
// set before the box is shown, and the frame at the end lets both start up.
struct WinScene {
  EconWorld gw;
  GameObject* cars = nullptr;
  Shop* shop = nullptr;
  WinACarScene* win = nullptr;
  GameObject* effectTpl = nullptr;

  explicit WinScene(int gold = 5000, const std::vector<CarDesc>& descs = abcRoster()) {
    World& w = gw.w();
    // Must come before the shop is shown, since a shop that finds no stored gold starts with 200.
    gw.store.set("Gold", gold);
    cars = makeCarsRoot(w, descs);
    shop = addHidden<Shop>(w, "shop");
    shop->carsRoot = cars;
    show(shop);

    win = addHidden<WinACarScene>(w, "winStage");
    win->carsRoot = cars;
    auto obj = [&](const char* n) { return w.createObject(n); };
    win->newCarPoint = obj("newCarPoint");
    win->newCarPoint->transform().setPositionAndRotation({10, 1, -4}, Quat::euler(0, 30, 0));
    win->presentBox = obj("presentBox");
    win->winACarButton = obj("winACarButton");
    win->winACarADButton = obj("winACarADButton");
    win->changeToNewCarDialog = obj("dialog");
    // Starts hidden, so an active dialog later on can only mean that a win opened it.
    win->changeToNewCarDialog->setActive(false);
    win->rankStar1Image = obj("star1");
    win->rankStar2Image = obj("star2");
    win->rankStar3Image = obj("star3");
    auto* bar = obj("speedBar")->addComponent<UISlider>();
    // Leaves room for the largest speed value tested, 0.9 * 4 = 3.6.
    bar->setMaxValue(10);
    win->speedBar = bar;
    effectTpl = obj("effect");
    effectTpl->setActive(false);
    win->newCarEffect = effectTpl;
    win->winCarSound1 = std::make_shared<AudioClip>("win1", 1.0f);
    win->winCarSound2 = std::make_shared<AudioClip>("win2", 1.0f);
    win->winCarSound3 = std::make_shared<AudioClip>("win3", 1.0f);
    // Sorts the templates into the star lists by their rank. Any rank other than 2 or 3 lands in
    // the one-star list, which lets a later test use ranks such as -1 or 4.
    for (int k = 0; k < cars->transform().childCount(); ++k) {
      GameObject* t = cars->transform().child(k)->gameObject();
      const int rank = t->getComponent<vehicleController>()->rankStar;
      (rank == 3 ? win->star3Cars : rank == 2 ? win->star2Cars : win->star1Cars).push_back(t);
    }
    show(win);
    gw.frames(1);
  }
  GameObject* tpl(int k) const { return cars->transform().child(k)->gameObject(); }
  // Puts the same template into all three lists, so whatever rank is drawn, template k wins. Only
  // its colour is left to chance.
  void onlyWin(int k) { win->star1Cars = win->star2Cars = win->star3Cars = {tpl(k)}; }
  // Counts the clones of the effect by name, leaving out the template and objects already marked
  // as destroyed.
  int liveEffects() {
    int n = 0;
    for (auto& o : gw.w().objects())
      if (!o->isDestroyed() && o->name() == "effect" && o.get() != effectTpl) ++n;
    return n;
  }
};

TEST(WinACar, DrawsUpTo65GiveOneStarUpTo95TwoAboveThree) {
  // The cases sit on both sides of each limit. Out of draws 1 to 100, 65 give one star, 30 give
  // two and 5 give three, so the limits are also the percentages.
  const struct {
    int r, rank;
  } cases[] = {{1, 1}, {65, 1}, {66, 2}, {95, 2}, {96, 3}, {100, 3}};
  for (const auto& c : cases) EXPECT_EQ(WinACarScene::RankOfDraw(c.r), c.rank) << c.r;
}

TEST(WinACar, RanksAreWonWith65_30_5Percent) {
  WinScene s;
  // The fixed seed makes the run repeatable. With 20000 draws the standard deviation for 65
  // percent is about 0.0034, so the tolerance of 0.015 is more than four times the expected
  // scatter.
  Random::seed(20240101);
  std::map<int, int> won;
  const int n = 20000;
  for (int i = 0; i < n; ++i) ++won[s.win->RandomCar()];
  // Template 0 is the 1-star list, 1 the 2-star, 2 the 3-star.
  EXPECT_NEAR(won[0] / double(n), 0.65, 0.015);
  EXPECT_NEAR(won[1] / double(n), 0.30, 0.015);
  EXPECT_NEAR(won[2] / double(n), 0.05, 0.008);
}

TEST(WinACar, PickWithinARankIsUniformAndAnswersTheChildPosition) {
  WinScene s(0, {{"A", -1}, {"B", -1}, {"C", -1}, {"D", -1}});
  // With the same list for every rank, only the pick inside the list matters. Its order, 3 then 1,
  // tells the two possible answers apart: list positions would come out as 0 and 1, child
  // positions as 3 and 1.
  s.win->star1Cars = s.win->star2Cars = s.win->star3Cars = {s.tpl(3), s.tpl(1)};
  Random::seed(7);
  std::map<int, int> won;
  for (int i = 0; i < 4000; ++i) ++won[s.win->RandomCar()];
  EXPECT_EQ(won.size(), 2u);
  EXPECT_NEAR(won[3] / 4000.0, 0.5, 0.03);
  EXPECT_NEAR(won[1] / 4000.0, 0.5, 0.03);
}

TEST(WinACar, WonColourGivesItsRosterIndexAndIsUnlocked) {
  // A0..A2 = 0..2, B = 3, C0 = 4, C1 = 5.
  std::map<std::string, int> seen;
  // The colour is random, so new seeds are tried until both colours of C have been seen, with 39
  // attempts at most.
  for (int seed = 1; seed < 40 && seen.size() < 2; ++seed) {
    WinScene s;
    s.onlyWin(2);
    Random::seed(seed);
    // Passing true opens the box without charging gold; false charges the price.
    s.win->WinNewCar(true);
    const std::string material = bodyMaterialName(s.win->displayCar());
    // The material on the displayed body tells which colour was really won, independently of the
    // index the box reports. A name that fits neither colour gives -1 and stops the test.
    const int expected = material == "C-0" ? 4 : (material == "C-1" ? 5 : -1);
    ASSERT_NE(expected, -1) << material;
    EXPECT_EQ(s.win->wonIndex(), expected);
    EXPECT_EQ(s.shop->IsCarUnlocked(expected), 1);
    // 9 - expected turns 4 into 5 and 5 into 4, so this checks that the other colour of the same
    // car stays locked.
    EXPECT_EQ(s.shop->IsCarUnlocked(9 - expected), 0);
    seen[material] = expected;
  }
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen["C-1"], 5);
}

TEST(WinACar, TemplateWithoutColoursWinsItsOwnEntry) {
  WinScene s;
  s.onlyWin(1);
  s.win->WinNewCar(true);
  // B is child 1 of the root but roster entry 3, because the three colours of A come first. Using
  // the child position here would unlock a colour of A.
  EXPECT_EQ(s.win->wonIndex(), 3);
  EXPECT_EQ(bodyMaterialName(s.win->displayCar()), "B-base");
  EXPECT_EQ(s.shop->IsCarUnlocked(3), 1);
}

TEST(WinACar, ThousandGoldOpensTheBoxAndNineHundredNinetyNineDoesNot) {
  {
    // Exactly the price is enough, and it leaves 0.
    WinScene s(1000);
    s.win->WinNewCar(false);
    EXPECT_EQ(s.shop->GetGold(), 0);
    EXPECT_NE(s.win->displayCar(), nullptr);
    EXPECT_FALSE(s.win->presentBox->activeSelf());
  }
  {
    WinScene s(999);
    s.win->WinNewCar(false);
    // A refused opening must change nothing: gold, box, button, dialog, locks and effects are all
    // checked.
    EXPECT_EQ(s.shop->GetGold(), 999);
    EXPECT_EQ(s.win->displayCar(), nullptr);
    EXPECT_TRUE(s.win->presentBox->activeSelf());
    EXPECT_FALSE(s.win->changeToNewCarDialog->activeSelf());
    EXPECT_TRUE(s.win->winACarButton->activeSelf());
    for (int i = 1; i < 6; ++i) EXPECT_EQ(s.shop->IsCarUnlocked(i), 0);
    EXPECT_EQ(s.liveEffects(), 0);
  }
}

TEST(WinACar, WinningAnUnlockedEntryStillCostsTheGold) {
  WinScene s(2500);
  s.onlyWin(1);
  // The entry is open beforehand, and a duplicate is neither refunded nor drawn again: 2500 - 1000
  // = 1500.
  s.shop->UnlockCar(3);
  s.win->WinNewCar(false);
  EXPECT_EQ(s.shop->GetGold(), 1500);
  EXPECT_EQ(s.shop->IsCarUnlocked(3), 1);
  EXPECT_NE(s.win->displayCar(), nullptr);
}

TEST(WinACar, TheWinShowsTheCarItsSpeedEffectAndSounds) {
  WinScene s;
  s.onlyWin(2);  // C: level 0.9, 3 stars
  s.win->WinNewCar(true);
  GameObject* car = s.win->displayCar();
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->name(), "C");
  ASSERT_NE(car->getComponent<GarageCar>(), nullptr);
  EXPECT_FLOAT_EQ(car->getComponent<GarageCar>()->speed, 0);  // a default record
  EXPECT_EQ(car->transform().localScale(), (Vec3{2, 2, 2}));
  EXPECT_EQ(car->transform().position(), (Vec3{10, 1, -4}));
  // Rotations are compared by the angle between them, which allows for float rounding.
  EXPECT_LT(angleBetween(car->transform().rotation(), Quat::euler(0, 30, 0)), 0.01f);
  EXPECT_EQ(car->transform().childCount(), 1);  // the body copy
  // The bar shows the car's level times 4, here 3.6.
  EXPECT_FLOAT_EQ(s.win->speedBar->value(), 0.9f * 4);
  EXPECT_TRUE(s.win->speedBar->gameObject()->activeSelf());
  EXPECT_TRUE(s.win->changeToNewCarDialog->activeSelf());
  EXPECT_FALSE(s.win->winACarButton->activeSelf());
  EXPECT_FALSE(s.win->presentBox->activeSelf());
  auto* src = s.win->getComponent<AudioSource>();
  ASSERT_NE(src, nullptr);
  // All three win clips are started, giving one voice each.
  EXPECT_EQ(src->voices().size(), 3u);

  s.gw.frames(1);
  EXPECT_EQ(s.liveEffects(), 1);
  // The effect lives about ten seconds. It is checked shortly before, at 9.8, and shortly after,
  // at 10.2, so the length of a frame does not decide the result.
  s.gw.seconds(9.8f);
  EXPECT_EQ(s.liveEffects(), 1);
  s.gw.seconds(0.4f);
  EXPECT_EQ(s.liveEffects(), 0);
}

TEST(WinACar, StarsFollowTheRank) {
  const struct {
    int rank;
    bool one, two, three;
  } cases[] = {{3, true, true, true}, {2, true, true, false}, {1, true, false, false}};
  for (const auto& c : cases) {
    // X is the only template, so it wins whatever is drawn: a rank whose star list is empty falls
    // back to the first template. The gold of 0 does not matter, as the box is opened free.
    WinScene s(0, {{"X", -1, 0.5f, c.rank}});
    s.win->WinNewCar(true);
    EXPECT_EQ(s.win->rankStar1Image->activeSelf(), c.one) << c.rank;
    EXPECT_EQ(s.win->rankStar2Image->activeSelf(), c.two) << c.rank;
    EXPECT_EQ(s.win->rankStar3Image->activeSelf(), c.three) << c.rank;
  }
  // Any other rank leaves them as they were.
  for (int odd : {-1, 0, 4}) {
    WinScene s(0, {{"X", -1, 0.5f, odd}});
    // Hiding just the middle star gives a mixed state, so code that switched the stars all on or
    // all off would be noticed.
    s.win->rankStar2Image->setActive(false);
    s.win->WinNewCar(true);
    EXPECT_TRUE(s.win->rankStar1Image->activeSelf());
    EXPECT_FALSE(s.win->rankStar2Image->activeSelf());
    EXPECT_TRUE(s.win->rankStar3Image->activeSelf());
  }
}

TEST(WinACar, UsingTheCarSelectsItForTheNextLoadOnly) {
  WinScene s;
  s.onlyWin(1);
  GameObject* playerCar = s.shop->currentCarObject();
  s.win->WinNewCar(true);
  // Kept as a Ref, so the test can see that the displayed car is destroyed once the choice is
  // made.
  Ref<GameObject> display = s.win->displayCar();
  // Stores roster entry 3 and puts the stage back to its closed box. The player's car in the world
  // stays the same object, so the choice takes effect at the next load.
  s.win->SelectCurrentCar();
  EXPECT_EQ(s.gw.store.get("selectedCar"), 3);
  EXPECT_EQ(s.shop->currentCarObject(), playerCar);
  EXPECT_FALSE(s.win->changeToNewCarDialog->activeSelf());
  EXPECT_TRUE(s.win->winACarButton->activeSelf());
  EXPECT_TRUE(s.win->presentBox->activeSelf());
  EXPECT_FALSE(s.win->speedBar->gameObject()->activeSelf());
  s.gw.frames(1);
  EXPECT_FALSE(display);
}

TEST(WinACar, KeepingTheOldCarKeepsTheSelectionButNotTheLock) {
  WinScene s;
  s.onlyWin(1);
  s.win->WinNewCar(true);
  s.win->NoSelectCurrentCar();
  // Declining leaves the selection at entry 0, but the won car stays unlocked and can be chosen
  // later.
  EXPECT_EQ(s.gw.store.get("selectedCar"), 0);
  EXPECT_EQ(s.shop->IsCarUnlocked(3), 1);
  EXPECT_TRUE(s.win->winACarButton->activeSelf());
  EXPECT_FALSE(s.win->changeToNewCarDialog->activeSelf());
}

TEST(WinACar, ALateWinReplacesTheDisplayedCar) {
  WinScene s;
  s.win->WinNewCar(true);
  Ref<GameObject> first = s.win->displayCar();
  // The second win comes before the dialog of the first was answered, so the box itself must
  // remove the car still on display.
  s.win->WinNewCar(true);
  s.gw.frames(1);
  EXPECT_FALSE(first);
  EXPECT_NE(s.win->displayCar(), nullptr);
}

TEST(WinACar, PresentRewardOpensTheBoxFreeAndHidesTheAdButton) {
  // 10 gold is far below the price, so an open box shows that the reward path does not charge.
  WinScene s(10);
  auto* ads = addHidden<ADManagerForThisGame>(s.gw.w(), "ads");
  ads->winScene = s.win;
  // With ads switched off the request still grants its reward, so the test needs no ad to play.
  ads->isADEnable = false;
  show(ads);
  ads->RequestReward(ADManagerForThisGame::PRESENT);
  s.gw.frames(1);
  EXPECT_NE(s.win->displayCar(), nullptr);
  EXPECT_EQ(s.shop->GetGold(), 10);
  EXPECT_FALSE(s.win->winACarADButton->activeSelf());
}

TEST(WinACar, BadStarListsNeverCrashAndAnEmptyRootKeepsTheGold) {
  {
    WinScene s(3000);
    s.win->star1Cars.clear();
    // This list is not empty but holds an empty reference, so looking at its size alone would not
    // be enough.
    s.win->star2Cars = {Ref<GameObject>()};
    s.win->star3Cars.clear();
    // 3000 gold pays for three openings. The other 17 calls are refused and leave both the gold at
    // 0 and the car of the third win on display.
    for (int i = 0; i < 20; ++i) s.win->WinNewCar(false);  // falls back to the first template
    EXPECT_EQ(s.shop->GetGold(), 0);
    EXPECT_EQ(s.win->displayCar()->name(), "A");
  }
  {
    WinScene s(3000, {});
    s.win->WinNewCar(false);
    // With no template to win, the box must find that out before it takes the price.
    EXPECT_EQ(s.shop->GetGold(), 3000);
    EXPECT_EQ(s.win->displayCar(), nullptr);
    EXPECT_TRUE(s.gw.log.contains("present box stays closed"));
  }
  {
    // A listed template with an empty colour list has no roster entry: its
    // number would be the next template's (C = 1), which must not be unlocked.
    WinScene s(3000, {{"B", -1}, {"Empty", 0}, {"C", -1}});
    s.onlyWin(1);
    s.win->WinNewCar(true);
    EXPECT_EQ(s.shop->IsCarUnlocked(1), 0);
    EXPECT_TRUE(s.gw.log.contains("no colour variant"));
    // Accepting a car that has no roster entry must leave the stored selection as it was.
    s.win->SelectCurrentCar();
    EXPECT_EQ(s.gw.store.get("selectedCar"), 0);
  }
}

}  // namespace
}  // namespace bv::test::econ
