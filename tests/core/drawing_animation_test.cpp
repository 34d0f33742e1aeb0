// Animator states and the legacy clip player, requested the way the walkers do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/render/Animator.h"
#include "core/render/ClipPlayer.h"
#include "core/sdk/ILog.h"

using namespace bv;

namespace {

constexpr float kDt = 0.02f;  // one physics step a frame

struct Lines : ILog {
  std::vector<std::string> lines;
  void line(const std::string& t) override { lines.push_back(t); }
};

// Asks for its state every physics tick, like a walking pedestrian.
struct Walker : Comp<Walker> {
  std::string want = "Walking";
  bool fade = false;
  void physicsTick() override {
    auto* a = getComponent<Animator>();
    if (fade)
      a->crossFade(want, 0.1f);
    else
      a->play(want);
  }
};

}  // namespace

TEST(DrawingAnimatorTest, RequestingTheCurrentStateEveryTickDoesNotRestartIt) {
  World w;
  auto* o = w.createObject("npc");
  auto* a = o->addComponent<Animator>();
  ASSERT_TRUE(a->addState("Walking", 1.0f));
  ASSERT_TRUE(a->addState("Death_02", 2.0f, false));
  EXPECT_EQ(a->currentState(), "Walking");  // the first state is the default
  o->addComponent<Walker>();
  for (int i = 0; i < 25; ++i) w.frame(kDt);
  // 24 frames of ticks after the start (the first frame's start comes before its tick).
  EXPECT_EQ(a->currentState(), "Walking");
  EXPECT_NEAR(a->normalizedTime(), 0.5f, 0.03f);
}

TEST(DrawingAnimatorTest, CrossFadeRequestedEveryTickFadesOnceAndKeepsGoing) {
  World w;
  auto* o = w.createObject("npc");
  auto* a = o->addComponent<Animator>();
  a->addState("Walking", 1.0f);
  a->addState("Death_02", 2.0f, false);
  auto* walker = o->addComponent<Walker>();
  for (int i = 0; i < 10; ++i) w.frame(kDt);
  const float walked = a->normalizedTime();

  walker->want = "Death_02";
  walker->fade = true;
  w.frame(kDt);
  // The fade lasts 0.1 of Walking's 1 s; re-requests do not restart it.
  ASSERT_TRUE(a->isInTransition());
  EXPECT_EQ(a->currentState(), "Walking");
  EXPECT_EQ(a->nextState(), "Death_02");
  for (int i = 0; i < 3; ++i) w.frame(kDt);
  EXPECT_TRUE(a->isInTransition());
  EXPECT_GT(a->transitionWeight(), 0.5f);
  EXPECT_GT(a->normalizedTime(), walked);  // the state faded from goes on
  for (int i = 0; i < 3; ++i) w.frame(kDt);
  EXPECT_FALSE(a->isInTransition());
  EXPECT_EQ(a->currentState(), "Death_02");
  const float dying = a->normalizedTime();
  EXPECT_GT(dying, 0.04f);  // at least 0.1 s into its 2 s
  for (int i = 0; i < 50; ++i) w.frame(kDt);
  // Still the same death, one second further: never restarted.
  EXPECT_EQ(a->currentState(), "Death_02");
  EXPECT_NEAR(a->normalizedTime() - dying, 0.5f, 1e-3f);
  EXPECT_TRUE(a->isPlayingState("Death_02"));
}

