// The garage carousel: display cars in roster order, the scroll bar's steps
// and snapping, markers, stars, and selection that swaps the player car.
#include <cmath>

#include <gtest/gtest.h>

#include "core/ui/UIButton.h"
#include "core/ui/UIScrollbar.h"
#include "core/ui/UISlider.h"
#include "economy/GarageCar.h"
#include "economy/GarageScene.h"
#include "economy/Shop.h"
#include "economy_test_scene.h"

namespace bv::test::econ {
namespace {

// Drives the garage carousel in a headless world: a test builds a shop and a garage over the same
// car templates, steers with the buttons or the scroll bar, lets a frame pass and reads back
// index, positions, markers and speed. The roster is flattened to one entry per colour, so the
// index, the scroll value and the stored selection count entries, not cars. The garage starts from
// the shop's selection, so the shop is set up and shown before it. Most results are read after a
// frame; checks made without one are about what changes at once, or must not change yet.
constexpr Vec3 kCentre{5, 1, 2};
constexpr float kBetween = 3;

// The button handlers capture this, so a stage must stay where it was built: a copy or a move
// would leave them pointing at the old one.
struct GarageStage {
  EconWorld gw;
  GameObject* cars = nullptr;
  Shop* shop = nullptr;
  GarageScene* garage = nullptr;
  UIButton* leftButton = nullptr;
  UIButton* rightButton = nullptr;
  UIButton* selectButton = nullptr;

  // Shop and garage are added on hidden objects and shown once their fields are set, because
  // showing them runs their creation code. The frame at the end lets the first layout settle
  // before a test reads it.
  explicit GarageStage(const std::vector<CarDesc>& descs = abcRoster(), int selected = 0) {
    World& w = gw.w();
    gw.store.set("selectedCar", selected);
    cars = makeCarsRoot(w, descs);
    shop = addHidden<Shop>(w, "shop");
    shop->carsRoot = cars;
    show(shop);

    garage = addHidden<GarageScene>(w, "garageStage");
    garage->carsRoot = cars;
    garage->carCenterPosition = w.createObject("centre");
    garage->carCenterPosition->transform().setPositionAndRotation(kCentre, Quat::euler(0, 150, 0));
    garage->betweenDist = kBetween;
    GameObject* panel = w.createObject("garagePanel");
    auto widget = [&](const char* n) { return w.createObject(n, &panel->transform()); };
    garage->scrollbar = widget("scrollbar")->addComponent<UIScrollbar>();
    auto* bar = widget("speedBar")->addComponent<UISlider>();
    // The highest speed value the tests expect is 3.6, so a maximum of 10 leaves room for it on
    // the bar.
    bar->setMaxValue(10);
    garage->speedBar = bar;
    garage->selectCar = widget("selectCar");
    garage->lockImage = widget("lockImage");
    garage->selectedCar = widget("selectedMarker");
    garage->rankStar1Image = widget("star1");
    garage->rankStar2Image = widget("star2");
    garage->rankStar3Image = widget("star3");
    // The scene wiring of the three controls.
    leftButton = widget("left")->addComponent<UIButton>();
    leftButton->onClick.add([this] { garage->Left(); }, garage);
    rightButton = widget("right")->addComponent<UIButton>();
    rightButton->onClick.add([this] { garage->Right(); }, garage);
    selectButton = garage->selectCar->addComponent<UIButton>();
    selectButton->onClick.add([this] { garage->SelectCurrentCar(); }, garage);
    show(garage);
    gw.frames(1);
  }

