// Widget rules: slider and scroll bar values, image fill, buttons, handlers
// of destroyed owners, and layout.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/ui/UIButton.h"
#include "core/ui/UIImage.h"
#include "core/ui/UIScrollbar.h"
#include "core/ui/UISlider.h"
#include "core/ui/UIText.h"

using namespace bv;

namespace {

struct UiFixture : ::testing::Test {
  World w;
  GameObject* canvas = w.createObject("canvas");
  template <class T>
  T* make(const char* name) {
    return w.createObject(name, &canvas->transform())->addComponent<T>();
  }
};

// A game component that registers handlers with a widget.
struct Listener : Comp<Listener> {
  int calls = 0;
};

}  // namespace

using UiSliderTest = UiFixture;
using UiScrollbarTest = UiFixture;
using UiImageTest = UiFixture;
using UiButtonTest = UiFixture;
using UiLayoutTest = UiFixture;

TEST_F(UiSliderTest, ValueStaysWithinMinAndMaxAsTheyChange) {
  auto* s = make<UISlider>("energy");
  std::vector<float> seen;
  s->onValueChanged.add([&](float v) { seen.push_back(v); });

  s->setMaxValue(100);
  s->setValue(150);
  EXPECT_EQ(s->value(), 100);
  s->setValue(-3);
  EXPECT_EQ(s->value(), 0);
  s->setValue(80);
  s->setMaxValue(50);  // the maximum falls below the value: the value follows
  EXPECT_EQ(s->value(), 50);
  s->setMinValue(60);  // min above max: kept between the two
  EXPECT_EQ(s->value(), 50);
  s->setMinValue(0);
  s->setValue(std::nanf(""));
  EXPECT_EQ(s->value(), 50);
  EXPECT_EQ(seen, (std::vector<float>{100, 0, 80, 50}));  // changes only

  s->setWholeNumbers(true);
  s->setValue(12.6f);
  EXPECT_EQ(s->value(), 13);
  s->setValueWithoutNotify(7.2f);
  EXPECT_EQ(s->value(), 7);
  EXPECT_EQ(seen.back(), 13);
  EXPECT_FLOAT_EQ(s->normalizedValue(), 7.0f / 50.0f);
  s->setMaxValue(0);
  EXPECT_EQ(s->value(), 0);
  EXPECT_EQ(s->normalizedValue(), 0);  // min == max: no division
}

TEST_F(UiScrollbarTest, WrittenValuesSnapToTheSteps) {
  struct Case {
    int steps;
    float in, out;
  };
  const Case cases[] = {
      {0, -0.2f, 0}, {0, 0.49f, 0.49f}, {0, 0.5f, 0.5f}, {0, 1.3f, 1},
      {1, -0.2f, 0}, {1, 0.49f, 0.49f}, {1, 0.5f, 0.5f}, {1, 1.3f, 1},
      // Halfway from 0 moves on to the next position.
      {2, -0.2f, 0}, {2, 0.49f, 0},     {2, 0.5f, 1},    {2, 1.3f, 1},
      {5, -0.2f, 0}, {5, 0.49f, 0.5f},  {5, 0.5f, 0.5f}, {5, 1.3f, 1},
  };
  for (const Case& c : cases) {
    auto* bar = make<UIScrollbar>("bar");
    bar->setNumberOfSteps(c.steps);
    bar->setValue(c.in);
    EXPECT_FLOAT_EQ(bar->value(), c.out) << c.steps << " steps, value " << c.in;
  }
}

