// Cloning trees: field values copied, inner references re-pointed, outer kept.
#include <gtest/gtest.h>

#include "core/GameObject.h"
#include "core/World.h"

using namespace bv;

namespace {

struct Part : Comp<Part> {
  int value = 0;
  int creations = 0;
  Ref<GameObject> body;       // inside the tree
  Ref<GameObject> outside;    // outside the tree
  Ref<Part> sibling;          // a component inside the tree
  std::vector<Ref<GameObject>> wheels;
  bool bodyWasRemappedAtCreate = false;
  GameObject* expectBodyParent = nullptr;
  void onCreate() override {
    ++creations;
    // Creation runs after every reference is in place.
    bodyWasRemappedAtCreate = body && body->transform().root() == transform().root();
  }
  void visitRefs(RefVisitor& v) override {
    v(body);
    v(outside);
    v(sibling);
    v(wheels);
  }
};

}  // namespace

TEST(CloneTest, InnerReferencesPointAtTheCloneOuterOnesStay) {
  World w;
  auto* world0 = w.createObject("ground");
  auto* tpl = w.createObject("car");
  auto* body = w.createObject("body", &tpl->transform());
  auto* wheel = w.createObject("wheel", &body->transform());
  auto* p = tpl->addComponent<Part>();
  auto* q = body->addComponent<Part>();
  p->value = 7;
  p->body = body;
  p->outside = world0;
  p->sibling = q;
  p->wheels = {wheel, world0};
  tpl->setActive(false);  // a template kept hidden

  GameObject* c = w.instantiate(*tpl, Vec3{1, 2, 3}, Quat::identity());
  ASSERT_NE(c, tpl);
  EXPECT_FALSE(c->activeSelf());  // born hidden like its template
  auto* cp = c->getComponent<Part>();
  // Field values are copied as they are now, runtime ones included.
  const int copied = p->creations;
  EXPECT_EQ(cp->creations, copied);
  EXPECT_EQ(cp->value, 7);
  GameObject* cBody = c->transform().child(0)->gameObject();
  EXPECT_EQ(cp->body.get(), cBody);
  EXPECT_EQ(cp->outside.get(), world0);
  EXPECT_EQ(cp->sibling.get(), cBody->getComponent<Part>());
  ASSERT_EQ(cp->wheels.size(), 2u);
  EXPECT_EQ(cp->wheels[0].get(), cBody->transform().child(0)->gameObject());
  EXPECT_EQ(cp->wheels[1].get(), world0);
  // The template is untouched.
  EXPECT_EQ(p->body.get(), body);
  EXPECT_EQ(c->transform().position(), (Vec3{1, 2, 3}));

  c->setActive(true);
  EXPECT_EQ(cp->creations, copied + 1);
  EXPECT_TRUE(cp->bodyWasRemappedAtCreate);
}

TEST(CloneTest, CloneOfActiveObjectIsCreatedInsideTheCall) {
  World w;
  auto* tpl = w.createObject("t");
  auto* p = tpl->addComponent<Part>();
  p->body = tpl;
  GameObject* c = w.instantiate(*tpl);
  auto* cp = c->getComponent<Part>();
  EXPECT_EQ(cp->creations, p->creations + 1);
  EXPECT_TRUE(cp->bodyWasRemappedAtCreate);
  EXPECT_EQ(cp->body.get(), c);
}

TEST(CloneTest, PoseRulesForTheThreeForms) {
  World w;
  auto* parent = w.createObject("parent");
  parent->transform().setPosition({10, 0, 0});
  auto* tpl = w.createObject("t", &parent->transform());
  tpl->transform().setLocalPosition({1, 0, 0});
  tpl->transform().setLocalScale({2, 2, 2});
  // No parent: the template's world pose.
  GameObject* a = w.instantiate(*tpl);
  EXPECT_EQ(a->transform().parent(), nullptr);
  EXPECT_EQ(a->transform().position(), (Vec3{11, 0, 0}));
  EXPECT_EQ(a->transform().localScale(), (Vec3{2, 2, 2}));
  // Under a parent: the template's local values.
  auto* other = w.createObject("other");
  other->transform().setPosition({0, 5, 0});
  GameObject* b = w.instantiate(*tpl, &other->transform());
  EXPECT_EQ(b->transform().localPosition(), (Vec3{1, 0, 0}));
  EXPECT_EQ(b->transform().position(), (Vec3{1, 5, 0}));
  // At a world pose under a parent.
  GameObject* c = w.instantiate(*tpl, Vec3{3, 3, 3}, Quat::euler(0, 90, 0), &other->transform());
  EXPECT_NEAR(distance(c->transform().position(), {3, 3, 3}), 0, 1e-5);
  EXPECT_NEAR(c->transform().eulerAngles().y, 90, 1e-3);
}

TEST(HandleTest, HandlesReadEmptyAfterDestructionAndSlotsAreNotConfused) {
  World w;
  auto* a = w.createObject("a");
  Ref<GameObject> ra = a;
  w.destroy(a);
  EXPECT_TRUE(ra);  // until the end of the frame
  w.frame(1 / 60.f);
  EXPECT_FALSE(ra);
  // A new object may reuse the slot: the old handle must stay empty.
  auto* b = w.createObject("b");
  EXPECT_FALSE(ra);
  Ref<GameObject> rb = b;
  EXPECT_EQ(rb.get(), b);
  EXPECT_FALSE(Ref<GameObject>());
}
