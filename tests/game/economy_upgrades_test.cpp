// The upgrade shop: prices, the level range and "Lv.MAX", ratios, the button
// phases per track and scene, the advertisement offer and its reward.
#include <climits>
#include <functional>

#include <gtest/gtest.h>

#include "ads/ADManagerForThisGame.h"
#include "ads/AltNetworkAds.h"
#include "core/ui/UIButton.h"
#include "core/ui/UISlider.h"
#include "core/ui/UIText.h"
#include "economy/LevelUpManager.h"
#include "economy/Shop.h"
#include "economy_test_scene.h"

namespace bv::test::econ {
namespace {

struct UpgradeScene {
  EconWorld gw;
  Shop* shop = nullptr;
  LevelUpManager* up = nullptr;
  ADManagerForThisGame* ads = nullptr;
  AltNetworkAds* network = nullptr;

  explicit UpgradeScene(int gold = 100000, std::vector<int> max = {10, 10, 10}) {
    World& w = gw.w();
    gw.store.set("Gold", gold);
    shop = addHidden<Shop>(w, "shop");
    shop->carsRoot = makeCarsRoot(w, {{"A", -1}});
    show(shop);

    network = w.createObject("alt")->addComponent<AltNetworkAds>();
    ads = addHidden<ADManagerForThisGame>(w, "ads");
    ads->altNetworkAds = network;
    show(ads);

    up = addHidden<LevelUpManager>(w, "upgrades");
    GameObject* panel = w.createObject("upgradePanel");
    for (int i = 0; i < 3; ++i) {
      const std::string n = std::to_string(i);
      up->levelUpButtons.push_back(w.createObject("button" + n, &panel->transform())->addComponent<UIButton>());
      up->levelUpADs.push_back(w.createObject("ad" + n, &panel->transform()));
      up->levelUpLV.push_back(w.createObject("lv" + n, &panel->transform())->addComponent<UIText>());
      up->levelUpPrice.push_back(w.createObject("price" + n, &panel->transform())->addComponent<UIText>());
      up->testSlider.push_back(w.createObject("slider" + n, &panel->transform())->addComponent<UISlider>());
    }
    up->levelUpBasePrices = {100, 200, 300};
    up->levelUpAddPrices = {50, 60, 70};
    up->levelUpMax = std::move(max);
    up->shop = shop;
    ads->levelUpManager = up;
    show(up);
  }