  float scroll() const { return garage->scrollbar->value(); }
  // Entry j is child j of the display root, so j must stay below carCountShown().
  GameObject* display(int j) const { return garage->displayRoot()->transform().child(j)->gameObject(); }
  // Which marker shows: "selected", "select", "lock" (or "?" for none or several).
  std::string marker() const {
    // The bools add up as integers, and a sum other than 1 gives "?". A test that expects one
    // marker thus also proves that the other two are hidden.
    const bool a = garage->selectedCar->activeSelf(), b = garage->selectCar->activeSelf(),
               c = garage->lockImage->activeSelf();
    if (a + b + c != 1) return "?";
    return a ? "selected" : (b ? "select" : "lock");
  }
  // Runs a frame so that the move shows in index and positions. The button's own result is
  // dropped; tests that need to know whether the press was taken call click() on the button
  // itself.
  void click(UIButton* b) {
    b->click();
    gw.frames(1);
  }
};

TEST(Garage, DisplayCarsLineUpInRosterOrderWithTheirColours) {
  GarageStage g;
  ASSERT_EQ(g.garage->carCountShown(), 6);
  EXPECT_EQ(g.garage->displayRoot()->name(), "DisplayCars");
  EXPECT_EQ(g.garage->displayRoot()->transform().parent(), &g.garage->transform());
  // One row per entry: A has three colours, C has two, and B, without a VehicleMaterial, still
  // gets one entry in its base material, so 3 + 1 + 2 = 6.
  const struct {
    const char* name;
    const char* material;
    float speed;
    int rank;
  } expected[] = {{"A", "A-0", 0.1f, 1}, {"A", "A-1", 0.1f, 1}, {"A", "A-2", 0.1f, 1},
                  {"B", "B-base", 0.5f, 2}, {"C", "C-0", 0.9f, 3}, {"C", "C-1", 0.9f, 3}};
  for (int j = 0; j < 6; ++j) {
    GameObject* d = g.display(j);
    EXPECT_EQ(d->name(), expected[j].name) << j;
    EXPECT_EQ(bodyMaterialName(d), expected[j].material) << j;
    auto* rec = d->getComponent<GarageCar>();
    ASSERT_NE(rec, nullptr);
    EXPECT_FLOAT_EQ(rec->speed, expected[j].speed);
    EXPECT_EQ(rec->rankStar, expected[j].rank);
    // Along -x, betweenDist apart, as seen with the carousel at entry 0.
    EXPECT_NEAR(d->transform().position().x, kCentre.x - kBetween * j, 1e-4f) << j;
    EXPECT_NEAR(d->transform().position().z, kCentre.z, 1e-4f);
    EXPECT_LT(angleBetween(d->transform().rotation(), Quat::euler(0, 150, 0)), 0.01f);
  }
  // One step per entry, so neighbouring entries lie 1 / (6 - 1) = 0.2 apart on the bar.
  EXPECT_EQ(g.garage->scrollbar->numberOfSteps(), 6);
}

TEST(Garage, FirstOpeningCentresTheSelectedEntryWithItsMarker) {
  GarageStage g(abcRoster(), 2);
  EXPECT_EQ(g.garage->currentIndex(), 2);
  // Entry 2 of 6 sits at 2 / 5 = 0.4.
  EXPECT_FLOAT_EQ(g.scroll(), 0.4f);
  EXPECT_EQ(g.marker(), "selected");
  EXPECT_NEAR(g.display(2)->transform().position().x, kCentre.x, 1e-4f);
  // The same number as the scroll value by chance: the bar shows four times the car's level, and A
  // has 0.1.
  EXPECT_FLOAT_EQ(g.garage->speedBar->value(), 0.4f);
}

TEST(Garage, RightAndLeftMoveOneCarAndStopAtTheEnds) {
  GarageStage g(abcRoster(), 2);
  g.click(g.rightButton);
  EXPECT_EQ(g.garage->currentIndex(), 3);
  EXPECT_FLOAT_EQ(g.scroll(), 0.6f);
  EXPECT_NEAR(g.display(3)->transform().position().x, kCentre.x, 1e-4f);
  // The index is 3 here, so two presses reach the last entry and the repeated 5 shows that a third
  // one stays there instead of wrapping round.
  const int expected[] = {4, 5, 5};
  for (int e : expected) {
    g.click(g.rightButton);
    EXPECT_EQ(g.garage->currentIndex(), e);
  }
  EXPECT_FLOAT_EQ(g.scroll(), 1.0f);
  for (int e : {4, 3, 2, 1, 0, 0}) {
    g.click(g.leftButton);
    EXPECT_EQ(g.garage->currentIndex(), e);
  }
  EXPECT_FLOAT_EQ(g.scroll(), 0.0f);
  EXPECT_NEAR(g.display(0)->transform().position().x, kCentre.x, 1e-4f);
}

TEST(Garage, DraggingToTheMiddleOfFiveCentresEntryTwo) {
  // Three entries for A and one each for B and C make five, an odd count, so 0.5 falls exactly on
  // entry 2.
  GarageStage g({{"A", 3}, {"B", -1}, {"C", 1}});
  ASSERT_EQ(g.garage->carCountShown(), 5);
  UIScrollbar& bar = *g.garage->scrollbar;
  ASSERT_TRUE(bar.beginDrag(0.5f));
  bar.dragTo(0.5f);
  bar.endDrag();
  g.gw.frames(1);
  EXPECT_FLOAT_EQ(g.scroll(), 0.5f);
  EXPECT_EQ(g.garage->currentIndex(), 2);
  EXPECT_NEAR(g.display(2)->transform().position().x, kCentre.x, 1e-4f);
  // Values between positions snap to the nearest one.
  bar.setValue(0.6f);
  // Five entries lie 0.25 apart. 0.6 is 2.4 steps, which rounds to step 2 and so to 0.5.
  g.gw.frames(1);
  EXPECT_FLOAT_EQ(g.scroll(), 0.5f);
  bar.setValue(0.9f);
  // 0.9 is 3.6 steps, which rounds to step 4, the end of the bar.
  g.gw.frames(1);
  EXPECT_FLOAT_EQ(g.scroll(), 1.0f);
  EXPECT_EQ(g.garage->currentIndex(), 4);
}

TEST(Garage, MarkersFollowLockAndSelectionAndWinsShowLater) {
  GarageStage g;
  g.click(g.rightButton);  // entry 1: locked
  EXPECT_EQ(g.marker(), "lock");
  EXPECT_FALSE(g.selectButton->click());  // the select control is hidden
  g.shop->UnlockCar(1);  // won on the win-a-car screen meanwhile
  EXPECT_EQ(g.marker(), "lock");  // nothing refreshes until it becomes current again
  // Going on to entry 2 and back makes entry 1 current anew, and that is when its marker is worked
  // out again.
  g.click(g.rightButton);
  g.click(g.leftButton);
  EXPECT_EQ(g.marker(), "select");
  g.click(g.leftButton);
  EXPECT_EQ(g.marker(), "selected");
}

TEST(Garage, SelectingSwapsThePlayerCarAtOnce) {
  GarageStage g;
  GameObject* before = g.shop->currentCarObject();
  ASSERT_EQ(before->name(), "A");
  // Entry 4 is C in its first colour. It is unlocked before the carousel gets there, so its marker
  // is already right on arrival.
  g.shop->UnlockCar(4);
  for (int i = 0; i < 4; ++i) g.click(g.rightButton);
  ASSERT_EQ(g.marker(), "select");
  EXPECT_TRUE(g.selectButton->click());
  EXPECT_EQ(g.shop->currentCarObject()->name(), "C");
  EXPECT_EQ(bodyMaterialName(g.shop->currentCarObject()->getComponent<vehicleController>()->vehicleBody.get()), "C-0");
  // The store holds the entry, 4, and not the place of C among the three cars.
  EXPECT_EQ(g.gw.store.get("selectedCar"), 4);
  EXPECT_EQ(g.marker(), "selected");
  // The frame gives the old player car time to go. The hidden templates do not count, so one live
  // car means that the swap left no second one behind.
  g.gw.frames(1);
  EXPECT_EQ(liveCars(g.gw.w()), 1);
}

TEST(Garage, SpeedAndStarsOfTheCurrentCar) {
  GarageStage g;
  // Switched on by hand, so that finding star 3 off further down proves the garage turned it off
  // and did not merely leave it alone.
  g.garage->rankStar2Image->setActive(true);
  g.garage->rankStar3Image->setActive(true);
  g.gw.frames(1);
  // Entry 0 is A: 1 star, level 0.1 (it was current from the start).
  EXPECT_TRUE(g.garage->rankStar1Image->activeSelf());
  for (int i = 0; i < 3; ++i) g.click(g.rightButton);
  // Entry 3 is B with level 0.5, and 4 * 0.5 = 2. C, one further on, gives 4 * 0.9 = 3.6.
  EXPECT_FLOAT_EQ(g.garage->speedBar->value(), 2.0f);
  EXPECT_TRUE(g.garage->rankStar2Image->activeSelf());
  EXPECT_FALSE(g.garage->rankStar3Image->activeSelf());
  g.click(g.rightButton);
  EXPECT_FLOAT_EQ(g.garage->speedBar->value(), 3.6f);
  EXPECT_TRUE(g.garage->rankStar3Image->activeSelf());
}

TEST(Garage, ReopeningKeepsTheCarouselWhereItWasLeft) {
  GarageStage g;
  g.click(g.rightButton);
  g.click(g.rightButton);
  g.garage->gameObject()->setActive(false);
  g.gw.frames(3);
  g.garage->gameObject()->setActive(true);
  // A second Init() must neither go back to the stored selection, entry 0, nor build the display
  // cars again.
  g.garage->Init();
  g.gw.frames(1);
  EXPECT_EQ(g.garage->currentIndex(), 2);
  EXPECT_EQ(g.garage->carCountShown(), 6);
  // Twelve children here would mean that the cars had been added twice.
  EXPECT_EQ(g.garage->displayRoot()->transform().childCount(), 6);
}

TEST(Garage, ASingleEntrySitsAtTheCentreForGood) {
  // With one entry the step 1 / (count - 1) would divide by zero, so this case checks that scroll
  // value and position stay finite and fixed.
  GarageStage g({{"Only", -1, 0.5f, 2}});
  ASSERT_EQ(g.garage->carCountShown(), 1);
  EXPECT_EQ(g.garage->currentIndex(), 0);
  for (UIButton* b : {g.rightButton, g.rightButton, g.leftButton}) {
    g.click(b);
    EXPECT_EQ(g.scroll(), 0.0f);
    EXPECT_EQ(g.garage->currentIndex(), 0);
    const Vec3 p = g.display(0)->transform().position();
    EXPECT_TRUE(p.isFinite());
    EXPECT_NEAR(p.x, kCentre.x, 1e-4f);
  }
  // The bar's far end stands for the last entry, which is here also the first, so the index must
  // stay 0.
  g.garage->scrollbar->setValue(1.0f);  // a drag to the end
  g.gw.frames(1);
  EXPECT_EQ(g.garage->currentIndex(), 0);
  EXPECT_NEAR(g.display(0)->transform().position().x, kCentre.x, 1e-4f);
  EXPECT_EQ(g.marker(), "selected");
}

TEST(Garage, EmptyRosterShowsNothingAndNeverCrashes) {
  // Zero variants means a VehicleMaterial with an empty list, which yields no entry; -1 would mean
  // no VehicleMaterial and yield one.
  GarageStage g({{"Empty", 0}});
  EXPECT_EQ(g.garage->carCountShown(), 0);
  EXPECT_EQ(g.garage->currentIndex(), -1);
  g.click(g.rightButton);
  g.click(g.leftButton);
  // Called directly, so the check does not depend on whether the select button can be pressed.
  g.garage->SelectCurrentCar();
  g.gw.frames(3);
  EXPECT_EQ(g.shop->currentCarObject(), nullptr);
}

TEST(Garage, IndicesBeyondTheRosterAreClamped) {
  // A selection the roster cannot hold (set behind the wallet's back).
  for (int bad : {99, -7}) {
    EconWorld gw;
    GameObject* cars = makeCarsRoot(gw.w(), abcRoster());
    auto* shop = addHidden<Shop>(gw.w(), "shop");
    shop->carsRoot = cars;
    show(shop);
    // Set after the shop is shown and before the garage is, so the garage meets the bad value when
    // it first opens.
    shop->selectedCar = bad;
    auto* garage = addHidden<GarageScene>(gw.w(), "garage");
    garage->carsRoot = cars;
    garage->betweenDist = 2;
    // Only the scroll bar is wired. Markers, stars, speed bar and centre stay unset, so the garage
    // also has to cope without them.
    garage->scrollbar = gw.w().createObject("bar")->addComponent<UIScrollbar>();
    show(garage);
    gw.frames(2);
    // Six entries: 99 ends at the last index, 5, and -7 at 0.
    EXPECT_EQ(garage->currentIndex(), bad > 0 ? 5 : 0) << bad;
  }
}

}  // namespace
}  // namespace bv::test::econ
