// Which components a tick pass runs, and in what order, while ticks show,
// hide, enable, disable, create and destroy things during the pass.
//
// The rule: a pass runs components in creation order; each one runs if,
// when the pass reaches its place, it is started, enabled, on an object
// active in the hierarchy and not being destroyed. So one shown ahead of
// the pass runs in it, one shown behind it waits for the next pass.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/World.h"

using namespace bv;

namespace {

using Log = std::vector<std::string>;
Log* gLog = nullptr;

// Logs its tag on every tick and late tick; `act` runs once, inside its
// first tick after it was set.
struct Ticker : Comp<Ticker> {
  std::string tag;
  std::function<void(Ticker&)> act;
  bool acted = false;
  void tick() override {
    if (gLog) gLog->push_back(tag);
    if (act && !acted) {
      acted = true;
      act(*this);
    }
  }
  void lateTick() override {
    if (gLog) gLog->push_back(tag + ".late");
  }
};

Ticker* make(World& w, const std::string& tag, GameObject* parent = nullptr) {
  auto* t = w.createObject(tag, parent ? &parent->transform() : nullptr)->addComponent<Ticker>();
  t->tag = tag;
  return t;
}

// One frame; its frame ticks and its late ticks apart.
struct Frame {
  Log ticks, lates;
};
Frame runFrame(World& w) {
  Log log;
  gLog = &log;
  w.frame(1 / 60.f);
  gLog = nullptr;
  Frame f;
  for (auto& s : log) (s.find('.') == std::string::npos ? f.ticks : f.lates).push_back(s);
  return f;
}

// Four tickers A, B, C, D made in that order, all started. `setUp` runs
// between frames, then `arm` sets the acts that run in the next frame.
using Four = std::array<Ticker*, 4>;
struct PassCase {
  const char* what;
  std::function<void(Four&)> setUp;
  std::function<void(Four&)> arm;
  Log thisFrame;
  Log nextFrame;
};

GameObject* obj(Ticker* t) { return t->gameObject(); }

}  // namespace

