// The world: settings, the step and its events, counts.
#include "engine/physics/BulletPhysics.h"

#include <chrono>
#include <cmath>

#include "engine/physics/PhysicsState.h"

namespace bv {
using namespace phys;

BulletPhysics::BulletPhysics() : s_(std::make_unique<State>()) {}
BulletPhysics::~BulletPhysics() = default;

std::unique_ptr<IPhysics> makeBulletPhysics() { return std::make_unique<BulletPhysics>(); }

// A non-finite vector leaves the old gravity in place. Bodies that use gravity are woken, since a
// sleeping one would otherwise hang where it came to rest under the old value.
void BulletPhysics::setGravity(Vec3 g) {
  if (!g.isFinite()) return;
  s_->gravity = toBt(g);
  for (auto& [id, b] : s_->bodies)
    if (b->desc.useGravity) wakeBody(*b);
}

Vec3 BulletPhysics::gravity() const { return toBv(s_->gravity); }

void BulletPhysics::setDefaultContactOffset(float d) {
  State& s = *s_;
  if (!std::isfinite(d) || d <= 0) return;
  // Capped at 1, so a request for 5 stores 1.
  s.contactOffset = std::min(d, 1.0f);
  for (auto& [id, c] : s.colliders) {
    applyShapeMargin(s, *c);
    if (c->holder) {
      c->holder->setMargin(s.contactOffset);
      c->holder->updateChildTransform(0, btTransform::getIdentity(), true);  // the child's new bounds
    }
    if (c->object) {
      applyContactOffset(s, c->object.get());
      if (c->inWorld) refreshObjectBounds(s, *c);
    }
  }
  for (auto& [id, b] : s.bodies) {
    b->compound->setMargin(s.contactOffset);
    applyContactOffset(s, b->rb.get());
    bodyShapeChanged(s, *b);  // children's bounds follow their new margins
  }
  // Existing manifolds keep the threshold they were given earlier, so the new one is written into
  // each: an offset of 0.01 gives 0.02.
  for (int i = 0; i < s.dispatcher->getNumManifolds(); ++i)
    s.dispatcher->getManifoldByIndexInternal(i)->setContactProcessingThreshold(2 * s.contactOffset);
}

float BulletPhysics::defaultContactOffset() const { return s_->contactOffset; }

void BulletPhysics::setLayerCollision(int a, int b, bool collide) {
  State& s = *s_;
  // An unchanged setting stops here too, which spares reinserting every object below.
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount || s.layersCollide(a, b) == collide) return;
  if (collide) {
    // Both rows are written to keep the matrix symmetric: for layers 3 and 5, bit 5 of row 3 and
    // bit 3 of row 5.
    s.layerRows[a] |= 1u << b;
    s.layerRows[b] |= 1u << a;
  } else {
    s.layerRows[a] &= ~(1u << b);
    s.layerRows[b] &= ~(1u << a);
  }
  // Cached pairs were filtered with the old matrix: find them all anew.
  for (auto& [id, body] : s.bodies)
    if (body->inWorld) reinsert(s, body->rb.get());
  for (auto& [id, c] : s.colliders)
    if (c->slot == Slot::Static && c->inWorld) reinsert(s, c->object.get());
}

bool BulletPhysics::layerCollision(int a, int b) const { return s_->layersCollide(a, b); }

void BulletPhysics::step(float dt) {
  if (!timing_) return stepNow(dt);
  const auto t0 = std::chrono::steady_clock::now();
  stepNow(dt);
  stepSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ++timedSteps_;
}

void BulletPhysics::stepNow(float dt) {
  State& s = *s_;
  // Cleared before dt is checked, so a rejected step reports no events instead of repeating the
  // last ones.
  s.contactEvents.clear();
  s.triggerEvents.clear();
  if (!std::isfinite(dt) || dt <= 0) return;
  refreshStaleMass(s);
  // Wheels first: their dampers read the velocities the last step left.
  stepWheels(s, dt);
  integrateBodies(s, dt);
  updateSoftLimits(s, dt);
  // Taken before the solve, because contact events report the approach velocity and the solver is
  // about to change it.
  snapshotVelocities(s);
  settleStaleBounds(s);
  // With zero substeps Bullet advances by exactly dt, with no leftover time carried into the next
  // call.
  s.world->stepSimulation(dt, 0, dt);
  // This can move bodies back, so it has to come before the bounds update and the event
  // collection.
  sweepFastBodies(s);
  // Bounds as the bodies are now, for the trigger tests and the queries.
  s.world->updateAabbs();
  for (auto& [id, b] : s.bodies)
    if (b->inWorld && b->rb->isActive()) syncTriggers(s, *b);
  collectContacts(s);
  collectTriggers(s);
}

// Refers to the live list, which the next step clears and refills; copy it to keep events longer.
const std::vector<ContactEvent>& BulletPhysics::contacts() const { return s_->contactEvents; }
const std::vector<TriggerEvent>& BulletPhysics::triggers() const { return s_->triggerEvents; }

int BulletPhysics::bodyCount() const { return static_cast<int>(s_->bodies.size()); }
int BulletPhysics::colliderCount() const { return static_cast<int>(s_->colliders.size()); }

int BulletPhysics::awakeBodyCount() const {
  int n = 0;
  // A body that is merely about to fall asleep still counts as awake; a disabled one does not.
  for (auto& [id, b] : s_->bodies)
    if (b->inWorld && b->rb->getActivationState() != ISLAND_SLEEPING) ++n;
  return n;
}

}  // namespace bv
