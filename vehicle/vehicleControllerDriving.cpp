// vehicleController: the driving model. The physics tick blends the tuning,
// pushes and turns the physics body (Run) or runs the non-driving branch,
// then moves the car's object and the chase rigs; the frame tick counts the
// wheels on the ground and rights a rolled car.
#include <cmath>

#include "core/GameObject.h"
#include "core/Input.h"
#include "core/World.h"
#include "core/physics/PhysicsBridge.h"
#include "core/physics/Rigidbody.h"
#include "vehicle/CarFollow.h"
#include "vehicle/SmoothFollow.h"
#include "vehicle/vehicleController.h"

namespace bv {

void vehicleController::physicsTick() {
  tickedThisFrame_ = true;
  const float speedRef = blendTuning();
  if (currentState == Run)
    drive(speedRef);
  else
    notDriving();
  if (physicsBody) {
    Transform& p = physicsBody->transform();
    transform().setPositionAndRotation(p.position(), p.rotation());
  }
  if (carFollow) carFollow->UpdateFollow();
  if (smoothFollow) smoothFollow->UpdateFollow();
}

// Returns the engine sound's speed reference V.
float vehicleController::blendTuning() {
  const float t = clamp01(level);
  horsepowerCurrent = lerp(horsepower, horsepowerMax, t);
  driftAngleCurrent = lerp(driftAngle, driftAngleMax, t);
  driftTireGripCurrent = lerp(driftTireGrip, driftTireGripMax, t);
  lerpTimeToForwardCurrent = lerp(lerpTimeToForward, lerpTimeToForwardMax, t);
  maxRotAngleCurrent = lerp(maxRotAngle, maxRotAngleMax, t);
  LRDragMoveCurrent = lerp(LRDragMove, LRDragMoveMax, t);
  LRDragSteeringCurrent = lerp(LRDragSteering, LRDragSteeringMax, t);
  return lerp(minVelocityZ, maxVelocityZ, t);
}

// F: the angle from world +z to the body's forward, negative toward -x.
float vehicleController::signedHeading() const {
  const Vec3 f = physicsBody->transform().forward();
  const float a = angleBetween(Vec3::forward(), f);
  return f.x < 0 ? -a : a;
}

void vehicleController::drive(float speedRef) {
  if (!physicsBody || !rbody) return;
  Input& in = world().input();
  Transform& body = physicsBody->transform();
  const float dt = world().time().fixedDeltaTime();
  const bool held = in.pointerHeld();

  // 1. Throttle factor: Space lifts the foot.
  inputY = in.keyHeld(Key::Space) ? 0.0f : 1.0f;
  // 2. Heading.
  const float F = signedHeading();
  // 3. Body-frame velocity.
  const Vec3 local = body.inverseTransformDirection(rbody->velocity());
  xVel = local.x;
  zVel = local.z;

  // 4. Drag input: the pointer's sideways travel since the last tick.
  const Vec2 p = in.pointerPosition();
  // A press in a frame without a physics step is latched by the frame tick,
  // so the next step still takes the anchor from it (else the whole way from
  // where the finger was lifted would read as one drag).
  if (in.pointerPressed())
    mousePos = {p.x, p.y, 0};
  else if (pressLatched_)
    mousePos = pressAt_;
  pressLatched_ = false;
  float d = isFinish ? 0.0f : (p.x - mousePos.x) / in.screenWidth();
  d = clamp(d, -MaxLRDragDist, MaxLRDragDist);
  inputX = d * 1000.0f;
  mousePos = {p.x, p.y, 0};

  // 5. Engine, only with the finger down (or rolling out past the end line).
  if (inputY > 0 && (FtiresOnGround > 0 || airTime < 0.6f) && (held || isFinish))
    rbody->addForce(body.forward() * (inputY * horsepowerCurrent * 400.0f) * dt);

  // 6. Drift.
  float grip;
  if (std::fabs(F) > driftAngleCurrent) {
    grip = driftTireGripCurrent;
    PlaySkid();
  } else {
    grip = tireGrip;
    StopSkid();
  }
  skidSoundDriving();

  // 7. Grip and downforce near the ground; three times gravity in the air.
  if (tiresOnGround > 0 || airTime < 0.3f) {
    if (!held) rbody->addForce(body.right() * xVel * (grip * -90.0f) * dt);
    rbody->addForce(body.up() * (std::fabs(zVel) * -5000.0f) * dt);
  } else if (airTime > 0.3f) {
    if (PhysicsBridge* b = physicsOf(world())) rbody->addForce(b->gravity() * rbody->mass() * 2.0f);
  }

  // 8. Turn rate, bounded by the forward speed; mirrored when rolling back.
  const float limit = std::fabs(0.2f * zVel);
  float r = clamp(dt * inputX * LRDragSteeringCurrent, -limit, limit);
  if (zVel < 0) r = -r;

  // 9. Engine sound.
  engineSoundDriving(speedRef);

  // 10. Steering and the sideways push, or the turn back toward +z.
  if (held && tiresOnGround >= 1) {
    const bool still = std::fabs(inputX) < 1e-7f;
    const bool pastLeft = inputX < 0 && F < -maxRotAngleCurrent;
    const bool pastRight = inputX > 0 && F > maxRotAngleCurrent;
    if (!still && !pastLeft && !pastRight) {
      Vec3 w = rbody->angularVelocity();
      w.y = 0;
      rbody->setAngularVelocity(w);
      body.rotate(Vec3::up(), 2.0f * r, Space::Self);
    }
    rbody->addForce(body.right() * (LRDragMoveCurrent * inputX));
  } else {
    const Vec3 f = body.forward();
    body.setForward(f + (Vec3::forward() - f) * clamp01(lerpTimeToForwardCurrent));
  }
}

void vehicleController::notDriving() {
  engineSoundFading();
  if (currentState == Crash)
    PlaySkid();
  else
    StopSkid();
  skidSoundNotDriving();
}

// ---- frame tick ------------------------------------------------------------------

void vehicleController::countGroundContact() {
  BtiresOnGround = int{touchLB} + int{touchRB};
  FtiresOnGround = int{touchLF} + int{touchRF};
  tiresOnGround = BtiresOnGround + FtiresOnGround;
  const float dt = world().time().deltaTime();
  airTime = tiresOnGround > 0 ? 0.0f : airTime + dt;
  unstableTime = tiresOnGround == 4 ? 0.0f : unstableTime + dt;
}

void vehicleController::correctUpright() {
  if (!physicsBody || !rbody) return;
  Transform& body = physicsBody->transform();

  // 1. Roof probe.
  roofOnGround = false;
  if (PhysicsBridge* b = physicsOf(world()))
    roofOnGround = b->raycastCount(body.position(), body.up(), 5.0f) >= 3;

  // Setting the centre of mass re-derives the inertia and wakes the body, so
  // it is only written when it changes.
  const Vec3 low{0, -5.0f * transform().localScale().y, 0};
  auto setCom = [&](Vec3 c) {
    if (!(rbody->centerOfMass() == c)) rbody->setCenterOfMass(c);
  };
  // 2. On its roof: a low centre of mass rolls it back.
  if (tiresOnGround == 0 && roofOnGround) setCom(low);
  // 3. Back on its wheels.
  if (tiresOnGround >= 3) setCom(defaultCOG);
  // 4. Not settled for long: low centre of mass, then a reset every 4 s.
  if (unstableTime > 5 && rbody->speed() < 2) {
    setCom(low);
    if (unstableTime > 10) {
      body.setRotation(Quat::identity());
      unstableTime = 6;
    }
  }
}

}  // namespace bv