TEST(TickOrder, ChangesDuringAPassTakeEffectByPlace) {
  const Log all = {"A", "B", "C", "D"};
  const std::vector<PassCase> cases = {
      {"shown ahead of the pass runs in it", [](Four& t) { obj(t[3])->setActive(false); },
       [](Four& t) { t[2]->act = [&t](Ticker&) { obj(t[3])->setActive(true); }; }, all, all},
      {"shown behind the pass waits for the next", [](Four& t) { obj(t[0])->setActive(false); },
       [](Four& t) { t[2]->act = [&t](Ticker&) { obj(t[0])->setActive(true); }; }, {"B", "C", "D"}, all},
      {"hidden ahead is skipped", nullptr,
       [](Four& t) { t[1]->act = [&t](Ticker&) { obj(t[3])->setActive(false); }; }, {"A", "B", "C"},
       {"A", "B", "C"}},
      {"disabled ahead is skipped", nullptr, [](Four& t) { t[1]->act = [&t](Ticker&) { t[3]->setEnabled(false); }; },
       {"A", "B", "C"}, {"A", "B", "C"}},
      {"object destroyed ahead is skipped", nullptr,
       [](Four& t) { t[1]->act = [&t](Ticker& s) { s.world().destroy(obj(t[3])); }; }, {"A", "B", "C"},
       {"A", "B", "C"}},
      {"component destroyed ahead is skipped", nullptr,
       [](Four& t) { t[1]->act = [&t](Ticker& s) { s.world().destroy(t[2]); }; }, {"A", "B", "D"}, {"A", "B", "D"}},
      {"hidden and shown again ahead runs once", nullptr,
       [](Four& t) {
         t[1]->act = [&t](Ticker&) {
           obj(t[3])->setActive(false);
           obj(t[3])->setActive(true);
         };
       },
       all, all},
      {"disabled and enabled again behind does not run twice", nullptr,
       [](Four& t) {
         t[2]->act = [&t](Ticker&) {
           t[0]->setEnabled(false);
           t[0]->setEnabled(true);
         };
       },
       all, all},
      {"re-enabled ahead runs", [](Four& t) { t[2]->setEnabled(false); },
       [](Four& t) { t[0]->act = [&t](Ticker&) { t[2]->setEnabled(true); }; }, all, all},
      {"hides itself, shown again by a later one: no second run", nullptr,
       [](Four& t) {
         t[1]->act = [](Ticker& s) { s.gameObject()->setActive(false); };
         t[2]->act = [&t](Ticker&) { obj(t[1])->setActive(true); };
       },
       all, all},
      {"disables and enables itself: no second run", nullptr,
       [](Four& t) {
         t[1]->act = [](Ticker& s) {
           s.setEnabled(false);
           s.setEnabled(true);
         };
       },
       all, all},
      {"hides one behind and one ahead", nullptr,
       [](Four& t) {
         t[2]->act = [&t](Ticker&) {
           obj(t[0])->setActive(false);
           obj(t[3])->setActive(false);
         };
       },
       {"A", "B", "C"}, {"B", "C"}},
      {"shown ahead, hidden again by a later one before its turn", [](Four& t) { obj(t[3])->setActive(false); },
       [](Four& t) {
         t[0]->act = [&t](Ticker&) { obj(t[3])->setActive(true); };
         t[2]->act = [&t](Ticker&) { obj(t[3])->setActive(false); };
       },
       {"A", "B", "C"}, {"A", "B", "C"}},
      {"the last one shows the first: waits", [](Four& t) { obj(t[0])->setActive(false); },
       [](Four& t) { t[3]->act = [&t](Ticker&) { obj(t[0])->setActive(true); }; }, {"B", "C", "D"}, all},
      {"idle ahead is skipped", nullptr,
       [](Four& t) { t[1]->act = [&t](Ticker&) { t[3]->setHooksIdle(kHookTick, true); }; }, {"A", "B", "C"},
       {"A", "B", "C"}},
      {"idle itself: runs this once", nullptr,
       [](Four& t) { t[1]->act = [](Ticker& s) { s.setHooksIdle(kHookTick, true); }; }, all, {"A", "C", "D"}},
      {"woken ahead runs in the pass", [](Four& t) { t[3]->setHooksIdle(kHookTick, true); },
       [](Four& t) { t[0]->act = [&t](Ticker&) { t[3]->setHooksIdle(kHookTick, false); }; }, all, all},
      {"woken behind waits", [](Four& t) { t[0]->setHooksIdle(kHookTick, true); },
       [](Four& t) { t[2]->act = [&t](Ticker&) { t[0]->setHooksIdle(kHookTick, false); }; }, {"B", "C", "D"}, all},
  };
  for (const PassCase& pc : cases) {
    SCOPED_TRACE(pc.what);
    World w;
    Four t = {make(w, "A"), make(w, "B"), make(w, "C"), make(w, "D")};
    runFrame(w);  // all start
    if (pc.setUp) pc.setUp(t);
    runFrame(w);
    pc.arm(t);
    EXPECT_EQ(runFrame(w).ticks, pc.thisFrame);
    EXPECT_EQ(runFrame(w).ticks, pc.nextFrame);
  }
}

// A manager shows course pieces that were made and hidden ahead of time, as
// the streaming does: the pieces' components keep their creation places.
TEST(TickOrder, ShowingAParentDuringAPassRunsItsChildrenByCreationPlace) {
  World w;
  auto* early = w.createObject("early");  // made before the manager
  make(w, "e1", early);
  make(w, "e2", early);
  Ticker* m = make(w, "M");
  auto* late = w.createObject("late");  // made after it
  make(w, "l1", late);
  Ticker* l2 = make(w, "l2", late);
  auto* l3 = make(w, "l3", late);
  obj(l3)->setActive(false);  // hidden itself: stays out when its parent shows
  auto* fresh = w.createObject("fresh");
  fresh->setActive(false);  // never shown yet: its component is not created
  make(w, "f1", fresh);
  runFrame(w);
  early->setActive(false);
  late->setActive(false);
  EXPECT_EQ(runFrame(w).ticks, (Log{"M"}));

  m->act = [&](Ticker&) {
    late->setActive(true);
    early->setActive(true);
    fresh->setActive(true);
    l2->setEnabled(false);
  };
  Frame f = runFrame(w);
  EXPECT_EQ(f.ticks, (Log{"M", "l1"}));
  // Late ticks come after the frame ticks: everything shown by then runs,
  // the new component (created in the pass, not started) does not.
  EXPECT_EQ(f.lates, (Log{"e1.late", "e2.late", "M.late", "l1.late"}));
  f = runFrame(w);
  EXPECT_EQ(f.ticks, (Log{"e1", "e2", "M", "l1", "f1"}));
  l2->setEnabled(true);
  EXPECT_EQ(runFrame(w).ticks, (Log{"e1", "e2", "M", "l1", "l2", "f1"}));
}

