// Wheels: a ray-cast suspension with a spinning wheel and tyre friction,
// stepped before each Bullet step. The model is described in BulletPhysics.h.
#include <algorithm>
#include <cmath>

#include "engine/physics/BulletPhysics.h"
#include "engine/physics/PhysicsState.h"

namespace bv {
using namespace phys;

namespace {

// Spin lost to bearings and air: a torque of -kWheelDamping * omega.
constexpr float kWheelDamping = 0.25f;  // N m s

float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

float wheelInertia(const WheelDesc& d) { return 0.5f * d.mass * d.radius * d.radius; }

// Brake and bearing torques slow the spin toward zero, never past it.
void slowSpin(WheelRec& w, float dt) {
  float I = wheelInertia(w.desc);
  float drop = (w.brakeTorque + kWheelDamping * std::fabs(w.omega)) * dt / I;
  w.omega = std::fabs(w.omega) <= drop ? 0.0f : w.omega - std::copysign(drop, w.omega);
}

// Impulse on the body at p, and the opposite one on a dynamic ground body.
void push(BodyRec& b, BodyRec* ground, const btVector3& impulse, const btVector3& p) {
  b.rb->applyImpulse(impulse, p - b.rb->getCenterOfMassPosition());
  if (ground) ground->rb->applyImpulse(-impulse, p - ground->rb->getCenterOfMassPosition());
}

btScalar denominator(const BodyRec& b, const BodyRec* ground, const btVector3& p, const btVector3& n) {
  btScalar d = b.rb->computeImpulseDenominator(p, n);
  if (ground) d += ground->rb->computeImpulseDenominator(p, n);
  return d;
}

// Passes over a body's wheels for tyre friction, so no wheel's order in the
// list biases the car to one side.
constexpr int kFrictionPasses = 4;

// What one wheel found under it this step.
struct Contact {
  WheelRec* w = nullptr;
  btVector3 p{0, 0, 0}, fwd{0, 0, 0}, side{0, 0, 0};
  BodyRec* ground = nullptr;  // a dynamic body under the wheel
  float load = 0;             // suspension force, N
  float dt = 0;               // the step, s
  float jf = 0, js = 0;       // tyre impulses so far this step
  bool grip = false;          // the tyre directions are defined
};

btVector3 relVel(const BodyRec& b, const BodyRec* ground, const btVector3& at) {
  btVector3 v = pointVelocity(b, at);
  if (ground) v -= pointVelocity(*ground, at);
  return v;
}

// Casts the wheel's ray and works out its suspension load; false when the
// wheel hangs free.
bool probe(State& s, BodyRec& b, WheelRec& w, Contact& c) {
  const WheelDesc& d = w.desc;
  btTransform B = bodyFrame(b);
  btVector3 up = B.getBasis().getColumn(1);
  btVector3 mount = B(toBt(d.position));
  RayQuery q;
  q.origin = mount;
  q.dir = -up;
  q.length = d.suspensionDistance + d.radius;
  q.layerMask = s.layerRows[d.layer];
  q.excludeBody = b.id;
  std::vector<RayHit>& hits = s.hitScratch;
  hits.clear();
  castRay(s, q, hits);
  const RayHit* hit = nullptr;
  for (const RayHit& h : hits)
    if (!hit || h.distance < hit->distance || (h.distance == hit->distance && h.collider < hit->collider)) hit = &h;
  if (!hit) {
    w.grounded = false;
    w.ground = 0;
    w.extension = d.suspensionDistance;
    return false;
  }
  w.grounded = true;
  w.ground = hit->collider;
  w.extension = std::clamp(hit->distance - d.radius, 0.0f, d.suspensionDistance);
  c.w = &w;
  c.p = toBt(hit->point);
  btVector3 n = toBt(hit->normal);
  if (ColliderRec* gc = s.collider(hit->collider); gc && gc->desc.body)
    if (BodyRec* gb = s.body(gc->desc.body); gb && isDynamic(*gb) && gb->inWorld) c.ground = gb;
  btQuaternion steer(btVector3(0, 1, 0), w.steerDeg * kDeg2Rad);
  btVector3 fwd = B.getBasis() * quatRotate(steer, btVector3(0, 0, 1));
  fwd -= n * fwd.dot(n);
  if (fwd.length2() > 1e-8f) {
    c.fwd = fwd.normalized();
    c.side = n.cross(c.fwd).normalized();
    c.grip = true;
  }
  // Suspension: carries its share of the body's weight at the target
  // compression, plus spring and damper; it never pulls.
  float compression = d.suspensionDistance - w.extension;
  float sprung = b.desc.mass / static_cast<float>(std::max<size_t>(1, b.wheels.size()));
  float weight = b.desc.useGravity ? std::max(0.0f, -s.gravity.dot(up)) * sprung : 0.0f;
  float speed = relVel(b, c.ground, mount).dot(-up);
  float load = weight + d.spring * (compression - d.targetPosition * d.suspensionDistance) + d.damper * speed;
  c.load = std::max(0.0f, load);
  return true;
}

// One pass of tyre friction at a wheel: sideways the sliding stops, along
// the wheel the rim and the ground move together, each within the grip.
void frictionPass(BodyRec& b, Contact& c) {
  const WheelDesc& d = c.w->desc;
  float I = wheelInertia(d);
  float maxSide = d.sidewaysFriction * c.load * c.dt, maxFwd = d.forwardFriction * c.load * c.dt;
  auto accumulate = [](float& total, float delta, float limit) {
    float next = std::clamp(total + delta, -limit, limit);
    delta = next - total;
    total = next;
    return delta;
  };
  float js = -relVel(b, c.ground, c.p).dot(c.side) / denominator(b, c.ground, c.p, c.side);
  push(b, c.ground, c.side * accumulate(c.js, js, maxSide), c.p);
  float slip = relVel(b, c.ground, c.p).dot(c.fwd) - c.w->omega * d.radius;
  float jf = -slip / (denominator(b, c.ground, c.p, c.fwd) + d.radius * d.radius / I);
  jf = accumulate(c.jf, jf, maxFwd);
  push(b, c.ground, c.fwd * jf, c.p);
  c.w->omega -= jf * d.radius / I;
}

void stepBodyWheels(State& s, BodyRec& b, float dt) {
  std::vector<Contact> contacts;
  for (uint32_t wid : b.wheels) {
    WheelRec* w = s.wheel(wid);
    if (!w) continue;
    Contact c;
    c.dt = dt;
    bool onGround = probe(s, b, *w, c);
    if (!isDynamic(b)) {
      // Kinematic: the wheel rolls with the ground, nothing pushes.
      if (onGround && c.grip) w->omega = relVel(b, c.ground, c.p).dot(c.fwd) / w->desc.radius;
    } else {
      w->omega += w->motorTorque / wheelInertia(w->desc) * dt;
      slowSpin(*w, dt);
      if (onGround) contacts.push_back(c);
    }
  }
  // All loads from the same state, then friction in passes.
  btVector3 up = bodyFrame(b).getBasis().getColumn(1);
  for (Contact& c : contacts) push(b, c.ground, up * (c.load * dt), c.p);
  for (int pass = 0; pass < kFrictionPasses; ++pass)
    for (Contact& c : contacts)
      if (c.grip) frictionPass(b, c);
  for (uint32_t wid : b.wheels)
    if (WheelRec* w = s.wheel(wid)) w->spinAngle = std::fmod(w->spinAngle + w->omega * dt, 2 * kPi);
  for (Contact& c : contacts)
    if (c.ground) wakeBody(*c.ground);
}

}  // namespace

namespace phys {

void stepWheels(State& s, float dt) {
  for (auto& [id, w] : s.wheels)
    if (BodyRec* b = s.body(w->desc.body); !b || !b->inWorld) {
      w->grounded = false;
      w->ground = 0;
    }
  for (auto& [id, b] : s.bodies) {
    if (b->wheels.empty() || !b->inWorld) continue;
    if (isDynamic(*b) && !b->rb->isActive()) continue;  // asleep: nothing moves
    stepBodyWheels(s, *b, dt);
  }
}

}  // namespace phys

WheelId BulletPhysics::createWheel(const WheelDesc& d) {
  State& s = *s_;
  BodyRec* b = s.body(d.body);
  if (!b) return 0;
  auto rec = std::make_unique<WheelRec>();
  WheelRec& w = *rec;
  w.id = s.nextWheel++;
  w.desc = d;
  WheelDesc& c = w.desc;
  if (!c.position.isFinite()) c.position = {};
  c.radius = std::max(0.01f, finiteOr(c.radius, 0.5f));
  c.suspensionDistance = std::max(0.0f, finiteOr(c.suspensionDistance, 0));
  c.spring = std::max(0.0f, finiteOr(c.spring, 0));
  c.damper = std::max(0.0f, finiteOr(c.damper, 0));
  c.targetPosition = std::clamp(finiteOr(c.targetPosition, 0.5f), 0.0f, 1.0f);
  c.mass = std::max(0.01f, finiteOr(c.mass, 20));
  c.forwardFriction = std::max(0.0f, finiteOr(c.forwardFriction, 1));
  c.sidewaysFriction = std::max(0.0f, finiteOr(c.sidewaysFriction, 1));
  if (c.layer < 0 || c.layer >= kLayerCount) c.layer = 0;
  w.extension = c.suspensionDistance;
  b->wheels.push_back(w.id);
  s.wheels.emplace(w.id, std::move(rec));
  wakeBody(*b);
  return w.id;
}

void BulletPhysics::destroyWheel(WheelId id) {
  State& s = *s_;
  WheelRec* w = s.wheel(id);
  if (!w) return;
  if (BodyRec* b = s.body(w->desc.body)) b->wheels.erase(std::remove(b->wheels.begin(), b->wheels.end(), id), b->wheels.end());
  s.wheels.erase(id);
}

void BulletPhysics::setWheelInput(WheelId id, float steerDegrees, float motorTorque, float brakeTorque) {
  State& s = *s_;
  WheelRec* w = s.wheel(id);
  if (!w) return;
  float steer = finiteOr(steerDegrees, 0), motor = finiteOr(motorTorque, 0), brake = std::max(0.0f, finiteOr(brakeTorque, 0));
  bool changed = steer != w->steerDeg || motor != w->motorTorque || brake != w->brakeTorque;
  w->steerDeg = steer;
  w->motorTorque = motor;
  w->brakeTorque = brake;
  if (changed)
    if (BodyRec* b = s.body(w->desc.body)) wakeBody(*b);
}

WheelState BulletPhysics::wheelState(WheelId id) const {
  WheelState st;
  WheelRec* w = s_->wheel(id);
  BodyRec* b = w ? s_->body(w->desc.body) : nullptr;
  if (!b) return st;
  btTransform B = bodyFrame(*b);
  st.grounded = w->grounded;
  st.position = toBv(B(toBt(w->desc.position) - btVector3(0, w->extension, 0)));
  btQuaternion steer(btVector3(0, 1, 0), w->steerDeg * kDeg2Rad);
  btQuaternion spin(btVector3(1, 0, 0), w->spinAngle);
  st.rotation = toBv(B.getRotation() * steer * spin);
  st.rpm = w->omega * 60.0f / (2 * kPi);
  st.groundCollider = w->ground;
  return st;
}

}  // namespace bv