  UIButton& button(int i) { return *up->levelUpButtons[static_cast<size_t>(i)]; }
  bool marker(int i) { return up->levelUpADs[static_cast<size_t>(i)]->activeSelf(); }
  std::string lv(int i) { return up->levelUpLV[static_cast<size_t>(i)]->text(); }
  std::string price(int i) { return up->levelUpPrice[static_cast<size_t>(i)]->text(); }
  int level(int i) { return gw.store.get(LevelUpManager::levelKey(i)); }
  int gold() { return shop->GetGold(); }
  // Press the track's button, as the player does, then run a frame.
  bool press(int i) {
    const bool took = button(i).click();
    gw.frames(1);
    return took;
  }
  void setAdReady(bool ready) { network->isLoadedReward = ready; }
  // The shown advertisement finishes with its reward.
  void finishAd() {
    network->isAdClosed = true;
    network->isRewardSuccess = true;
    gw.frames(1);
  }
  // The scene wiring of the buttons.
  void wire() {
    for (int i = 0; i < 3; ++i) button(i).onClick.add([this, i] { up->LevelUp(i); }, up);
  }
};

TEST(Upgrades, FreshInstallStartsEveryTrackAtLevelOneAndBasePrice) {
  UpgradeScene s;
  s.gw.frames(1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s.level(i), 1);
    EXPECT_EQ(s.lv(i), "Lv.1");
    EXPECT_FLOAT_EQ(s.up->GetLevelUpLVRatio(i), 0.1f);
    EXPECT_TRUE(s.button(i).interactable);
    EXPECT_FALSE(s.marker(i));
    EXPECT_FLOAT_EQ(s.up->testSlider[static_cast<size_t>(i)]->maxValue(), 10);
  }
  EXPECT_EQ(s.price(0), "100");
  EXPECT_EQ(s.price(1), "200");
  EXPECT_EQ(s.price(2), "300");
}

TEST(Upgrades, PriceGrowsByTheIncreasePerLevelAndSaturates) {
  UpgradeScene s;
  const struct {
    int level, price;
  } cases[] = {{0, 100}, {1, 100}, {2, 150}, {3, 200}, {10, 550}, {-4, 100}};
  for (const auto& c : cases) {
    s.gw.store.set("LevelUp0", c.level);
    EXPECT_EQ(s.up->GetLevelUpPrice(0), c.price) << c.level;
  }
  s.up->levelUpAddPrices[0] = INT_MAX / 2;
  s.gw.store.set("LevelUp0", 5);
  EXPECT_EQ(s.up->GetLevelUpPrice(0), INT_MAX);
}

TEST(Upgrades, RatioReachesOneAtTheMaximumAndStaysWithinZeroToOne) {
  UpgradeScene s;
  const struct {
    int level, max;
    float ratio;
  } cases[] = {{1, 10, 0.1f}, {5, 10, 0.5f}, {10, 10, 1.0f}, {11, 10, 1.0f}, {-3, 10, 0.0f},
               {1, 0, 1.0f},  {0, 0, 0.0f},  {3, -2, 1.0f}};
  for (const auto& c : cases) {
    s.gw.store.set("LevelUp1", c.level);
    s.up->levelUpMax[1] = c.max;
    EXPECT_FLOAT_EQ(s.up->GetLevelUpLVRatio(1), c.ratio) << c.level << "/" << c.max;
  }
}

TEST(Upgrades, NineUpgradesReachLvTenTheTenthReachesMax) {
  // One gold upgrade per scene load, so the advertisement offer never arms.
  int level = 1;
  for (int n = 0; n < 9; ++n) {
    UpgradeScene s;
    s.wire();
    s.gw.store.set("LevelUp2", level);
    s.gw.frames(1);
    ASSERT_TRUE(s.press(2)) << n;
    level = s.level(2);
  }
  EXPECT_EQ(level, 10);

  UpgradeScene s;
  s.wire();
  s.gw.store.set("LevelUp2", level);
  s.gw.frames(1);
  EXPECT_EQ(s.lv(2), "Lv.10");
  EXPECT_EQ(s.price(2), std::to_string(300 + 70 * 9));
  EXPECT_FLOAT_EQ(s.up->GetLevelUpLVRatio(2), 1.0f);
  EXPECT_FALSE(s.up->IsLeveUpMax(2));
  EXPECT_TRUE(s.button(2).interactable);

  const int gold = s.gold();
  EXPECT_TRUE(s.press(2));
  EXPECT_EQ(s.level(2), 11);
  EXPECT_EQ(s.gold(), gold - (300 + 70 * 9));
  EXPECT_EQ(s.lv(2), "Lv.MAX");
  EXPECT_EQ(s.price(2), "");
  EXPECT_FALSE(s.button(2).interactable);
  EXPECT_FALSE(s.marker(2));

  // At the maximum nothing raises it any more.
  s.up->LevelUp(2);
  s.up->LevelUpWithAD(2);
  EXPECT_EQ(s.level(2), 11);
  EXPECT_EQ(s.gold(), gold - 930);
  EXPECT_FALSE(s.up->adUpgradeDone(2));
}

TEST(Upgrades, TwoGoldUpgradesArmTheOfferAndTheThirdPressRequestsAnAd) {
  UpgradeScene s;
  s.wire();
  s.setAdReady(true);
  s.gw.frames(1);
  const int gold = s.gold();
  EXPECT_TRUE(s.press(1));
  EXPECT_TRUE(s.press(1));
  EXPECT_EQ(s.level(1), 3);
  EXPECT_EQ(s.gold(), gold - 200 - 260);
  EXPECT_EQ(s.gw.vibration->count(), 2);
  EXPECT_TRUE(s.up->offerArmed(1));
  EXPECT_TRUE(s.marker(1));
  EXPECT_FALSE(s.up->offerArmed(0));

  s.ads->rewardIndex = -1;
  EXPECT_TRUE(s.press(1));
  EXPECT_EQ(s.ads->rewardIndex, ADManagerForThisGame::UPGRADE2);
  EXPECT_EQ(s.level(1), 3);  // nothing until the advertisement finishes
  EXPECT_EQ(s.gold(), gold - 460);

  s.finishAd();
  EXPECT_EQ(s.level(1), 4);
  EXPECT_EQ(s.gold(), gold - 460);  // free
  EXPECT_EQ(s.gw.vibration->count(), 2);
  EXPECT_TRUE(s.up->adUpgradeDone(1));
  s.gw.frames(1);
  // Used: disabled for the rest of the scene.
  EXPECT_FALSE(s.button(1).interactable);
  EXPECT_FALSE(s.marker(1));
  EXPECT_FALSE(s.press(1));
  EXPECT_EQ(s.level(1), 4);
}

TEST(Upgrades, ShortGoldArmsTheOfferAtOnce) {
  // 150 gold: track 0 (100) is affordable, tracks 1 (200) and 2 (300) are not.
  UpgradeScene s(150);
  s.wire();
  s.setAdReady(true);
  s.gw.frames(1);
  EXPECT_FALSE(s.up->offerArmed(0));
  EXPECT_TRUE(s.up->offerArmed(1));
  EXPECT_TRUE(s.marker(1));
  EXPECT_TRUE(s.button(1).interactable);  // pressable for the advertisement
  EXPECT_TRUE(s.press(2));
  EXPECT_EQ(s.ads->rewardIndex, ADManagerForThisGame::UPGRADE3);
  EXPECT_EQ(s.gold(), 150);
}

TEST(Upgrades, OfferWithoutAnAdvertisementDisablesAShortButton) {
  UpgradeScene s(150);
  s.wire();
  s.setAdReady(false);
  s.gw.frames(1);
  EXPECT_TRUE(s.up->offerArmed(1));
  EXPECT_FALSE(s.button(1).interactable);
  EXPECT_FALSE(s.marker(1));
  EXPECT_TRUE(s.button(0).interactable);  // still buying
  // An advertisement becomes available: the offer shows.
  s.setAdReady(true);
  s.gw.frames(1);
  EXPECT_TRUE(s.button(1).interactable);
  EXPECT_TRUE(s.marker(1));
}

TEST(Upgrades, ArmedOfferStaysArmedWhenTheGoldComesBack) {
  UpgradeScene s(150);
  s.wire();
  s.gw.frames(1);
  ASSERT_TRUE(s.up->offerArmed(2));
  s.shop->SetGold(100000);
  s.gw.frames(1);
  EXPECT_TRUE(s.up->offerArmed(2));
  // With gold but no advertisement the button stays pressable, and a press
  // asks for an advertisement rather than spending gold.
  EXPECT_TRUE(s.button(2).interactable);
  EXPECT_TRUE(s.press(2));
  EXPECT_EQ(s.level(2), 1);
  EXPECT_EQ(s.gold(), 100000);
}

TEST(Upgrades, OfferWaitingWithGoldKeepsTheMarkerAsItWas) {
  UpgradeScene s;
  s.wire();
  s.setAdReady(true);
  s.gw.frames(1);
  s.press(0);
  s.press(0);
  ASSERT_TRUE(s.marker(0));
  s.setAdReady(false);  // the advertisement went away; the gold suffices
  s.gw.frames(2);
  EXPECT_TRUE(s.marker(0));
  EXPECT_TRUE(s.button(0).interactable);
  s.shop->SetGold(0);  // now it does not
  s.gw.frames(1);
  EXPECT_FALSE(s.marker(0));
  EXPECT_FALSE(s.button(0).interactable);
}

TEST(Upgrades, AnAdUpgradeLastsOneSceneOnly) {
  int levelAfter = 0;
  {
    UpgradeScene s;
    s.gw.frames(1);
    s.up->LevelUpWithAD(0);
    s.gw.frames(1);
    EXPECT_FALSE(s.button(0).interactable);
    levelAfter = s.level(0);
  }
  UpgradeScene next;  // the next scene load, same stored level
  next.gw.store.set("LevelUp0", levelAfter);
  next.gw.frames(1);
  EXPECT_TRUE(next.button(0).interactable);
  EXPECT_FALSE(next.up->adUpgradeDone(0));
  EXPECT_EQ(next.level(0), 2);
}

TEST(Upgrades, AdvertisementsOffGrantTheUpgradeAtTheNextTick) {
  UpgradeScene s(150);
  s.wire();
  s.ads->isADEnable = false;
  s.gw.frames(1);
  ASSERT_TRUE(s.up->offerArmed(1));
  s.button(1).interactable = true;  // no ad ready: the tick disabled it; the operation is what is tested
  s.up->LevelUp(1);
  s.gw.frames(1);
  EXPECT_EQ(s.level(1), 2);
  EXPECT_EQ(s.gold(), 150);
}

TEST(Upgrades, NotEnoughGoldDoesNothing) {
  UpgradeScene s(99);
  s.gw.frames(1);
  s.up->LevelUp(0);  // armed by the short gold, no advertisement: dropped
  EXPECT_EQ(s.level(0), 1);
  EXPECT_EQ(s.gold(), 99);
  EXPECT_EQ(s.gw.vibration->count(), 0);
}

TEST(Upgrades, TestSliderWritesTheTruncatedValue) {
  UpgradeScene s;
  s.gw.frames(1);
  const struct {
    float value;
    int level;
  } cases[] = {{3.7f, 3}, {3.0f, 3}, {0.99f, 0}, {10.0f, 10}};
  for (const auto& c : cases) {
    s.up->testSlider[0]->setValue(c.value);
    s.up->TestSliderChanged(0);
    EXPECT_EQ(s.level(0), c.level) << c.value;
  }
}

TEST(Upgrades, LabelsShowWhatTheStoreHoldsEveryFrame) {
  UpgradeScene s;
  s.gw.frames(1);
  // Another writer of the level between frames, up to the maximum and back.
  const struct {
    int level;
    const char *lv, *price;
    bool interactable;
  } cases[] = {{4, "Lv.4", "250", true},   {11, "Lv.MAX", "", false}, {10, "Lv.10", "550", true},
               {-7, "Lv.-7", "100", true}, {11, "Lv.MAX", "", false}, {1, "Lv.1", "100", true}};
  for (const auto& c : cases) {
    s.gw.store.set("LevelUp0", c.level);
    s.gw.frames(1);
    EXPECT_EQ(s.lv(0), c.lv) << c.level;
    EXPECT_EQ(s.price(0), c.price) << c.level;
    EXPECT_EQ(s.button(0).interactable, c.interactable) << c.level;
  }
  // A label written by someone else is put right at the next frame, though
  // the level did not change.
  s.up->levelUpLV[1]->setText("stale");
  s.up->levelUpPrice[1]->setText("");
  s.button(1).interactable = false;
  s.gw.frames(1);
  EXPECT_EQ(s.lv(1), "Lv.1");
  EXPECT_EQ(s.price(1), "200");
  EXPECT_TRUE(s.button(1).interactable);
}

// Runs `run` whenever its object is shown, as a hook that reaches the ads
// or the wallet would.
class OnShow : public Comp<OnShow> {
 public:
  std::function<void()> run;
  void onEnable() override {
    if (run) run();
  }
};

TEST(Upgrades, AMarkerShownDuringTheTickMakesTheNextTrackAskTheAdsAgain) {
  UpgradeScene s(150);  // tracks 1 and 2 short of gold: both offers arm
  s.wire();
  AltNetworkAds* network = s.network;
  s.up->levelUpADs[1]->addComponent<OnShow>()->run = [network] { network->isLoadedReward = false; };
  s.setAdReady(true);
  s.gw.frames(1);
  EXPECT_TRUE(s.marker(1));
  EXPECT_FALSE(s.network->isLoadedReward);
  // Track 2 came after the ad went: no marker, and short of gold, no button.
  EXPECT_TRUE(s.up->offerArmed(2));
  EXPECT_FALSE(s.marker(2));
  EXPECT_FALSE(s.button(2).interactable);
  // The next frame asks afresh: marker 1 goes too.
  s.gw.frames(1);
  EXPECT_FALSE(s.marker(1));
  // A new ad: marker 1 shows and takes it again before track 2 asks.
  s.setAdReady(true);
  s.gw.frames(1);
  EXPECT_TRUE(s.marker(1));
  EXPECT_FALSE(s.marker(2));
}

TEST(Upgrades, AMarkerShownDuringTheTickMakesTheNextTrackReadTheGoldAgain) {
  UpgradeScene s;
  s.wire();
  s.gw.frames(1);
  ASSERT_TRUE(s.press(1));
  ASSERT_TRUE(s.press(1));  // two gold upgrades arm track 1's offer
  ASSERT_TRUE(s.up->offerArmed(1));
  ASSERT_FALSE(s.marker(1));  // no ad yet
  Shop* shop = s.shop;
  s.up->levelUpADs[1]->addComponent<OnShow>()->run = [shop] { shop->SetGold(0); };
  s.setAdReady(true);
  s.gw.frames(1);
  EXPECT_TRUE(s.marker(1));
  EXPECT_EQ(s.gold(), 0);
  // Track 2 saw the gold go: short now, so its offer arms and shows at once.
  EXPECT_TRUE(s.up->offerArmed(2));
  EXPECT_TRUE(s.marker(2));
  EXPECT_FALSE(s.up->offerArmed(0)) << "track 0 came before the gold went";
}

TEST(Upgrades, ASliderBoundThatMovesMakesTheNextTrackReadTheGoldAgain) {
  UpgradeScene s;
  s.gw.frames(1);
  UISlider& slider = *s.up->testSlider[1];
  slider.setValue(10);
  Shop* shop = s.shop;
  slider.onValueChanged.add([shop](float) { shop->SetGold(0); });
  // A lower maximum pulls the slider's value down, which runs its handler.
  s.up->levelUpMax[1] = 5;
  s.gw.frames(1);
  EXPECT_FLOAT_EQ(slider.value(), 5);
  EXPECT_EQ(s.gold(), 0);
  EXPECT_FALSE(s.up->offerArmed(1)) << "track 1 was past its gold test";
  EXPECT_TRUE(s.up->offerArmed(2));
}

TEST(Upgrades, ShortListsAndBadIndicesNeverCrash) {
  UpgradeScene s;
  s.up->levelUpButtons.resize(1);
  s.up->levelUpLV.clear();
  s.up->levelUpBasePrices = {5};
  s.up->levelUpMax = {0};
  s.gw.frames(2);
  EXPECT_EQ(s.up->GetLevelUpPrice(2), 0);
  EXPECT_TRUE(s.up->IsLeveUpMax(0));
  for (int bad : {-1, 3, INT_MAX}) {
    s.up->LevelUp(bad);
    s.up->LevelUpWithAD(bad);
    s.up->TestSliderChanged(bad);
    EXPECT_EQ(s.up->GetLevelUpLV(bad), 0);
    EXPECT_TRUE(s.up->IsLeveUpMax(bad));
  }
  EXPECT_TRUE(s.gw.log.contains("no upgrade track 3"));
  EXPECT_FALSE(s.gw.store.has("LevelUp3"));
}

}  // namespace
}  // namespace bv::test::econ