// A pooled object shown again goes back to its creation place, not to the
// end behind objects made while it was hidden.
TEST(TickOrder, ShownAgainKeepsItsCreationPlace) {
  World w;
  Ticker* a = make(w, "A");
  make(w, "B");
  runFrame(w);
  obj(a)->setActive(false);
  runFrame(w);
  make(w, "C");
  runFrame(w);  // C starts
  obj(a)->setActive(true);
  EXPECT_EQ(runFrame(w).ticks, (Log{"A", "B", "C"}));
  // Clones are made now: they run after everything made before.
  Ticker* clone = w.instantiate(*obj(a))->getComponent<Ticker>();
  clone->tag = "A2";
  runFrame(w);
  a->setEnabled(false);
  EXPECT_EQ(runFrame(w).ticks, (Log{"B", "C", "A2"}));
  a->setEnabled(true);
  EXPECT_EQ(runFrame(w).ticks, (Log{"A", "B", "C", "A2"}));
}

// Objects made during a pass: started and ticked from the next frame, after
// everything made before them, in the order they were made.
TEST(TickOrder, ObjectsMadeDuringAPassRunFromTheNextFrameInCreationOrder) {
  World w;
  Ticker* a = make(w, "A");
  Ticker* b = make(w, "B");
  make(w, "C");
  runFrame(w);
  obj(b)->setActive(false);
  runFrame(w);
  a->act = [&](Ticker&) {
    make(w, "N1");
    auto* held = w.createObject("held");
    held->setActive(false);
    make(w, "H", held);  // created at its first show
    make(w, "N2");
    obj(b)->setActive(true);  // made before: runs in this pass
    held->setActive(true);
  };
  EXPECT_EQ(runFrame(w).ticks, (Log{"A", "B", "C"}));
  EXPECT_EQ(runFrame(w).ticks, (Log{"A", "B", "C", "N1", "N2", "H"}));
}

TEST(TickOrder, DestroyedDuringAPassNeverRunsAgainEvenIfShown) {
  World w;
  Ticker* a = make(w, "A");
  Ticker* b = make(w, "B");
  Ticker* c = make(w, "C");
  runFrame(w);
  a->act = [&](Ticker& s) {
    s.world().destroy(obj(c));
    obj(c)->setActive(false);
    obj(c)->setActive(true);  // still destroyed
    s.world().destroy(b);
    b->setEnabled(false);
    b->setEnabled(true);
  };
  Frame f = runFrame(w);
  EXPECT_EQ(f.ticks, (Log{"A"}));
  EXPECT_EQ(f.lates, (Log{"A.late"}));
  EXPECT_EQ(runFrame(w).ticks, (Log{"A"}));
}

// Moving an object under a hidden parent hides it for the rest of the pass;
// moving it out shows it again.
TEST(TickOrder, ReparentingDuringAPassFollowsTheNewParent) {
  World w;
  auto* hidden = w.createObject("hidden");
  Ticker* a = make(w, "A");
  Ticker* b = make(w, "B");
  Ticker* c = make(w, "C");
  runFrame(w);
  hidden->setActive(false);
  obj(c)->transform().setParent(&hidden->transform());
  EXPECT_EQ(runFrame(w).ticks, (Log{"A", "B"}));
  a->act = [&](Ticker&) {
    obj(b)->transform().setParent(&hidden->transform());
    obj(c)->transform().setParent(nullptr);
  };
  EXPECT_EQ(runFrame(w).ticks, (Log{"A", "C"}));
}

namespace {

struct Physical : Comp<Physical> {
  std::string tag;
  std::function<void(Physical&)> act;
  void physicsTick() override {
    if (gLog) gLog->push_back(tag);
    if (act) {
      auto f = std::move(act);
      act = nullptr;
      f(*this);
    }
  }
};

}  // namespace