TEST_F(UiScrollbarTest, StepsOfTheCarouselReachTheNeighbourBothWays) {
  auto* bar = make<UIScrollbar>("cars");
  std::vector<float> seen;
  bar->onValueChanged.add([&](float v) { seen.push_back(v); });
  // Six cars, "Right" from car 2 adds 1/6 and lands on car 3.
  bar->setNumberOfSteps(6);
  bar->setValue(0.4f);
  bar->setValue(bar->value() + 1.0f / 6.0f);
  EXPECT_FLOAT_EQ(bar->value(), 0.6f);
  bar->setValue(0);
  bar->setValue(bar->value() - 1.0f / 6.0f);  // "Left" from car 0 stays
  EXPECT_EQ(bar->value(), 0);
  // Two cars: a half step is a tie, and it goes the way it was moved.
  bar->setNumberOfSteps(2);
  bar->setValue(bar->value() + 0.5f);
  EXPECT_EQ(bar->value(), 1);
  bar->setValue(bar->value() - 0.5f);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(seen, (std::vector<float>{0.4f, 0.6f, 0, 1, 0}));

  // New steps snap the value that is there.
  bar->setNumberOfSteps(0);
  bar->setValue(0.3f);
  bar->setNumberOfSteps(3);
  EXPECT_FLOAT_EQ(bar->value(), 0.5f);
  bar->setNumberOfSteps(-4);
  EXPECT_EQ(bar->numberOfSteps(), 0);
}

TEST_F(UiScrollbarTest, DragKeepsTheGrabPointAndSnaps) {
  auto* bar = make<UIScrollbar>("cars");
  bar->setHandleSize(0.2f);  // the handle covers [0, 0.2] at value 0
  ASSERT_TRUE(bar->beginDrag(0.1f));
  bar->dragTo(0.5f);
  EXPECT_FLOAT_EQ(bar->value(), 0.5f);  // (0.5 - 0.1) / (1 - 0.2)
  bar->dragTo(3);
  EXPECT_EQ(bar->value(), 1);
  bar->endDrag();
  bar->dragTo(0);
  EXPECT_EQ(bar->value(), 1);  // no drag, no change

  bar->setNumberOfSteps(5);
  bar->setValue(0);
  ASSERT_TRUE(bar->beginDrag(0.9f));  // off the handle: centred under the pointer
  EXPECT_FLOAT_EQ(bar->value(), 1.0f);  // (0.9 - 0.1) / 0.8
  bar->dragTo(0.45f);                   // 0.4375 snaps to 0.5
  EXPECT_FLOAT_EQ(bar->value(), 0.5f);

  bar->setHandleSize(1);  // nowhere to go
  bar->dragTo(0);
  EXPECT_FLOAT_EQ(bar->value(), 0.5f);
  bar->gameObject()->setActive(false);
  EXPECT_FALSE(bar->beginDrag(0.5f));
}

TEST_F(UiScrollbarTest, AlongFromPointFollowsTheDirection) {
  auto* bar = make<UIScrollbar>("cars");
  bar->size = {200, 20};  // centred on the screen: x 170..370, y 470..490
  EXPECT_FLOAT_EQ(bar->alongFromPoint({220, 480}), 0.25f);
  bar->direction = UIScrollbar::Direction::RightToLeft;
  EXPECT_FLOAT_EQ(bar->alongFromPoint({220, 480}), 0.75f);
  bar->direction = UIScrollbar::Direction::BottomToTop;
  EXPECT_FLOAT_EQ(bar->alongFromPoint({0, 475}), 0.25f);
}

TEST_F(UiImageTest, FillIsClampedColourAlphaIsNot) {
  auto* img = make<UIImage>("timer");
  const float cases[][2] = {{-0.5f, 0}, {0.3f, 0.3f}, {1.7f, 1}, {1, 1}, {0, 0}};
  for (const auto& c : cases) {
    img->setFillAmount(c[0]);
    EXPECT_EQ(img->fillAmount(), c[1]) << c[0];
  }
  img->setFillAmount(std::nanf(""));
  EXPECT_EQ(img->fillAmount(), 0);
  // The steering hints fade on below zero.
  img->color = {1, 0.5f, 0.25f, 1.0f - 7.5f / 5.0f};
  EXPECT_FLOAT_EQ(img->color.a, -0.5f);
}

