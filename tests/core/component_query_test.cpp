// Finding components by type (remembered casts, type masks below an object),
// the start pass, and what the end of a frame frees.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/GameObject.h"
#include "core/World.h"

using namespace bv;

namespace {

// A second base, so the component part and the searched part of an object
// sit at different addresses.
struct Tagged {
  virtual ~Tagged() = default;
  int tag = 0;
};
struct Labelled : Tagged, Comp<Labelled> {};
struct Plain : Comp<Plain> {};

// A family: many dynamic types that share a base (more of them than a cast
// table or the type bits hold).
struct Marked : Component {
  int kind = -1;
};
template <int N>
struct Kind : Comp<Kind<N>, Marked> {
  Kind() { this->kind = N; }
};

template <int... N>
void addKinds(GameObject* parent, World& w, std::integer_sequence<int, N...>) {
  (w.createObject("k" + std::to_string(N), &parent->transform())->addComponent<Kind<N>>(), ...);
}

// Every T below `from` the slow way: self, then children in order.
template <class T>
void reference(GameObject* g, bool includeHidden, std::vector<T*>& out) {
  if (!includeHidden && !g->activeInHierarchy()) return;
  for (auto& c : g->components())
    if (!c->isDestroyed())
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  for (int i = 0; i < g->transform().childCount(); ++i) reference(g->transform().child(i)->gameObject(), includeHidden, out);
}

template <class T>
void expectSameAsReference(GameObject* from) {
  for (bool hidden : {false, true}) {
    std::vector<T*> want;
    reference<T>(from, hidden, want);
    EXPECT_EQ(from->getComponentsInChildren<T>(hidden), want) << "includeHidden " << hidden;
    EXPECT_EQ(from->getComponentInChildren<T>(hidden), want.empty() ? nullptr : want.front());
  }
}

}  // namespace

TEST(ComponentQuery, CastsThroughASecondBaseGiveThatBase) {
  World w;
  GameObject* a = w.createObject("a");
  a->addComponent<Plain>();
  auto* la = a->addComponent<Labelled>();
  auto* lb = w.createObject("b")->addComponent<Labelled>();
  la->tag = 1;
  lb->tag = 2;
  // Asked twice: the first cast is done for real, the second remembered.
  for (int round = 0; round < 2; ++round) {
    Tagged* ta = a->getComponent<Tagged>();
    ASSERT_EQ(ta, static_cast<Tagged*>(la));
    EXPECT_EQ(ta->tag, 1);
    EXPECT_EQ(lb->gameObject()->getComponent<Tagged>(), static_cast<Tagged*>(lb));
    EXPECT_EQ(a->getComponent<Labelled>(), la);
    EXPECT_EQ(lb->gameObject()->getComponent<Plain>(), nullptr);
  }
}

TEST(ComponentQuery, MoreTypesThanTablesHold) {
  World w;
  GameObject* root = w.createObject("root");
  addKinds(root, w, std::make_integer_sequence<int, 80>{});
  std::vector<Marked*> all = root->getComponentsInChildren<Marked>();
  ASSERT_EQ(all.size(), 80u);
  for (int i = 0; i < 80; ++i) EXPECT_EQ(all[static_cast<size_t>(i)]->kind, i);
  // Types sharing a bit still tell apart.
  EXPECT_EQ(root->getComponentsInChildren<Kind<3>>().size(), 1u);
  EXPECT_EQ(root->getComponentsInChildren<Kind<67>>().size(), 1u);
  EXPECT_EQ(root->getComponentInChildren<Kind<79>>()->kind, 79);
  expectSameAsReference<Marked>(root);
  expectSameAsReference<Kind<64>>(root);
}