// Each physics step is a pass of its own, with the same rule.
TEST(TickOrder, PhysicsStepsFollowTheSameRule) {
  World w;
  auto make2 = [&](const char* tag) {
    auto* p = w.createObject(tag)->addComponent<Physical>();
    p->tag = tag;
    return p;
  };
  Physical* a = make2("A");
  Physical* b = make2("B");
  Physical* c = make2("C");
  w.frame(0.0f);  // starts, no step
  c->gameObject()->setActive(false);
  b->act = [&](Physical&) {
    c->gameObject()->setActive(true);  // ahead: runs in this step
    a->act = [&](Physical& s) {
      b->gameObject()->setActive(false);
      s.world().destroy(c);
    };
  };
  Log log;
  gLog = &log;
  w.frame(0.05f);  // two steps, 0.01 s left over
  EXPECT_EQ(log, (Log{"A", "B", "C", "A"}));
  log.clear();
  b->gameObject()->setActive(true);
  w.frame(0.02f);  // one step
  EXPECT_EQ(log, (Log{"A", "B"}));
  gLog = nullptr;
}

// ---- the rule against random changes ----------------------------------------
//
// Probes record every tick they get; random ones, inside their ticks and
// between frames, show, hide, enable, disable, re-parent, clone, make and
// destroy things. A model that knows only what the public API shows checks
// each pass: it visits probes in creation order, runs each that can run
// when the pass reaches it, and none that cannot.

namespace {

class Oracle;
Oracle* gOracle = nullptr;

struct Probe : Component {
  int id = -1;
  Probe();
  Probe(const Probe& o);
  void onCreate() override;
  void onStart() override;
  void onDestroy() override;
  void visit(int kind);
};
struct ProbeAll : Comp<ProbeAll, Probe> {
  void tick() override { visit(0); }
  void physicsTick() override { visit(1); }
  void lateTick() override { visit(2); }
};
struct ProbeTick : Comp<ProbeTick, Probe> {
  void tick() override { visit(0); }
};
struct ProbePhysicsLate : Comp<ProbePhysicsLate, Probe> {
  void physicsTick() override { visit(1); }
  void lateTick() override { visit(2); }
};

constexpr uint32_t kKindHook[3] = {kHookTick, kHookPhysicsTick, kHookLateTick};

class Oracle {
 public:
  Oracle(World& w, uint32_t seed) : w_(w), rng_(seed) {}

  int add(Probe*) {
    entries_.push_back({});
    return static_cast<int>(entries_.size()) - 1;
  }
  void created(Probe* p) {
    Entry& e = entries_[p->id];
    e.ref = p;
    e.hooks = p->hookMask();
    e.index = static_cast<int>(order_.size());
    order_.push_back(p->id);
  }
  void started(Probe* p) {
    close();  // starts run between passes
    entries_[p->id].started = true;
  }
  void visit(Probe* p, int kind) {
    ++visits_;
    const int idx = entries_[p->id].index;
    if (idx == 0) {  // the sentinel: first in every list, opens a pass
      close();
      pass_ = kind;
      last_ = 0;
      return;
    }
    if (pass_ != kind) return fail("a probe ran outside a pass of its kind");
    if (idx <= last_) fail("pass " + std::to_string(kind) + " ran #" + std::to_string(idx) + " after #" +
                           std::to_string(last_));
    for (int i = last_ + 1; i < idx; ++i)
      if (canRun(i, kind)) fail("pass " + std::to_string(kind) + " skipped #" + std::to_string(i));
    if (!canRun(idx, kind)) fail("pass " + std::to_string(kind) + " ran #" + std::to_string(idx) + ", which could not");
    last_ = std::max(last_, idx);
    if (chance(12)) act();
  }
  // Ends the open pass: nothing left behind it could have run.
  void close() {
    if (pass_ < 0) return;
    for (int i = last_ + 1; i < static_cast<int>(order_.size()); ++i)
      if (canRun(i, pass_)) fail("pass " + std::to_string(pass_) + " ended before #" + std::to_string(i));
    pass_ = -1;
  }

