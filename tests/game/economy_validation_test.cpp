// The scene checks of the economy and the screens: a sound scene passes,
// and each broken value gives one message naming the object and field.
#include <algorithm>

#include <gtest/gtest.h>

#include "economy/EconomyValidation.h"
#include "economy/LevelUpManager.h"
#include "economy/OfflineGold.h"
#include "economy/TimeStamp.h"
#include "ui/UIValidation.h"
#include "ui_test_scene.h"

namespace bv::test::econ {
namespace {

// Compares whole messages, so each expectation pins the object path, the index and the printed
// value, not just a fragment.
bool has(const std::vector<std::string>& errors, const std::string& text) {
  return std::any_of(errors.begin(), errors.end(), [&](const std::string& e) { return e == text; });
}

// Ends each message with a newline, so an empty result means no errors at all. Comparing the
// joined text also pins the number and the order of the messages.
std::string joined(const std::vector<std::string>& errors) {
  std::string out;
  for (const auto& e : errors) out += e + "\n";
  return out;
}

// An upgrade manager with three slots and no broken value. A test damages one thing in it, so a
// message that then appears can be traced to that change.
struct Upgrades {
  EconWorld gw;
  LevelUpManager* up = nullptr;
  Upgrades() {
    up = addHidden<LevelUpManager>(gw.w(), "upgrades");
    // The five object lists grow in step, one entry per slot, to match the three-element price and
    // maximum lists set after the loop.
    for (int i = 0; i < 3; ++i) {
      up->levelUpButtons.push_back(gw.w().createObject("b")->addComponent<UIButton>());
      up->levelUpADs.push_back(gw.w().createObject("a"));
      up->levelUpLV.push_back(gw.w().createObject("l")->addComponent<UIText>());
      up->levelUpPrice.push_back(gw.w().createObject("p")->addComponent<UIText>());
      up->testSlider.push_back(gw.w().createObject("s")->addComponent<UISlider>());
    }
    up->levelUpBasePrices = {100, 100, 100};
    up->levelUpAddPrices = {50, 50, 50};
    up->levelUpMax = {10, 10, 10};
    up->shop = addHidden<Shop>(gw.w(), "shop");
  }
};

TEST(EconomyUiChecks, TheTestSceneLacksOnlyWhatItLeavesOut) {
  UiScene s;  // no streaming manager and no chase camera in it
  // The full text is compared rather than searched, so a third message would fail the test, and so
  // would the two in the other order.
  EXPECT_EQ(joined(validateShop(s.shop(), "shop")), "shop.streamingManager must be set\nshop.carFollow must be set\n");
}

TEST(EconomyUiChecks, UpgradeListsPricesAndMaxima) {
  {
    // The undamaged fixture has to give no message first; otherwise the count of exactly one error
    // per case below would prove nothing.
    Upgrades u;
    EXPECT_EQ(joined(validateLevelUpManager(*u.up, "upgrades")), "");
  }
  // Each row damages one field. Value checks name the entry by its zero-based index, while length
  // checks print the size found: removing a button leaves 2, and an extra empty slider makes 4.
  // That fourth slider gives the length message alone, with no second message about entry 3 being
  // unset.
  const struct {
    // A lambda without captures converts to a plain function pointer, which lets the table hold
    // one per row.
    void (*breakIt)(LevelUpManager&);
    const char* message;
  } cases[] = {
      {[](LevelUpManager& m) { m.levelUpMax[1] = 0; }, "upgrades.levelUpMax[1] must be >= 1, got 0"},
      {[](LevelUpManager& m) { m.levelUpBasePrices[2] = -5; }, "upgrades.levelUpBasePrices[2] must be >= 1, got -5"},
      {[](LevelUpManager& m) { m.levelUpAddPrices = {1, 2}; }, "upgrades.levelUpAddPrices must have 3 entries, got 2"},
      {[](LevelUpManager& m) { m.levelUpButtons.pop_back(); }, "upgrades.levelUpButtons must have 3 entries, got 2"},
      {[](LevelUpManager& m) { m.levelUpLV[0].reset(); }, "upgrades.levelUpLV[0] must be set"},
      {[](LevelUpManager& m) { m.testSlider.push_back({}); }, "upgrades.testSlider must have 3 entries, got 4"},
      {[](LevelUpManager& m) { m.shop.reset(); }, "upgrades.shop must be set"},
  };
  for (const auto& c : cases) {
    // A new fixture for each row keeps the damage of earlier rows from adding messages to later
    // ones.
    Upgrades u;
    c.breakIt(*u.up);
    const auto errors = validateLevelUpManager(*u.up, "upgrades");
    // Exactly one message is required, so one broken value must not set off follow-on errors in
    // other fields.
    EXPECT_EQ(errors.size(), 1u) << joined(errors);
    EXPECT_TRUE(has(errors, c.message)) << joined(errors);
  }
}

TEST(EconomyUiChecks, RosterMustHoldHiddenCarsWithABody) {
  EconWorld gw;
  auto* shop = addHidden<Shop>(gw.w(), "shop");
  // A root without children gives 0 entries from 0 templates. Other references of this shop are
  // unset too, so the test searches for single messages instead of comparing the full text.
  shop->carsRoot = makeCarsRoot(gw.w(), {});
  auto errors = validateShop(*shop, "shop");
  EXPECT_TRUE(has(errors, "shop.carsRoot must hold at least one roster entry, got 0 (0 templates)")) << joined(errors);
  EXPECT_TRUE(has(errors, "shop.stageManager must be set"));

  // The number is the count of colours: 0 is an empty colour list, -1 is no list. "Empty" adds no
  // roster entry and the other two add one each, so the roster holds 2 and the complaint about an
  // empty roster must go away.
  shop->carsRoot = makeCarsRoot(gw.w(), {{"Empty", 0}, {"Shown", -1}, {"NoBody", -1}});
  GameObject* root = shop->carsRoot.get();
  root->transform().child(1)->gameObject()->setActive(true);
  root->transform().child(2)->gameObject()->getComponent<vehicleController>()->vehicleBody.reset();
  errors = validateShop(*shop, "shop");
  EXPECT_TRUE(has(errors, "shop.carsRoot child 1 'Shown' must be hidden (it is a template)")) << joined(errors);
  EXPECT_TRUE(has(errors, "shop.carsRoot child 2 'NoBody' vehicleController.vehicleBody must be set")) << joined(errors);
  EXPECT_FALSE(has(errors, "shop.carsRoot must hold at least one roster entry, got 0 (3 templates)"));
}

TEST(EconomyUiChecks, StarListsMustNameCarsOfTheirRankUnderTheRoot) {
  UiScene s;
  auto& win = *s.other().winACarScene->getComponent<WinACarScene>();
  GameObject* a = win.carsRoot->transform().child(0)->gameObject();  // rank 1
  GameObject* b = win.carsRoot->transform().child(1)->gameObject();  // rank 2
  // The first two lists each get a car of the right rank, so of the three only star3Cars can be
  // reported as empty.
  win.star1Cars = {a};
  win.star2Cars = {b};
  win.star3Cars = {};
  auto errors = validateWinACarScene(win, &s.shop(), "winACar");
  EXPECT_TRUE(has(errors, "winACar.star3Cars must not be empty")) << joined(errors);
  // Three entries fail for three different reasons: an object outside carsRoot, a car whose rank
  // is 2 instead of 3, and an empty reference. All three are reported in one pass, so the check
  // goes on after the first bad entry.
  win.star3Cars = {s.obj("endLine"), b, Ref<GameObject>()};
  errors = validateWinACarScene(win, &s.shop(), "winACar");
  EXPECT_TRUE(has(errors, "winACar.star3Cars[0] 'endLine' must be a child of carsRoot")) << joined(errors);
  EXPECT_TRUE(has(errors, "winACar.star3Cars[1] 'B' rankStar must be 3, got 2")) << joined(errors);
  EXPECT_TRUE(has(errors, "winACar.star3Cars[2] must be set")) << joined(errors);
  EXPECT_FALSE(has(errors, "winACar.star1Cars must not be empty"));
}

TEST(EconomyUiChecks, ScreenValues) {
  EconWorld gw;
  auto* saveMe = gw.w().createObject("p")->addComponent<SaveMeUI>();
  saveMe->timerText = gw.w().createObject("t")->addComponent<UIText>();
  saveMe->timerImage = gw.w().createObject("i")->addComponent<UIImage>();
  // With the text and the image set, the default countTime passes. Zero, tried next, is the first
  // value the strict "> 0" rule refuses.
  EXPECT_EQ(joined(validateSaveMeUI(*saveMe, "saveMe")), "");
  saveMe->countTime = 0;
  EXPECT_TRUE(has(validateSaveMeUI(*saveMe, "saveMe"), "saveMe.countTime must be > 0, got 0"));

  auto* offline = addHidden<OfflineGold>(gw.w(), "offline");
  // Nothing is filled in here, so the default gold of 0 and the missing clock are both reported by
  // the same call.
  const auto errors = validateOfflineGold(*offline, "offline");
  EXPECT_TRUE(has(errors, "offline.earnGold must be >= 1, got 0")) << joined(errors);
  EXPECT_TRUE(has(errors, "offline.timeStamp must be set")) << joined(errors);

  auto* stamp = gw.w().createObject("c")->addComponent<TimeStamp>();
  EXPECT_EQ(joined(validateTimeStamp(*stamp, "clock")), "");
  // The cast builds a unit outside 0..3 that has no name in the enum, and the message has to print
  // the raw number.
  stamp->unit = static_cast<TimeStamp::TimeUnit>(9);
  EXPECT_TRUE(has(validateTimeStamp(*stamp, "clock"), "clock.unit must be 0..3 (SECOND, MINUTE, HOUR, DAY), got 9"));
}

TEST(EconomyUiChecks, PanelsAndSideScreens) {
  UiScene s;
  // Both checks pass on the untouched scene, so the panel errors further down come from the two
  // assignments made in between.
  EXPECT_EQ(joined(validateUIManager(s.ui(), "ui")), "");
  EXPECT_EQ(joined(validateOtherScenes(s.other(), "otherScenes")), "");
  auto* garage = s.other().garageScene->getComponent<GarageScene>();
  auto errors = validateGarageScene(*garage, &s.shop(), "garage");
  EXPECT_TRUE(has(errors, "garage.speedBar must be set")) << joined(errors);
  garage->betweenDist = 0;
  errors = validateGarageScene(*garage, &s.shop(), "garage");
  EXPECT_TRUE(has(errors, "garage.betweenDist must be > 0, got 0")) << joined(errors);

  // This one assignment breaks two rules. Inside the UI manager two fields now share a panel, and
  // the side screens still point to the former coin panel, which no longer matches the manager's.
  // Each validator reports its own half.
  s.ui().coinUI = s.ui().winACarUI;
  // The object exists but has no SaveMeUI component, so the check must look at what the panel
  // carries and not just whether the reference is set.
  s.ui().saveMeUI = s.obj("endLine");
  errors = validateUIManager(s.ui(), "ui");
  EXPECT_TRUE(has(errors, "ui.coinUI must be its own panel, got the same as winACarUI")) << joined(errors);
  EXPECT_TRUE(has(errors, "ui.saveMeUI must carry a SaveMeUI countdown")) << joined(errors);
  errors = validateOtherScenes(s.other(), "otherScenes");
  EXPECT_TRUE(has(errors, "otherScenes.coinUI must be the UI manager's coinUI")) << joined(errors);
}

}  // namespace
}  // namespace bv::test::econ
