// Stepped routines: waits, nesting, ending with their owner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/World.h"

using namespace bv;

namespace {

// Checks the routine scheduler by driving a World by hand with fixed frame lengths and comparing
// what the routines leave behind. The free routines take their owner as a pointer and write to its
// log, so the log shows both the order of steps and the frame each ran in. Later tests keep
// routines as members of local components and check flags or counters instead.
struct Owner : Comp<Owner> {
  std::vector<std::string> log;
  uint64_t frame() const { return world().time().frameCount(); }
  void note(const std::string& s) { log.push_back(s + "@" + std::to_string(frame())); }
};

Routine child(Owner* o) {
  o->note("child-in");
  co_await NextFrame();
  o->note("child-out");
}

Routine parent(Owner* o) {
  o->note("parent-in");
  co_await child(o);
  o->note("parent-after-child");  // same frame the child ended
  co_await WaitSeconds(0.5f);
  o->note("after-half-second");
}

// The count rises only after a wait returns, so the first run up to the wait adds nothing; one
// frame later it is 1.
Routine forever(Owner* o, int* resumes) {
  o->note("forever-in");
  for (;;) {
    co_await NextFrame();
    ++*resumes;
  }
}

}  // namespace

TEST(RoutineTest, RunsAtOnceNestsAndResumesInTheSameFrame) {
  World w;
  auto* o = w.createObject("o")->addComponent<Owner>();
  o->startRoutine(parent(o));
  // Started outside a frame: ran to its first wait at once.
  ASSERT_EQ(o->log.size(), 2u);
  EXPECT_EQ(o->log[0], "parent-in@0");
  EXPECT_EQ(o->log[1], "child-in@0");
  w.frame(1 / 60.f);
  ASSERT_EQ(o->log.size(), 4u);
  EXPECT_EQ(o->log[2], "child-out@1");
  EXPECT_EQ(o->log[3], "parent-after-child@1");
  // The half second counts from frame 1. These 29 frames add about 0.483 s, so the wait must still
  // hold.
  for (int i = 0; i < 29; ++i) w.frame(1 / 60.f);
  EXPECT_EQ(o->log.size(), 4u);
  w.frame(1 / 60.f);
  // The 30th frame lands right on 0.5 s, where float rounding may fall just short; a second one
  // makes sure the wait has ended.
  w.frame(1 / 60.f);
  ASSERT_EQ(o->log.size(), 5u);
  // Only the prefix is compared, since the wait may end on either of the last two frames.
  EXPECT_EQ(o->log[4].rfind("after-half-second", 0), 0u);
}

TEST(RoutineTest, ScaledWaitStandsStillAtTimeScaleZeroRealWaitDoesNot) {
  struct Waiter : Comp<Waiter> {
    bool scaledDone = false, realDone = false;
    Routine scaled() {
      co_await WaitSeconds(0.1f);
      scaledDone = true;
    }
    Routine real() {
      co_await WaitRealSeconds(0.1f);
      realDone = true;
    }
  };
  World w;
  auto* c = w.createObject("w")->addComponent<Waiter>();
  w.time().setTimeScale(0);
  c->startRoutine(c->scaled());
  c->startRoutine(c->real());
  // Thirty frames are 0.5 s of unscaled time, five times the real wait.
  for (int i = 0; i < 30; ++i) w.frame(1 / 60.f);
  EXPECT_FALSE(c->scaledDone);
  EXPECT_TRUE(c->realDone);
}

TEST(RoutineTest, EndsWithItsOwnerWhenHiddenOrDestroyed) {
  World w;
  auto* obj = w.createObject("o");
  auto* o = obj->addComponent<Owner>();
  int resumes = 0;
  o->startRoutine(forever(o, &resumes));
  w.frame(1 / 60.f);
  EXPECT_EQ(resumes, 1);
  obj->setActive(false);
  w.frame(1 / 60.f);
  obj->setActive(true);
  w.frame(1 / 60.f);
  EXPECT_EQ(resumes, 1);  // stopped for good
  EXPECT_EQ(w.routineCount(), 0u);

  int resumes2 = 0;
  o->startRoutine(forever(o, &resumes2));
  w.destroy(obj);
  w.frame(1 / 60.f);  // destroyed this frame: not resumed
  EXPECT_EQ(resumes2, 0);
  EXPECT_EQ(w.routineCount(), 0u);
}