TEST_F(UiButtonTest, ClickRunsHandlersOnlyWhenInteractableEnabledAndShown) {
  auto* b = make<UIButton>("select");
  std::vector<int> order;
  b->onClick.add([&] { order.push_back(1); });
  b->onClick.add([&] { order.push_back(2); });
  EXPECT_TRUE(b->click());
  EXPECT_EQ(order, (std::vector<int>{1, 2}));

  b->interactable = false;
  EXPECT_FALSE(b->click());
  b->interactable = true;
  canvas->setActive(false);  // hidden through a parent
  EXPECT_FALSE(b->click());
  canvas->setActive(true);
  b->setEnabled(false);
  EXPECT_FALSE(b->click());
  EXPECT_EQ(order.size(), 2u);
}

TEST_F(UiButtonTest, HandlersOfADestroyedOwnerAreSkippedAndDropped) {
  auto* b = make<UIButton>("retry");
  auto* owner = w.createObject("manager")->addComponent<Listener>();
  int free = 0;
  b->onClick.add([owner] { ++owner->calls; }, owner);
  b->onClick.add([&] { ++free; });
  b->click();
  EXPECT_EQ(owner->calls, 1);

  w.destroy(owner->gameObject());
  // Destroyed this frame, not yet gone: already no calls.
  EXPECT_EQ(b->onClick.size(), 1u);
  b->click();
  EXPECT_EQ(owner->calls, 1);
  w.frame(1 / 60.f);  // now gone; the captured pointer would dangle
  EXPECT_TRUE(b->click());
  EXPECT_EQ(free, 3);
  EXPECT_EQ(b->onClick.size(), 1u);
}

TEST_F(UiButtonTest, HandlersAddedOrRemovedDuringAClick) {
  auto* b = make<UIButton>("menu");
  int late = 0, second = 0;
  int secondId = 0;
  b->onClick.add([&] {
    b->onClick.remove(secondId);
    b->onClick.add([&] { ++late; });
  });
  secondId = b->onClick.add([&] { ++second; });
  b->click();
  EXPECT_EQ(second, 0);  // removed before its turn
  EXPECT_EQ(late, 0);    // added during the click: from the next one on
  b->click();
  EXPECT_EQ(late, 1);
  b->onClick.clear();
  b->click();
  EXPECT_EQ(late, 1);

  // Clones do not carry handlers: they capture their owner.
  b->onClick.add([&] { ++late; });
  GameObject* c = w.instantiate(*b->gameObject());
  EXPECT_EQ(c->getComponent<UIButton>()->onClick.size(), 0u);
}

TEST_F(UiLayoutTest, RectsFollowAnchorsThroughParentPanels) {
  auto* panel = make<Widget>("panel");
  panel->anchorMin = {0, 0};
  panel->anchorMax = {1, 0.5f};  // the lower half, stretched
  panel->size = {-40, 0};        // 20 px in on each side
  EXPECT_EQ(panel->screenRect(), (UIRect{20, 0, 500, 480}));

  // A plain object between panel and text: the text lays out in the panel.
  auto* mid = w.createObject("group", &panel->transform());
  auto* text = w.createObject("score", &mid->transform())->addComponent<UIText>();
  text->anchorMin = text->anchorMax = {1, 1};  // top right corner
  text->pivot = {1, 1};
  text->offset = {-10, -10};
  text->size = {100, 40};
  EXPECT_EQ(text->screenRect(), (UIRect{410, 430, 100, 40}));
  EXPECT_TRUE(text->hitTest({450, 450}));
  EXPECT_FALSE(text->hitTest({405, 450}));
  text->raycastTarget = false;
  EXPECT_FALSE(text->hitTest({450, 450}));

  text->setText("120+36$");
  text->setFontSize(-3);
  EXPECT_EQ(text->fontSize(), 0);
}