// Each case changes the tree after a first search, then searches again.
TEST(ComponentQuery, SearchesBelowFollowEveryChangeOfTheTree) {
  struct Case {
    const char* name;
    std::function<GameObject*(World&, GameObject* root, GameObject* deep)> change;  // returns where to search
  };
  const std::vector<Case> cases = {
      {"component added deep down", [](World&, GameObject* root, GameObject* deep) {
         deep->addComponent<Labelled>();
         return root;
       }},
      {"subtree moved under another root", [](World& w, GameObject*, GameObject* deep) {
         GameObject* other = w.createObject("other");
         deep->addComponent<Labelled>();
         deep->transform().parent()->setParent(&other->transform());
         return other;
       }},
      {"subtree moved away: the old root finds nothing there",
       [](World& w, GameObject* root, GameObject* deep) {
         deep->addComponent<Labelled>();
         deep->transform().setParent(&w.createObject("away")->transform());
         return root;
       }},
      {"clone of the tree, unparented", [](World& w, GameObject* root, GameObject* deep) {
         deep->addComponent<Labelled>();
         return w.instantiate(*root);
       }},
      {"clone put under a parent", [](World& w, GameObject* root, GameObject* deep) {
         deep->addComponent<Labelled>();
         GameObject* holder = w.createObject("holder");
         w.instantiate(*root->transform().child(0)->gameObject(), &holder->transform());
         return holder;
       }},
      {"object created under a parent", [](World& w, GameObject* root, GameObject* deep) {
         w.createObject("late", &deep->transform())->addComponent<Labelled>();
         return root;
       }},
      {"hidden branch", [](World&, GameObject* root, GameObject* deep) {
         deep->addComponent<Labelled>();
         deep->transform().parent()->gameObject()->setActive(false);
         return root;
       }},
      {"component destroyed", [](World& w, GameObject* root, GameObject* deep) {
         w.destroy(deep->addComponent<Labelled>());
         return root;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    GameObject* root = w.createObject("root");
    GameObject* mid = w.createObject("mid", &root->transform());
    w.createObject("side", &root->transform())->addComponent<Plain>();
    GameObject* deep = w.createObject("deep", &mid->transform());
    // Searched once before the change, so what was learned then is in play.
    EXPECT_TRUE(root->getComponentsInChildren<Labelled>().empty());
    EXPECT_EQ(root->getComponentInChildren<Tagged>(), nullptr);
    GameObject* from = c.change(w, root, deep);
    expectSameAsReference<Labelled>(from);
    expectSameAsReference<Tagged>(from);
    expectSameAsReference<Plain>(from);
    w.frame(0.02f);  // the end of the frame frees what was destroyed
    expectSameAsReference<Labelled>(from);
  }
}

TEST(ComponentQuery, ResultsComeSelfFirstThenChildrenInOrder) {
  World w;
  GameObject* root = w.createObject("root");
  auto* top = root->addComponent<Labelled>();
  GameObject* a = w.createObject("a", &root->transform());
  GameObject* b = w.createObject("b", &root->transform());
  auto* inB = b->addComponent<Labelled>();
  auto* inA = w.createObject("a1", &a->transform())->addComponent<Labelled>();
  auto* second = root->addComponent<Labelled>();
  std::vector<Labelled*> want = {top, second, inA, inB};
  EXPECT_EQ(root->getComponentsInChildren<Labelled>(), want);
  EXPECT_EQ(a->getComponentInChildren<Labelled>(), inA);
}

namespace {
std::vector<std::string>* gStarts = nullptr;
struct Starter : Comp<Starter> {
  std::string name;
  std::function<void()> onStarted;
  void onStart() override {
    if (gStarts) gStarts->push_back(name);
    if (onStarted) onStarted();
  }
  void tick() override {}
};

// A starter on a new object of its name; hidden: the object is hidden at once.
Starter* addStarter(World& w, const std::string& name, bool hidden = false) {
  GameObject* o = w.createObject(name);
  auto* s = o->addComponent<Starter>();
  s->name = name;
  if (hidden) o->setActive(false);
  return s;
}
}  // namespace

// Components waiting for a show are not looked at again until something is
// shown or enabled; when they start, they keep their creation order.
TEST(ComponentStarts, WaitingComponentsStartInCreationOrderOnceShown) {
  std::vector<std::string> starts;
  gStarts = &starts;
  World w;
  GameObject* early = addStarter(w, "early", true)->gameObject();  // created, then hidden before its start
  w.frame(0.02f);
  EXPECT_TRUE(starts.empty());
  addStarter(w, "late");
  auto* off = addStarter(w, "off");
  off->setEnabled(false);
  early->setActive(true);
  w.frame(0.02f);
  EXPECT_EQ(starts, (std::vector<std::string>{"early", "late"}));
  for (int i = 0; i < 3; ++i) w.frame(0.02f);
  EXPECT_EQ(starts.size(), 2u);
  off->setEnabled(true);
  w.frame(0.02f);
  EXPECT_EQ(starts, (std::vector<std::string>{"early", "late", "off"}));
  gStarts = nullptr;
}

TEST(ComponentStarts, ShownByAnotherStartJoinsTheSamePassWhenLaterInOrder) {
  std::vector<std::string> starts;
  gStarts = &starts;
  World w;
  // Made in the order a (hidden), b, c (hidden); b's start shows a and c.
  GameObject* a = addStarter(w, "a", true)->gameObject();
  auto* b = addStarter(w, "b");
  GameObject* c = addStarter(w, "c", true)->gameObject();
  b->onStarted = [&] {
    a->setActive(true);
    c->setActive(true);
  };
  // No physics step: a pass at the top of the frame and one after the SDK
  // queue. c comes after b and starts in b's pass; a's turn has passed, so it
  // starts in the next one, still before the first tick.
  w.frame(0.01f);
  EXPECT_EQ(starts, (std::vector<std::string>{"b", "c", "a"}));
  gStarts = nullptr;
}

TEST(ComponentStarts, ReadinessThatComesAndGoesStartsEachOnceInCreationOrder) {
  std::vector<std::string> starts;
  gStarts = &starts;
  World w;
  // Ten waiting components, made ready in reverse order of creation.
  std::vector<GameObject*> objs;
  for (int i = 0; i < 10; ++i) {
    objs.push_back(addStarter(w, std::to_string(i), true)->gameObject());
  }
  w.frame(0.02f);
  ASSERT_TRUE(starts.empty());
  for (int i = 9; i >= 0; --i) objs[static_cast<size_t>(i)]->setActive(true);
  // Shown and hidden again before any pass: not ready when looked at.
  objs[3]->setActive(false);
  // Shown, hidden, shown: looked at once, ready.
  objs[5]->setActive(false);
  objs[5]->setActive(true);
  // Disabled, then destroyed while waiting: never starts; its slot is freed.
  auto* gone = objs[7]->getComponent<Starter>();
  gone->setEnabled(false);
  w.destroy(objs[7]);
  w.frame(0.02f);
  EXPECT_EQ(starts, (std::vector<std::string>{"0", "1", "2", "4", "5", "6", "8", "9"}));
  for (int i = 0; i < 3; ++i) w.frame(0.02f);
  EXPECT_EQ(starts.size(), 8u);
  // Waiting again after being passed over: ready at its next show.
  objs[3]->setActive(true);
  w.frame(0.02f);
  ASSERT_EQ(starts.size(), 9u);
  EXPECT_EQ(starts.back(), "3");
  gStarts = nullptr;
}

TEST(ComponentStarts, PassedOverTwiceInOnePassStartsOnceInTheNext) {
  std::vector<std::string> starts;
  gStarts = &starts;
  World w;
  GameObject* a = addStarter(w, "a", true)->gameObject();
  auto* b = addStarter(w, "b");
  auto* c = addStarter(w, "c");
  // b and c both show a, whose turn has gone by in their pass.
  b->onStarted = [&] { a->setActive(true); };
  c->onStarted = [&] {
    a->setActive(false);
    a->setActive(true);
  };
  w.frame(0.01f);
  EXPECT_EQ(starts, (std::vector<std::string>{"b", "c", "a"}));
  w.frame(0.01f);
  EXPECT_EQ(starts.size(), 3u);
  gStarts = nullptr;
}

namespace {
// Listens to another object's pose, as a physics proxy might.
struct Watcher : Comp<Watcher> {
  int heard = 0;
  void onPoseChanged(int) override { ++heard; }
};
}  // namespace

TEST(FrameEnd, AComponentDestroyedAloneIsFreedAndLeavesEveryList) {
  World w;
  GameObject* host = w.createObject("host");
  GameObject* mover = w.createObject("mover");
  auto* keep = host->addComponent<Watcher>();
  auto* gone = host->addComponent<Watcher>();
  mover->addPoseListener(gone);
  mover->addPoseListener(keep);
  Ref<Watcher> goneRef = gone;
  w.destroy(gone);
  w.frame(0.02f);
  EXPECT_FALSE(goneRef);
  EXPECT_EQ(host->components().size(), 1u);
  EXPECT_EQ(host->getComponent<Watcher>(), keep);
  ASSERT_EQ(mover->poseListeners().size(), 1u);
  EXPECT_EQ(mover->poseListeners()[0], keep);
  mover->transform().setPosition({1, 0, 0});
  w.flushPoseChanges();
  EXPECT_EQ(keep->heard, 1);
}

TEST(FrameEnd, AListenerGoingWithItsObjectLeavesTheOtherObjectsList) {
  World w;
  GameObject* mover = w.createObject("mover");
  GameObject* host = w.createObject("host");
  auto* watcher = host->addComponent<Watcher>();
  mover->addPoseListener(watcher);
  w.destroy(host);
  w.frame(0.02f);
  EXPECT_TRUE(mover->poseListeners().empty());
  mover->transform().setPosition({2, 0, 0});
  w.flushPoseChanges();  // nothing left to tell
  EXPECT_EQ(w.objectCount(), 1u);
}

TEST(FrameEnd, AnObjectsComponentsVersionMovesWithEveryChangeToItsComponents) {
  World w;
  GameObject* o = w.createObject("o");
  uint32_t v = o->componentsVersion();
  auto* a = o->addComponent<Plain>();
  EXPECT_NE(o->componentsVersion(), v);
  v = o->componentsVersion();
  w.frame(0.02f);
  EXPECT_EQ(o->componentsVersion(), v);  // frames alone change nothing
  w.destroy(a);
  EXPECT_NE(o->componentsVersion(), v);  // destroyed: no longer found
  v = o->componentsVersion();
  w.frame(0.02f);
  EXPECT_NE(o->componentsVersion(), v);  // freed
  v = o->componentsVersion();
  w.destroy(o);
  EXPECT_NE(o->componentsVersion(), v);
}