TEST(RoutineTest, WaitsOnAsyncOpsAndOtherTasks) {
  struct Flow : Comp<Flow> {
    AsyncOp op;
    RoutineHandle other;
    int step = 0;
    Routine waitOp() {
      co_await op;
      step = 1;
      co_await WaitTask(other);
      step = 2;
    }
    Routine otherOne() {
      co_await WaitSeconds(0.05f);
    }
  };
  World w;
  auto* f = w.createObject("f")->addComponent<Flow>();
  f->other = f->startRoutine(f->otherOne());
  f->startRoutine(f->waitOp());
  w.frame(1 / 60.f);
  EXPECT_EQ(f->step, 0);
  f->op.complete();
  w.frame(1 / 60.f);
  // Two frames are about 0.033 s, so the other routine's 0.05 s wait is still running and step
  // cannot be 2 yet.
  EXPECT_EQ(f->step, 1);
  for (int i = 0; i < 5; ++i) w.frame(1 / 60.f);
  EXPECT_EQ(f->step, 2);
}

TEST(RoutineTest, StateMachinePatternSwitchesWithOneFrameLatency) {
  // An outer loop runs the current state's routine nested; a state routine
  // ends at its first resumption after a change.
  struct Fsm : Comp<Fsm> {
    int state = 0;
    bool isNew = false;
    std::vector<std::string> entries;
    void set(int s) {
      state = s;
      isNew = true;
    }
    Routine stateRoutine(int s) {
      entries.push_back("enter" + std::to_string(s) + "@" + std::to_string(world().time().frameCount()));
      for (;;) {
        co_await NextFrame();
        // Looked at only after a wait, so several set() calls between two resumptions count as one
        // change.
        if (isNew) co_return;
      }
    }
    Routine main() {
      while (world().isPlaying()) {
        // Cleared before the nested routine starts; left set, that routine would end at its first
        // resumption and the state would be entered again every frame.
        isNew = false;
        co_await stateRoutine(state);
      }
    }
    int pending = -1;
    void tick() override {
      if (pending >= 0) {
        set(pending);
        // Without this reset every tick would call set() again and restart the state.
        pending = -1;
      }
    }
  };
  World w;
  auto* f = w.createObject("f")->addComponent<Fsm>();
  f->startRoutine(f->main());
  w.frame(1 / 60.f);
  w.frame(1 / 60.f);
  // Two changes in one frame: only the last state's routine runs.
  f->set(1);
  f->pending = 2;
  w.frame(1 / 60.f);  // frame 3: tick sets 2, routine phase switches
  ASSERT_EQ(f->entries.size(), 2u);
  EXPECT_EQ(f->entries[0], "enter0@0");
  EXPECT_EQ(f->entries[1], "enter2@3");
}

TEST(RoutineTest, InvokeCallsLaterUnlessOwnerIsGone) {
  World w;
  auto* obj = w.createObject("o");
  auto* o = obj->addComponent<Owner>();
  int calls = 0;
  o->invoke(0.1f, [&] { ++calls; });
  auto* obj2 = w.createObject("o2");
  auto* o2 = obj2->addComponent<Owner>();
  // Adds 100 so that a stray call shows in the sum: 101 instead of 1.
  o2->invoke(0.1f, [&] { calls += 100; });
  w.destroy(obj2);
  // Ten frames are about 0.167 s, past both delays.
  for (int i = 0; i < 10; ++i) w.frame(1 / 60.f);
  EXPECT_EQ(calls, 1);
}
