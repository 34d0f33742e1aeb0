// The main camera lookup, camera limits, and the text that labels carry.
#include <gtest/gtest.h>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/render/Camera.h"
#include "core/render/TextLabel3D.h"
#include "core/render/Utf8.h"

using namespace bv;

// The lookup takes the first camera, in creation order, that passes every condition. The three
// made before chase each fail one: hidden is inactive, garage is not main, off is disabled.
TEST(DrawingCameraTest, MainIsTheFirstActiveEnabledMainCamera) {
  World w;
  EXPECT_EQ(Camera::main(w), nullptr);
  auto* hidden = w.createObject("hidden")->addComponent<Camera>();
  hidden->gameObject()->setActive(false);
  auto* garage = w.createObject("garage")->addComponent<Camera>();
  garage->isMain = false;
  auto* off = w.createObject("off")->addComponent<Camera>();
  off->setEnabled(false);
  auto* chase = w.createObject("chase")->addComponent<Camera>();
  EXPECT_EQ(Camera::main(w), chase);
  // The answer is worked out anew: the earlier camera wins as soon as it is shown, though chase
  // was returned before.
  hidden->gameObject()->setActive(true);
  EXPECT_EQ(Camera::main(w), hidden);
}

TEST(DrawingCameraTest, FieldOfViewAndClipPlanesStayDrawable) {
  World w;
  auto* c = w.createObject("cam")->addComponent<Camera>();
  c->setFieldOfView(75);
  EXPECT_EQ(c->fieldOfView(), 75);
  c->setFieldOfView(0);
  EXPECT_EQ(c->fieldOfView(), Camera::kMinFov);
  c->setFieldOfView(400);
  EXPECT_EQ(c->fieldOfView(), Camera::kMaxFov);
  // NaN compares false with both limits and can slip through a plain clamp. The last valid value,
  // here kMaxFov, must still stand.
  c->setFieldOfView(std::nanf(""));
  EXPECT_EQ(c->fieldOfView(), Camera::kMaxFov);
  c->setClipPlanes(0, -5);
  EXPECT_GT(c->nearClip(), 0);
  EXPECT_GT(c->farClip(), c->nearClip());
}

TEST(DrawingTextTest, Utf8DecodesTheLabelSignsAndReplacesBrokenBytes) {
  // The literals are split because a hex escape swallows any hex digits after it: "\x972" would be
  // one escape. C3 97 decodes as 3 x 64 + 0x17 = 0xD7.
  EXPECT_EQ(decodeUtf8("\xC3\x97" "2 \xC3\xB7 5$"), (std::u32string{0xD7, U'2', U' ', 0xF7, U' ', U'5', U'$'}));
  EXPECT_EQ(decodeUtf8("\xE2\x82\xAC\xF0\x9F\x9A\x97"), (std::u32string{0x20AC, 0x1F697}));
  struct Case {
    const char* name;
    std::string in;
    std::u32string out;
  };
  // A broken sequence yields one replacement character, however many bytes it has, and decoding
  // resumes at the next byte that can start a character, so the 'x' after a cut sequence survives.
  const Case cases[] = {
      {"stray continuation", "a\x80" "b", {U'a', kReplacementChar, U'b'}},
      {"cut off at the end", "a\xC3", {U'a', kReplacementChar}},
      {"cut off by ASCII", "\xE2\x82" "x", {kReplacementChar, U'x'}},
      {"overlong slash", "\xC0\xAF", {kReplacementChar}},
      {"surrogate", "\xED\xA0\x80", {kReplacementChar}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {kReplacementChar}},
      {"invalid lead", "\xFF" "a", {kReplacementChar, U'a'}},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeUtf8(c.in), c.out) << c.name;
}

// Text, the visible flag and the object's active state must all hold; each is switched off alone
// here.
TEST(DrawingTextTest, LabelIsDrawnOnlyWithTextVisibleAndShown) {
  World w;
  auto* tpl = w.createObject("label");
  auto* l = tpl->addComponent<TextLabel3D>();
  EXPECT_FALSE(l->isDrawn());
  l->setText("\xC3\x97" "2");
  EXPECT_TRUE(l->isDrawn());
  GameObject* c = w.instantiate(*tpl);
  EXPECT_EQ(c->getComponent<TextLabel3D>()->text(), "\xC3\x97" "2");
  l->visible = false;
  EXPECT_FALSE(l->isDrawn());
  l->visible = true;
  tpl->setActive(false);
  EXPECT_FALSE(l->isDrawn());
}