TEST(DrawingAnimatorTest, ExplicitTimeRestartsUnknownStatesAreRefused) {
  Lines log;
  World w(Services{.log = &log});
  auto* o = w.createObject("npc");
  auto* a = o->addComponent<Animator>();
  a->addState("Walking", 1.0f);
  for (int i = 0; i < 10; ++i) w.frame(kDt);
  EXPECT_GT(a->normalizedTime(), 0.1f);
  ASSERT_TRUE(a->play("Walking", 0.0f));
  EXPECT_EQ(a->normalizedTime(), 0.0f);

  // Asked for every tick, a missing state is logged once.
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(a->play("Dance"));
    EXPECT_FALSE(a->crossFade("Dance", 0.1f));
  }
  EXPECT_EQ(a->currentState(), "Walking");
  EXPECT_FALSE(a->addState("Idle", 0.0f));
  EXPECT_FALSE(a->hasState("Idle"));
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_NE(log.lines[0].find("'Dance'"), std::string::npos);
  EXPECT_NE(log.lines[1].find("'Idle'"), std::string::npos);
}

TEST(DrawingAnimatorTest, CloneStartsInTheDefaultState) {
  World w;
  auto* o = w.createObject("npc");
  auto* a = o->addComponent<Animator>();
  a->addState("Walking", 1.0f);
  a->addState("Death_02", 2.0f);
  a->play("Death_02");
  w.frame(0.5f);
  GameObject* c = w.instantiate(*o);
  auto* ca = c->getComponent<Animator>();
  EXPECT_EQ(ca->currentState(), "Walking");
  EXPECT_EQ(ca->normalizedTime(), 0.0f);
  EXPECT_TRUE(ca->hasState("Death_02"));
}

TEST(DrawingClipPlayerTest, CrossFadeEveryTickNeverRewindsAndFadesTheOthersOut) {
  World w;
  auto* o = w.createObject("npc");
  auto* p = o->addComponent<ClipPlayer>();
  ASSERT_TRUE(p->addClip("Walking", 1.0f));
  ASSERT_TRUE(p->addClip("Death_02", 1.5f, false));
  p->play("Walking");
  for (int i = 0; i < 10; ++i) {
    p->crossFade("Walking", 0.1f);
    w.frame(kDt);
  }
  EXPECT_NEAR(p->time("Walking"), 0.2f, 1e-4f);
  EXPECT_EQ(p->weight("Walking"), 1.0f);

  // Over 0.1 s the death clip fades in and the walk out.
  for (int i = 0; i < 3; ++i) {
    p->crossFade("Death_02", 0.1f);
    w.frame(kDt);
  }
  EXPECT_NEAR(p->weight("Death_02"), 0.6f, 1e-4f);
  EXPECT_NEAR(p->weight("Walking"), 0.4f, 1e-4f);
  EXPECT_TRUE(p->isPlaying("Walking"));
  for (int i = 0; i < 2; ++i) {
    p->crossFade("Death_02", 0.1f);
    w.frame(kDt);
  }
  EXPECT_FALSE(p->isPlaying("Walking"));
  EXPECT_EQ(p->time("Walking"), 0.0f);
  EXPECT_NEAR(p->time("Death_02"), 0.1f, 1e-4f);

  // play() on the playing clip does not rewind it; a clip that does not loop ends.
  p->play("Death_02");
  EXPECT_NEAR(p->time("Death_02"), 0.1f, 1e-4f);
  for (int i = 0; i < 69; ++i) w.frame(kDt);
  EXPECT_TRUE(p->isPlaying("Death_02"));
  w.frame(kDt);
  EXPECT_FALSE(p->isPlaying());
}

TEST(DrawingClipPlayerTest, PlayStopsTheOthersAtOnceDefaultClipPlaysOnShow) {
  World w;
  auto* o = w.createObject("npc");
  o->setActive(false);
  auto* p = o->addComponent<ClipPlayer>();
  p->addClip("Walking", 1.0f);
  p->addClip("Wave", 1.0f);
  p->defaultClip = "Walking";
  EXPECT_FALSE(p->isPlaying());
  o->setActive(true);
  EXPECT_TRUE(p->isPlaying("Walking"));
  p->play("Wave");
  EXPECT_FALSE(p->isPlaying("Walking"));
  EXPECT_EQ(p->weight("Wave"), 1.0f);
  EXPECT_FALSE(p->play("Nope"));
}