  void populate() {
    auto* s = w_.createObject("sentinel");
    sentinel_ = s;
    s->addComponent<ProbeAll>();
    for (int i = 0; i < 40; ++i) makeObject();
  }
  void act() {
    const int r = pick(100);
    GameObject* o = randomObject();
    if (r < 28) {
      if (o) o->setActive(!o->activeSelf());
    } else if (r < 34) {
      if (o) {
        o->setActive(!o->activeSelf());
        o->setActive(!o->activeSelf());
      }
    } else if (r < 52) {
      if (Probe* p = randomProbe()) p->setEnabled(!p->enabled());
    } else if (r < 62) {
      if (liveObjects() < 120) makeObject();
    } else if (r < 68) {
      if (o) w_.destroy(o);
    } else if (r < 73) {
      if (Probe* p = randomProbe()) w_.destroy(p);
    } else if (r < 85) {
      if (o) o->transform().setParent(chance(30) ? nullptr : &pickParent()->transform());
    } else if (r < 91) {
      if (o && liveObjects() < 120) objects_.push_back(w_.instantiate(*o));
    } else {
      if (o) addProbe(o);
    }
  }
  int failures() const { return failures_; }
  long visits() const { return visits_; }

 private:
  struct Entry {
    Ref<Component> ref;  // set at creation
    uint32_t hooks = 0;
    int index = -1;  // creation order
    bool started = false;
  };

  bool canRun(int index, int kind) const {
    const Entry& e = entries_[order_[index]];
    if (!(e.hooks & kKindHook[kind]) || !e.started) return false;
    Component* c = e.ref.get();
    return c && c->isActiveAndEnabled();
  }
  void fail(const std::string& m) {
    if (failures_++ < 5) ADD_FAILURE() << m;
  }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int percent) { return pick(100) < percent; }

  int liveObjects() {
    int n = 0;
    for (auto& r : objects_) n += r && !r->isDestroyed();
    return n;
  }
  GameObject* randomObject() {
    std::vector<GameObject*> live;
    for (auto& r : objects_)
      if (r && !r->isDestroyed()) live.push_back(r.get());
    return live.empty() ? nullptr : live[pick(static_cast<int>(live.size()))];
  }
  GameObject* pickParent() {
    GameObject* o = chance(10) ? nullptr : randomObject();
    return o ? o : sentinel_.get();
  }
  Probe* randomProbe() {
    std::vector<Probe*> live;
    for (size_t i = 1; i < entries_.size(); ++i)
      if (auto* c = entries_[i].ref.get(); c && !c->isDestroyed()) live.push_back(static_cast<Probe*>(c));
    return live.empty() ? nullptr : live[pick(static_cast<int>(live.size()))];
  }
  void addProbe(GameObject* o) {
    Probe* p = nullptr;
    switch (pick(3)) {
      case 0: p = o->addComponent<ProbeAll>(); break;
      case 1: p = o->addComponent<ProbeTick>(); break;
      default: p = o->addComponent<ProbePhysicsLate>(); break;
    }
    if (chance(15)) p->setEnabled(false);
  }
  void makeObject() {
    GameObject* parent = chance(50) ? randomObject() : nullptr;
    auto* o = w_.createObject("o", parent ? &parent->transform() : nullptr);
    if (chance(35)) o->setActive(false);
    for (int n = 1 + pick(3); n > 0; --n) addProbe(o);
    objects_.push_back(o);
  }

  World& w_;
  std::mt19937 rng_;
  std::vector<Entry> entries_;
  std::vector<int> order_;  // creation order -> entry
  std::vector<Ref<GameObject>> objects_;
  Ref<GameObject> sentinel_;
  int pass_ = -1;  // kind of the open pass, -1 = none
  int last_ = -1;  // creation index last run in it
  long visits_ = 0;
  int failures_ = 0;
};

Probe::Probe() { id = gOracle->add(this); }
Probe::Probe(const Probe& o) : Component(o) { id = gOracle->add(this); }
// The world outlives the oracle: its teardown finds none.
void Probe::onCreate() {
  if (gOracle) gOracle->created(this);
}
void Probe::onStart() {
  if (gOracle) gOracle->started(this);
}
void Probe::onDestroy() {
  if (gOracle) gOracle->close();
}
void Probe::visit(int kind) {
  if (gOracle) gOracle->visit(this, kind);
}

}  // namespace

