// The headless frame driver: fixed frames, scripted input edges, hooks.
#include <gtest/gtest.h>

#include <vector>

#include "core/GameObject.h"
#include "core/World.h"
#include "engine/platform/HeadlessDriver.h"

using namespace bv;

namespace {
// Logs input by world frame number as seen from a component's tick, so the tests also pin down
// that an event is visible to game code in the frame it is scripted for.
struct PointerLog : Comp<PointerLog> {
  std::vector<int> pressedFrames, heldFrames, spaceFrames;
  // One entry per tick, pressed or not, so index i belongs to world frame i + 1.
  std::vector<float> xs;
  void tick() override {
    const Input& in = world().input();
    int f = static_cast<int>(world().time().frameCount());
    if (in.pointerPressed()) pressedFrames.push_back(f);
    if (in.pointerHeld()) heldFrames.push_back(f);
    if (in.keyPressed(Key::Space)) spaceFrames.push_back(f);
    xs.push_back(in.pointerPosition().x);
  }
};
}  // namespace

TEST(HeadlessDriverTest, ScriptGivesPressedEdgesOnceAndRealTimeAdvances) {
  World w;
  auto* log = w.createObject("o")->addComponent<PointerLog>();
  HeadlessDriver d(w);
  float hookTime = 0;
  d.addFrameHook([&](float dt) { hookTime += dt; });
  d.setScript({
      {2, InputEvent::Kind::PointerDown, {100, 50}},
      {3, InputEvent::Kind::PointerMove, {130, 50}},
      {4, InputEvent::Kind::KeyDown, {}, Key::Space},
      {5, InputEvent::Kind::PointerUp, {130, 50}},
      {6, InputEvent::Kind::PointerDown, {10, 50}},
  });
  d.run(8);
  // World frame numbers start at 1 for driver frame 0.
  EXPECT_EQ(log->pressedFrames, (std::vector<int>{3, 7}));
  // Down at driver frame 2 holds world frames 3 to 5; the up at driver frame 5 already clears
  // world frame 6.
  EXPECT_EQ(log->heldFrames, (std::vector<int>{3, 4, 5, 7, 8}));
  // No key up is scripted, yet the press shows for one frame only.
  EXPECT_EQ(log->spaceFrames, (std::vector<int>{5}));
  // Fourth tick, driver frame 3: the move has arrived.
  EXPECT_FLOAT_EQ(log->xs[3], 130.0f);
  EXPECT_NEAR(w.time().realtimeSinceStartup(), 8.0 / 60.0, 1e-6);
  EXPECT_NEAR(hookTime, 8.0f / 60.0f, 1e-6);
}

TEST(HeadlessDriverTest, InputSourceOwnsThePointer) {
  World w;
  auto* log = w.createObject("o")->addComponent<PointerLog>();
  HeadlessDriver d(w);
  d.setInputSource([](uint64_t f, Input& in) { in.setPointer(f >= 1, {static_cast<float>(f), 0}); });
  d.run(4);
  EXPECT_EQ(log->pressedFrames, (std::vector<int>{2}));
  EXPECT_TRUE(d.runUntil([&] { return log->heldFrames.size() >= 5; }, 10));
  // Held from world frame 2, the fifth held frame is 6; the count includes the four frames of run.
  EXPECT_EQ(d.framesRun(), 6u);
}
