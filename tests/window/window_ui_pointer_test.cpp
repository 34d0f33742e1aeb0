// Who a press belongs to: the UI or the driving finger.
#include <gtest/gtest.h>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/ui/UIButton.h"
#include "core/ui/UIImage.h"
#include "core/ui/UIScrollbar.h"
#include "core/ui/UISlider.h"
#include "core/ui/UIText.h"
#include "engine/render/AdOverlay.h"
#include "engine/render/AdViewer.h"
#include "engine/render/UiPointer.h"

namespace bv {
namespace {

// A full-screen panel with a 200 x 80 button at the bottom centre, its label
// on it, and a scroll bar and a slider near the top.
struct UiRig {
  World w;
  UiPointer ui;
  GameObject* panel;
  UIButton* button;
  UIText* label;
  UIScrollbar* bar;
  UISlider* slider;
  int clicks = 0;

  UiRig() {
    panel = w.createObject("Panel");
    auto* pw = panel->addComponent<Widget>();
    pw->anchorMin = {0, 0};
    pw->anchorMax = {1, 1};
    pw->size = {0, 0};
    pw->color = {1, 1, 1, 0};  // a container, not a backdrop
    GameObject* b = w.createObject("Button", &panel->transform());
    button = b->addComponent<UIButton>();
    button->anchorMin = button->anchorMax = {0.5f, 0};
    button->pivot = {0.5f, 0};
    button->offset = {0, 100};
    button->size = {200, 80};  // x 170..370, y 100..180
    button->onClick.add([this] { ++clicks; });
    GameObject* l = w.createObject("Label", &b->transform());
    label = l->addComponent<UIText>();
    label->anchorMin = {0, 0};
    label->anchorMax = {1, 1};
    label->size = {0, 0};
    label->setText("GO");
    GameObject* s = w.createObject("Bar", &panel->transform());
    bar = s->addComponent<UIScrollbar>();
    bar->anchorMin = bar->anchorMax = {0.5f, 1};
    bar->offset = {0, -100};
    bar->size = {400, 40};  // x 70..470, y 840..880
    bar->setHandleSize(0.2f);
    GameObject* sl = w.createObject("Slider", &panel->transform());
    slider = sl->addComponent<UISlider>();
    slider->anchorMin = slider->anchorMax = {0.5f, 1};
    slider->offset = {0, -200};
    slider->size = {400, 30};  // x 70..470, y 745..775
    slider->setMaxValue(10);
  }
  // One frame of the pointer; returns what the game sees held.
  bool step(bool down, Vec2 p, AdViewer* ad = nullptr) { return ui.route(w, ad, down, p); }
};

constexpr Vec2 kOnButton{270, 140};
constexpr Vec2 kBeside{60, 140};

TEST(UiPointer, AClickOnAButtonCallsItOnceAndTheGameNeverSeesThePress) {
  UiRig r;
  EXPECT_FALSE(r.step(true, kOnButton));
  EXPECT_FALSE(r.step(true, {275, 150}));  // a finger wobbles
  EXPECT_EQ(r.clicks, 0);                   // not before the release
  EXPECT_FALSE(r.step(false, {275, 150}));
  EXPECT_EQ(r.clicks, 1);
  EXPECT_FALSE(r.step(false, {275, 150}));
  EXPECT_EQ(r.clicks, 1);
}

TEST(UiPointer, APressBesideTheButtonDrivesAndClicksNothing) {
  UiRig r;
  EXPECT_TRUE(r.step(true, kBeside));
  // Dragging onto the button while driving is still driving.
  EXPECT_TRUE(r.step(true, kOnButton));
  EXPECT_FALSE(r.step(false, kOnButton));
  EXPECT_EQ(r.clicks, 0);
}

TEST(UiPointer, ReleasingOffTheButtonCancelsTheClick) {
  UiRig r;
  r.step(true, kOnButton);
  EXPECT_FALSE(r.step(true, kBeside));  // still the UI's press
  r.step(false, kBeside);
  EXPECT_EQ(r.clicks, 0);
}

TEST(UiPointer, TheLabelOnAButtonPassesThePressToIt) {
  UiRig r;
  ASSERT_TRUE(r.label->raycastTarget);
  r.step(true, kOnButton);
  EXPECT_EQ(r.ui.pressedButton(), r.button);
  r.step(false, kOnButton);
  EXPECT_EQ(r.clicks, 1);
}

TEST(UiPointer, AGreyedOrHiddenButtonLeavesThePressToTheGame) {
  UiRig r;
  r.button->interactable = false;
  EXPECT_TRUE(r.step(true, kOnButton));
  r.step(false, kOnButton);
  r.button->interactable = true;
  r.button->gameObject()->setActive(false);
  EXPECT_TRUE(r.step(true, kOnButton));
  r.step(false, kOnButton);
  EXPECT_EQ(r.clicks, 0);
}

TEST(UiPointer, AnImageDrawnOverTheButtonBlocksIt) {
  UiRig r;
  GameObject* cover = r.w.createObject("Cover", &r.panel->transform());  // after the button: on top
  auto* im = cover->addComponent<UIImage>();
  im->anchorMin = {0, 0};
  im->anchorMax = {1, 1};
  im->size = {0, 0};
  EXPECT_TRUE(r.step(true, kOnButton));
  r.step(false, kOnButton);
  EXPECT_EQ(r.clicks, 0);
  // Not a raycast target: it no longer blocks.
  im->raycastTarget = false;
  EXPECT_FALSE(r.step(true, kOnButton));
  r.step(false, kOnButton);
  EXPECT_EQ(r.clicks, 1);
}

TEST(UiPointer, AButtonHiddenWhilePressedIsNotClicked) {
  UiRig r;
  r.step(true, kOnButton);
  r.button->gameObject()->setActive(false);
  r.step(false, kOnButton);
  EXPECT_EQ(r.clicks, 0);
}

TEST(UiPointer, DraggingTheScrollBarMovesItsValue) {
  UiRig r;
  float reported = -1;
  r.bar->onValueChanged.add([&](float v) { reported = v; });
  // Grab the handle at its start (value 0: the handle covers 70..150).
  EXPECT_FALSE(r.step(true, {110, 860}));
  EXPECT_TRUE(r.bar->dragging());
  // 160 px of a 320 px travel to the right: half way.
  EXPECT_FALSE(r.step(true, {270, 860}));
  EXPECT_NEAR(r.bar->value(), 0.5f, 1e-4);
  EXPECT_NEAR(reported, 0.5f, 1e-4);
  r.step(false, {270, 860});
  EXPECT_FALSE(r.bar->dragging());
}

TEST(UiPointer, DraggingASliderThatTakesHitsSetsItsValue) {
  UiRig r;
  EXPECT_FALSE(r.step(true, {170, 760}));  // a quarter along
  EXPECT_NEAR(r.slider->value(), 2.5f, 1e-4);
  r.step(true, {600, 760});                // past the end
  EXPECT_FLOAT_EQ(r.slider->value(), 10);
  r.step(false, {600, 760});
  // A display bar (no raycast target) is the game's ground.
  r.slider->raycastTarget = false;
  EXPECT_TRUE(r.step(true, {170, 760}));
  EXPECT_FLOAT_EQ(r.slider->value(), 10);
}

class FakeAd final : public AdViewer {
 public:
  bool up = false;
  int closes = 0, clicks = 0;
  bool showing(AdOnScreen& out) const override {
    if (up) out = AdOnScreen{true, 3.0f, true, false};
    return up;
  }
  void closeNow() override {
    ++closes;
    up = false;
  }
  void clickAd() override { ++clicks; }
};

Vec2 centreOf(const UIRect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

TEST(UiPointer, TheAdTakesEveryPressAndItsCloseButtonClosesIt) {
  UiRig r;
  FakeAd ad;
  ad.up = true;
  // The game's ground and the UI's button are both under the ad.
  EXPECT_FALSE(r.step(true, kBeside, &ad));
  r.step(false, kBeside, &ad);
  EXPECT_FALSE(r.step(true, kOnButton, &ad));
  r.step(false, kOnButton, &ad);
  EXPECT_EQ(r.clicks, 0);
  EXPECT_EQ(ad.clicks, 2);  // taps on the ad itself
  EXPECT_EQ(ad.closes, 0);
  // Pressed on the close button but let go elsewhere: nothing.
  r.step(true, centreOf(AdOverlay::closeButton()), &ad);
  r.step(false, kBeside, &ad);
  EXPECT_EQ(ad.closes, 0);
  r.step(true, centreOf(AdOverlay::closeButton()), &ad);
  r.step(false, centreOf(AdOverlay::closeButton()), &ad);
  EXPECT_EQ(ad.closes, 1);
  EXPECT_FALSE(ad.up);
  // After it the game drives again.
  EXPECT_TRUE(r.step(true, kBeside, &ad));
}

TEST(UiPointer, APressHeldWhenTheAdOpensEndsForTheGameAndTheUi) {
  UiRig r;
  FakeAd ad;
  EXPECT_TRUE(r.step(true, kBeside, &ad));
  ad.up = true;
  EXPECT_FALSE(r.step(true, kBeside, &ad));
  ad.up = false;  // closed while still held: the press stays nobody's
  EXPECT_FALSE(r.step(true, kBeside, &ad));
  r.step(false, kBeside, &ad);
  EXPECT_EQ(ad.clicks, 0);
  // A button press under way is not clicked through the ad.
  r.step(true, kOnButton, &ad);
  ad.up = true;
  r.step(true, kOnButton, &ad);
  ad.up = false;
  r.step(false, kOnButton, &ad);
  EXPECT_EQ(r.clicks, 0);
}

}  // namespace
}  // namespace bv
