// The gold wallet and the car roster: store keys and defaults, spending,
// saturation, the roster index over colour variants, and the car swap.
#include <climits>

#include <gtest/gtest.h>

#include "economy/Roster.h"
#include "economy/Shop.h"
#include "economy_test_scene.h"
#include "stage/StageManager.h"
#include "stage/StreamingManager.h"
#include "ui/UIManager.h"
#include "vehicle/CarFollow.h"
#include "vehicle/SmoothFollow.h"

namespace bv::test::econ {
namespace {

// Set up in two steps: the constructor builds only the car templates, and makeShop creates the
// shop. Between the two a test can write store keys, which the shop then finds when it loads. The
// store belongs to gw and outlives a shop, so a second makeShop acts as the next start of the
// game.
struct WalletScene {
  EconWorld gw;
  GameObject* cars = nullptr;
  Shop* shop = nullptr;

  // Builds the roster over `descs` with the stored keys as they are now.
  explicit WalletScene(const std::vector<CarDesc>& descs = abcRoster(), Vec3 rootAt = {3, 5, 7}) {
    cars = makeCarsRoot(gw.w(), descs, rootAt);
  }
  // carsRoot has to be set before show, because showing the shop loads the keys and already
  // creates the selected car from the templates.
  Shop* makeShop() {
    shop = addHidden<Shop>(gw.w(), "shop");
    shop->carsRoot = cars;
    show(shop);
    return shop;
  }
  // Null when the shop has made no car, as with an empty roster, so tests assert on it before they
  // use it.
  vehicleController* car() const {
    GameObject* o = shop->currentCarObject();
    return o ? o->getComponent<vehicleController>() : nullptr;
  }
};

TEST(Wallet, FreshInstallHasDefaultGoldEntryZeroUnlockedAndItsCar) {
  WalletScene s;
  s.makeShop();
  auto& store = s.gw.store;
  // Read from the store itself, which shows that the default of 200 was written and not just
  // returned by GetGold.
  EXPECT_EQ(store.get("Gold"), 200);
  EXPECT_EQ(s.shop->GetGold(), 200);
  EXPECT_EQ(store.get("selectedCar"), 0);
  EXPECT_EQ(s.shop->selectedCar, 0);
  // One key per template, written at creation; entry 0 unlocked.
  EXPECT_EQ(store.get("Car0", -1), 1);
  EXPECT_TRUE(store.has("Car1"));
  EXPECT_TRUE(store.has("Car2"));
  // Creation writes keys for the three templates, Car0 to Car2, although the roster has six
  // entries. Entries 3 to 5 have no key yet and still have to read as locked.
  EXPECT_FALSE(store.has("Car3"));
  for (int i = 1; i < 6; ++i) EXPECT_EQ(s.shop->IsCarUnlocked(i), 0) << i;
  EXPECT_EQ(s.shop->rosterSize(), 6);
  ASSERT_NE(s.car(), nullptr);
  EXPECT_EQ(s.shop->currentCarObject()->name(), "A");
  EXPECT_EQ(liveCars(s.gw.w()), 1);
}

TEST(Wallet, StoredValuesAreKeptAtCreation) {
  WalletScene s;
  // All three keys are written before the shop exists. Loading must not replace 57 with the
  // default 200, and index 3 must give B, because A takes 0 to 2.
  s.gw.store.set("Gold", 57);
  s.gw.store.set("selectedCar", 3);
  s.gw.store.set("Car2", 1);
  s.makeShop();
  EXPECT_EQ(s.shop->GetGold(), 57);
  EXPECT_EQ(s.shop->selectedCar, 3);
  EXPECT_EQ(s.shop->IsCarUnlocked(2), 1);
  EXPECT_EQ(s.shop->currentCarObject()->name(), "B");
}

TEST(Wallet, UseGoldSpendsOnlyWhatIsStored) {
  // Spending succeeds when the amount is not negative and the stored gold covers it. Spending 0
  // from 200 is fine, but spending 0 from -50 fails, since -50 is less than 0. A refused call
  // leaves the gold unchanged.
  struct Case {
    int stored, use;
    bool ok;
    int after;
  } cases[] = {
      {200, 200, true, 0},   {200, 201, false, 200}, {200, 0, true, 200},       {200, 1, true, 199},
      {0, 1, false, 0},      {-50, 0, false, -50},   {INT_MAX, INT_MAX, true, 0}, {100, -5, false, 100},
  };
  WalletScene s;
  s.makeShop();
  for (const Case& c : cases) {
    s.shop->SetGold(c.stored);
    EXPECT_EQ(s.shop->UseGold(c.use), c.ok) << c.stored << " - " << c.use;
    EXPECT_EQ(s.shop->GetGold(), c.after) << c.stored << " - " << c.use;
  }
  // Spending must never add gold.
  s.shop->SetGold(10);
  // INT_MIN has no positive counterpart in int and 10 - INT_MIN overflows, so the sign must be
  // tested before any arithmetic is done with the amount.
  EXPECT_FALSE(s.shop->UseGold(INT_MIN));
  EXPECT_EQ(s.shop->GetGold(), 10);
  EXPECT_TRUE(s.gw.log.contains("negative amount"));
}

TEST(Wallet, GoldSumsSaturateInsteadOfOverflowing) {
  WalletScene s;
  s.makeShop();
  // The true sum would be 5 above INT_MAX. Signed overflow is undefined in C++, so the sum has to
  // be clamped without first being formed in an int.
  s.shop->SetGold(INT_MAX - 5);
  s.shop->GainGold(10);
  EXPECT_EQ(s.shop->GetGold(), INT_MAX);

  // The same at the lower end: a gain may be negative, and INT_MIN + 5 - 10 stops at INT_MIN.
  s.shop->SetGold(INT_MIN + 5);
  s.shop->GainGold(-10);
  EXPECT_EQ(s.shop->GetGold(), INT_MIN);

  // Staged gold saturates too, and lands in the store whole.
  s.shop->SetGold(1000);
  s.shop->GainCurrentGold(INT_MAX);
  // The second gain would double the staged sum, so it is clamped there. Applying it to the stored
  // 1000 needs a second clamp.
  s.shop->GainCurrentGold(INT_MAX);
  EXPECT_EQ(s.shop->GetCurrentGold(), INT_MAX);
  s.shop->ApplyCurrentGold();
  EXPECT_EQ(s.shop->GetGold(), INT_MAX);
  EXPECT_EQ(s.shop->GetCurrentGold(), 0);
}

TEST(Wallet, RunGoldIsStagedThenAppliedAndMayBeNegative) {
  WalletScene s;
  s.makeShop();
  // 30 - 80 stages -50, and applying that to the default 200 gives 150.
  s.shop->GainCurrentGold(30);
  s.shop->GainCurrentGold(-80);
  EXPECT_EQ(s.shop->GetGold(), 200);  // nothing stored until applied
  EXPECT_EQ(s.shop->GetCurrentGold(), -50);
  s.shop->ApplyCurrentGold();
  EXPECT_EQ(s.shop->GetGold(), 150);
  EXPECT_EQ(s.shop->GetCurrentGold(), 0);
  // The first apply set the staged sum back to 0, so a second one adds nothing and a run cannot be
  // paid twice.
  s.shop->ApplyCurrentGold();
  EXPECT_EQ(s.shop->GetGold(), 150);
}

TEST(Wallet, UnlockWritesOnceAndSelectDoesNotSwap) {
  WalletScene s;
  s.makeShop();
  // The result tells whether the call changed the lock: true the first time, false when the entry
  // is already open.
  EXPECT_TRUE(s.shop->UnlockCar(5));
  EXPECT_EQ(s.shop->IsCarUnlocked(5), 1);
  EXPECT_FALSE(s.shop->UnlockCar(5));
  EXPECT_FALSE(s.shop->UnlockCar(0));  // entry 0 is unlocked at every start
  // An index beyond the roster reads as locked.
  EXPECT_EQ(s.shop->IsCarUnlocked(99), 0);

  GameObject* before = s.shop->currentCarObject();
  // SelectCar updates the key and the field but leaves the car in the world alone. The swap takes
  // a separate call to ChangeCarToSelected.
  s.shop->SelectCar(4);
  EXPECT_EQ(s.gw.store.get("selectedCar"), 4);
  EXPECT_EQ(s.shop->selectedCar, 4);
  EXPECT_EQ(s.shop->currentCarObject(), before);
}

TEST(Wallet, EntryZeroIsUnlockedAgainAtTheNextLoad) {
  WalletScene s;
  s.makeShop();
  // Locks the entry directly in the store, behind the shop's back. The next shop must repair it at
  // load, so there is a car to fall back on.
  s.gw.store.set("Car0", 0);
  s.gw.w().destroy(s.shop->gameObject());
  s.gw.frames(1);
  s.makeShop();
  EXPECT_EQ(s.gw.store.get("Car0"), 1);
}

// The roster index over (template, colour): A0..A2 = 0..2, B = 3, C0 = 4, C1 = 5.
TEST(Wallet, SwapClonesTheEntryOfTheRosterIndexInItsColour) {
  // Each template takes as many indices as it has colours. For index 4, A uses up three and B one,
  // which leaves 0, the first colour of C. B has no colour list and keeps its base material.
  const struct {
    int index;
    const char* tpl;
    const char* material;
  } cases[] = {{0, "A", "A-0"}, {1, "A", "A-1"}, {2, "A", "A-2"}, {3, "B", "B-base"}, {4, "C", "C-0"}, {5, "C", "C-1"}};
  for (const auto& c : cases) {
    WalletScene s;
    s.gw.store.set("selectedCar", c.index);
    s.makeShop();
    ASSERT_NE(s.car(), nullptr) << c.index;
    EXPECT_EQ(s.shop->currentCarObject()->name(), c.tpl) << c.index;
    EXPECT_EQ(bodyMaterialName(s.car()->vehicleBody.get()), c.material) << c.index;
    EXPECT_EQ(s.gw.store.get("selectedCar"), c.index);
  }
}

TEST(Wallet, SingleVariantKeepsItsOwnMaterial) {
  // A list with one colour counts as one entry but is not painted: the body stays "Solo-base" and
  // does not become "Solo-0".
  WalletScene s({{"Solo", 1}, {"B", -1}});
  s.makeShop();
  EXPECT_EQ(bodyMaterialName(s.car()->vehicleBody.get()), "Solo-base");
}

TEST(Wallet, TemplateWithEmptyColourListIsSkippedAndShiftsNoIndex) {
  // The entries add up to 3 + 0 + 1 + 2 = 6, so B keeps index 3 and the second colour of C keeps
  // index 5, as if the empty template were not there.
  WalletScene s({{"A", 3}, {"Empty", 0}, {"B", -1}, {"C", 2}});
  EXPECT_EQ(rosterSize(s.cars), 6);
  s.gw.store.set("selectedCar", 3);
  s.makeShop();
  EXPECT_EQ(s.shop->currentCarObject()->name(), "B");
  s.shop->SelectCar(5);
  s.shop->ChangeCarToSelected();
  EXPECT_EQ(s.shop->currentCarObject()->name(), "C");
  EXPECT_EQ(bodyMaterialName(s.car()->vehicleBody.get()), "C-1");
}

TEST(Wallet, CloneStandsAtTheRootOnTheGroundAndIsShown) {
  // The car takes x and z from the root but not its height: y is 0.2, not 5.
  WalletScene s(abcRoster(), {3, 5, 7});
  s.makeShop();
  GameObject* o = s.shop->currentCarObject();
  EXPECT_TRUE(o->activeSelf());
  const Vec3 p = o->transform().position();
  EXPECT_FLOAT_EQ(p.x, 3);
  EXPECT_FLOAT_EQ(p.y, 0.2f);
  EXPECT_FLOAT_EQ(p.z, 7);
  // The templates it walked past (up to the selected one) are hidden.
  EXPECT_FALSE(s.cars->transform().child(0)->gameObject()->activeSelf());
}

TEST(Wallet, TwoSwapsLeaveOneCarAndRemoveTheOldRig) {
  WalletScene s;
  s.makeShop();
  vehicleController* first = s.car();
  // The parts must exist at the start. If they were empty already, the later checks that they are
  // gone would pass without proving anything.
  ASSERT_TRUE(first->physicsBody && first->suspensionBody && first->wheels);
  // A Ref turns false once its object is destroyed, so it can still be tested afterwards, where a
  // raw pointer would dangle.
  Ref<GameObject> oldCar = s.shop->currentCarObject();
  Ref<GameObject> oldParts[3] = {first->physicsBody, first->suspensionBody, first->wheels};

  s.shop->SelectCar(3);
  s.shop->ChangeCarToSelected();
  // No frame runs between the two swaps, so the car in the middle is made and replaced within one
  // frame and must not leave its rig behind.
  s.shop->SelectCar(5);
  s.shop->ChangeCarToSelected();
  s.gw.frames(1);

  EXPECT_FALSE(oldCar);
  for (auto& part : oldParts) EXPECT_FALSE(part);
  EXPECT_EQ(liveCars(s.gw.w()), 1);
  EXPECT_EQ(s.shop->currentCarObject()->name(), "C");
  // Exactly one rig: one physics, one suspension, one wheels root.
  int rigRoots = 0;
  // The physics, suspension and wheels objects have no parent, so removing the car object alone
  // would not take them along. Counting them by name suffix finds leftovers of any of the three
  // cars.
  for (auto& o : s.gw.w().objects())
    if (!o->isDestroyed() && !o->transform().parent() &&
        (o->name().ends_with(" physics") || o->name().ends_with(" suspension") || o->name().ends_with(" wheels")))
      ++rigRoots;
  EXPECT_EQ(rigRoots, 3);
}

TEST(Wallet, SwapHandsTheNewCarToEveryoneAndKeepsTheFollowers) {
  WalletScene s;
  World& w = s.gw.w();
  auto* stage = addHidden<StageManager>(w, "stage");
  auto* streaming = addHidden<StreamingManager>(w, "streaming");
  auto* follow = addHidden<CarFollow>(w, "follow");
  auto* ui = addHidden<UIManager>(w, "ui");
  auto* smooth = addHidden<SmoothFollow>(w, "smooth");
  GameObject* pivot = w.createObject("forward");
  // The pivot's z of 42 must arrive in the first car as forwardDist, which shows that the stage is
  // told about the car during the shop's load.
  pivot->transform().setPosition({0, 0, 42});
  stage->forwardPivot = pivot;

  s.shop = addHidden<Shop>(w, "shop");
  s.shop->carsRoot = s.cars;
  s.shop->stageManager = stage;
  s.shop->streamingManager = streaming;
  s.shop->carFollow = follow;
  s.shop->uiManager = ui;
  // All receivers are connected before this call, because the load already hands out the first
  // car.
  show(s.shop);

  vehicleController* first = s.car();
  EXPECT_EQ(stage->playerCar.get(), first);
  EXPECT_FLOAT_EQ(first->forwardDist, 42);
  // The followers are set on the first car only, so the second can have them only if the swap
  // copies them over.
  first->carFollow = follow;
  first->smoothFollow = smooth;

  s.shop->SelectCar(4);
  s.shop->ChangeCarToSelected();
  vehicleController* second = s.car();
  ASSERT_NE(second, first);
  EXPECT_EQ(stage->playerCar.get(), second);
  EXPECT_EQ(streaming->playerCar.get(), second);
  // The chase camera holds the car's GameObject, while the stage, streaming and UI managers hold
  // its vehicleController.
  EXPECT_EQ(follow->playerCar.get(), second->gameObject());
  EXPECT_EQ(ui->playerCar.get(), second);
  EXPECT_EQ(second->carFollow.get(), follow);
  EXPECT_EQ(second->smoothFollow.get(), smooth);
}

TEST(Wallet, SelectionOutsideTheRosterFallsBackToEntryZero) {
  // Valid indices are 0 to 5, so 6 is the first one past the end.
  for (int stored : {6, 99, -1, INT_MIN}) {
    WalletScene s;
    s.gw.store.set("selectedCar", stored);
    s.makeShop();
    ASSERT_NE(s.car(), nullptr) << stored;
    EXPECT_EQ(s.shop->currentCarObject()->name(), "A") << stored;
    EXPECT_EQ(s.shop->selectedCar, 0);
    // The fallback also corrects the stored key, so the bad value does not come back at the next
    // load.
    EXPECT_EQ(s.gw.store.get("selectedCar"), 0);
    EXPECT_TRUE(s.gw.log.contains("matches no roster entry"));
  }
}

TEST(Wallet, EmptyRosterMakesNoCarAndSaysSo) {
  // Two ways to reach zero entries: no templates at all, and one template whose colour list is
  // empty.
  for (const auto& descs : {std::vector<CarDesc>{}, std::vector<CarDesc>{{"Empty", 0}}}) {
    WalletScene s(descs);
    s.makeShop();
    EXPECT_EQ(s.shop->currentCarObject(), nullptr);
    EXPECT_EQ(liveCars(s.gw.w()), 0);
    EXPECT_TRUE(s.gw.log.contains("roster is empty"));
    // The shop also has to get through its frame updates without a car.
    s.gw.frames(2);
  }
}

}  // namespace
}  // namespace bv::test::econ
