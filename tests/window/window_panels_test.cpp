// How the screens' own parts look: a tinted panel is a backdrop, the
// advertisement badge says "AD", and a text that does not fit its box is
// named once.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/render/Camera.h"
#include "core/ui/UIImage.h"
#include "core/ui/UIText.h"
#include "window_test_util.h"

namespace bv {
namespace {

using namespace wintest;

// A black screen, a full-screen panel with `tint` and whatever the test adds.
struct Screen {
  // Owns the objects that panel and the tests' raw pointers refer to, so those pointers are good
  // only while this Screen lives.
  World w;
  GameObject* panel;
  explicit Screen(Color tint) {
    w.createObject("Camera")->addComponent<Camera>()->clearColor = {0, 0, 0, 1};
    panel = w.createObject("Panel");
    // Anchors at opposite corners with zero size stretch the panel over the whole screen; the
    // corner samples in the first test rely on that.
    auto* pw = panel->addComponent<Widget>();
    pw->anchorMin = {0, 0};
    pw->anchorMax = {1, 1};
    pw->size = {0, 0};
    pw->color = tint;
  }
  // Opens a new front end for each call, draws the world the given number of times and returns the
  // last frame's picture. An empty Png comes back if the front end can't open, which callers catch
  // with ok().
  Png picture(int frames = 1, std::vector<std::string>* overflows = nullptr) {
    ScratchDir dir;
    WindowOptions o = testOptions(0);
    o.screenshotAt = {static_cast<uint64_t>(frames)};
    o.screenshotDir = dir.path();
    o.reportTextOverflow = overflows != nullptr;
    // Declared before the front end, so it is destroyed after it and the pointer in the options
    // stays good throughout.
    std::ostringstream msg;
    o.messages = &msg;
    std::string error;
    auto fe = WindowFrontEnd::open(o, error);
    EXPECT_NE(fe, nullptr) << error;
    if (!fe) return {};
    for (int i = 0; i < frames; ++i) fe->frame(w, nullptr);
    if (overflows) {
      *overflows = fe->textOverflows();
      // Each line was also said on the messages stream.
      for (const std::string& l : *overflows) EXPECT_NE(msg.str().find(l), std::string::npos) << l;
    }
    // The frame number is padded to six digits, so three frames give frame-000003.png. The file
    // must be loaded before dir goes out of scope.
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", frames);
    return loadPng(dir.file(name));
  }
};

TEST(UiPanels, ATintedPanelDimsTheScreenAndAClearOneLeavesItAlone) {
  {
    Screen s({1, 0, 0, 0.5f});
    const Png p = s.picture();
    ASSERT_TRUE(p.ok());
    // Half-transparent red over black gives 0.5 * 255, about 128. Sampling near two opposite
    // corners as well as the middle shows that the tint reaches the edges.
    for (const uint8_t* c : {p.at(5, 5), p.at(p.width / 2, p.height / 2), p.at(p.width - 5, p.height - 5)}) {
      EXPECT_NEAR(c[0], 128, 3);
      EXPECT_LT(c[1], 4);
    }
  }
  {
    Screen s({1, 1, 1, 0});
    const Png p = s.picture();
    ASSERT_TRUE(p.ok());
    EXPECT_TRUE(near(p.at(p.width / 2, p.height / 2), {0, 0, 0, 1}, 2));
  }
}

TEST(UiPanels, WhatSitsOnAPanelIsDrawnOverItsBackdrop) {
  Screen s({0, 0, 1, 0.6f});
  GameObject* o = s.w.createObject("mark", &s.panel->transform());
  auto* im = o->addComponent<UIImage>();
  im->size = {100, 100};
  im->color = {0, 1, 0, 1};
  const Png p = s.picture();
  ASSERT_TRUE(p.ok());
  EXPECT_TRUE(near(p.atRef({270, 480}), {0, 1, 0, 1}, 2));
  // This point lies outside the mark, so only the panel shows: 0.6 blue over black.
  EXPECT_TRUE(near(p.atRef({30, 30}), {0, 0, 0.6f, 1}, 3));
}

TEST(UiPanels, TheAdvertisementBadgeSaysAd) {
  // Counts the pixels with all three channels above 230. The badge's own tint is about (242, 51,
  // 77), so its fill never counts, and the clear panel over black adds nothing.
  auto whiteIn = [](const char* sprite) {
    Screen s({1, 1, 1, 0});
    GameObject* o = s.w.createObject("badge", &s.panel->transform());
    auto* im = o->addComponent<UIImage>();
    im->sprite = sprite;
    im->size = {132, 78};
    im->color = {0.95f, 0.2f, 0.3f, 1};
    const Png p = s.picture();
    int white = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) white += p.at(x, y)[0] > 230 && p.at(x, y)[1] > 230 && p.at(x, y)[2] > 230;
    return white;
  };
  EXPECT_GT(whiteIn("adBadge"), 300);
  // The same size and tint with a plain sprite gives no white, so the white counted above comes
  // from the badge's lettering.
  EXPECT_EQ(whiteIn("rounded"), 0);
}

TEST(UiPanels, ATextThatDoesNotFitItsBoxIsNamedOnceWithWhatItNeeds) {
  struct Case {
    const char* text;
    Vec2 box;
    int fontSize;
    bool fits;
  } cases[] = {
      {"FREE 60$", {160, 66}, 24, true},
      {"CONTINUE FREE", {360, 86}, 32, true},
      {"two lines\nhere", {300, 80}, 30, true},
      {"two lines\nhere", {300, 50}, 30, false},            // two lines in a one-line box
      {"Supercalifragilistic", {100, 40}, 30, false},       // one word wider than the box cannot wrap
      {"one two three four five six", {120, 40}, 30, false},  // wraps into more lines than fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Screen s({1, 1, 1, 0});
    GameObject* o = s.w.createObject("label", &s.panel->transform());
    auto* t = o->addComponent<UIText>();
    t->setText(c.text);
    t->setFontSize(c.fontSize);
    t->size = c.box;
    std::vector<std::string> lines;
    // Three frames, so that a line repeated on each frame would show up as extra entries.
    s.picture(3, &lines);
    if (c.fits) {
      // The message is evaluated only when the check fails, and then lines has a front.
      EXPECT_TRUE(lines.empty()) << lines.front();
      continue;
    }
    // Must be an ASSERT, as lines[0] is read next; a failure also skips the remaining cases.
    ASSERT_EQ(lines.size(), 1u) << "three frames, one line";
    EXPECT_NE(lines[0].find("Panel/label"), std::string::npos) << lines[0];
    // The casts drop the decimals std::to_string would print for a float: {300, 50} becomes
    // "300x50".
    const std::string box = std::to_string(static_cast<int>(c.box.x)) + "x" + std::to_string(static_cast<int>(c.box.y));
    EXPECT_NE(lines[0].find("its box is " + box), std::string::npos) << lines[0];
  }
}

}  // namespace
}  // namespace bv