TEST(TickOrder, RandomChangesDuringPassesKeepTheRule) {
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    World w;
    Oracle oracle(w, seed);
    gOracle = &oracle;
    oracle.populate();
    std::mt19937 frames(seed * 7919u);
    const float dts[] = {1 / 60.f, 1 / 60.f, 1 / 60.f, 0.05f, 0.0f};
    for (int f = 0; f < 500; ++f) {
      w.frame(dts[std::uniform_int_distribution<int>(0, 4)(frames)]);
      oracle.close();
      for (int k = std::uniform_int_distribution<int>(0, 3)(frames); k > 0; --k) oracle.act();
    }
    EXPECT_EQ(oracle.failures(), 0);
    // Not vacuous: the passes ran many probes.
    EXPECT_GT(oracle.visits(), 20000);
    gOracle = nullptr;
  }
}

// A component put on an object after its destroy call goes with the object:
// the tick lists must not keep it once the object is freed (a pass after
// that would reach freed memory; the address sanitizer build shows it).
TEST(TickOrder, ComponentAddedToADestroyedObjectLeavesTheListsWithIt) {
  World w;
  Ticker* a = make(w, "A");
  auto* doomed = w.createObject("doomed");
  make(w, "B");
  runFrame(w);
  a->act = [&](Ticker& s) {
    s.world().destroy(doomed);
    doomed->addComponent<Ticker>()->tag = "X";
  };
  Frame f = runFrame(w);
  EXPECT_EQ(f.ticks, (Log{"A", "B"}));
  EXPECT_EQ(f.lates, (Log{"A.late", "B.late"}));  // X was not started
  for (int i = 0; i < 3; ++i) EXPECT_EQ(runFrame(w).ticks, (Log{"A", "B"}));
}

// The same for the application hooks: pausing after the object is freed
// reaches only the living (a stale entry would be a call into freed memory,
// which the address sanitizer build shows).
TEST(TickOrder, AppHooksSkipAComponentAddedToADestroyedObject) {
  struct Pauser : Comp<Pauser> {
    int* pauses = nullptr;
    void onAppPause(bool) override { ++*pauses; }
  };
  World w;
  int kept = 0, late = 0;
  auto* doomed = w.createObject("doomed");
  w.createObject("kept")->addComponent<Pauser>()->pauses = &kept;
  runFrame(w);
  w.destroy(doomed);
  doomed->addComponent<Pauser>()->pauses = &late;
  runFrame(w);
  w.appPause(true);
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(late, 0);
}

// Idle covers only the hooks named, lasts through hiding and showing, and a
// clone keeps it; woken, it runs again in its creation place.
TEST(TickOrder, IdleHooksAreSkippedUntilWoken) {
  World w;
  Ticker* a = make(w, "A");
  Ticker* b = make(w, "B");
  make(w, "C");
  runFrame(w);
  b->setHooksIdle(kHookTick, true);
  Frame f = runFrame(w);
  EXPECT_EQ(f.ticks, (Log{"A", "C"}));
  EXPECT_EQ(f.lates, (Log{"A.late", "B.late", "C.late"}));  // only the frame tick is idle
  obj(b)->setActive(false);
  obj(b)->setActive(true);
  EXPECT_EQ(runFrame(w).ticks, (Log{"A", "C"}));
  auto* copy = w.instantiate(*obj(b))->getComponent<Ticker>();
  copy->tag = "B'";
  EXPECT_EQ(copy->idleHooks(), kHookTick);
  EXPECT_EQ(runFrame(w).ticks, (Log{"A", "C"}));
  b->setHooksIdle(kHookTick, false);
  copy->setHooksIdle(kHookTick, false);
  EXPECT_EQ(runFrame(w).ticks, (Log{"A", "B", "C", "B'"}));
  // Late ticks idle too, on a disabled component: enabling it keeps them idle.
  a->setHooksIdle(kHookLateTick, true);
  a->setEnabled(false);
  a->setEnabled(true);
  EXPECT_EQ(runFrame(w).lates, (Log{"B.late", "C.late", "B'.late"}));
}
