// The player's car: run state, energy, hits, pickups, near passes, the
// driving model, the physical rig and the car's effects and sounds.
//
// Ownership: the car's own object carries this component and its sound
// source. On creation it builds three root objects beside the car (not
// children of it): `physicsBody` (the pushed rigid body with the chassis box
// and the four wheel colliders), `suspensionBody` (the sprung body that
// carries `vehicleBody`) and `wheels` (the wheel meshes). Whoever removes a
// car removes those three with it.
//
// Data flow: every physics tick blends the tuning by `level`, reads the drag
// and pushes `rbody` (Run only), then the car's own object takes the physics
// body's pose and the two chase rigs follow. Every frame tick counts the
// wheels that the `wheel` components reported and rights a rolled car. The
// state driver `FSMMain` is a stepped routine that runs one state routine at
// a time; a state change reaches it through `_isNewState` at its next
// resumption. Contacts and triggers arrive through `VehicleCollision` and
// `CarPassTrigger`.
//
// The algorithms live in files by concern: vehicleController.cpp (state
// machine and events), vehicleControllerDriving.cpp, vehicleControllerRig.cpp
// and vehicleControllerEffects.cpp.
#pragma once

#include <string>
#include <vector>

#include "core/Component.h"
#include "core/Math.h"
#include "core/Ref.h"
#include "core/audio/AudioClip.h"
#include "core/physics/IPhysics.h"

namespace bv {

class AudioSource;
class CarFollow;
class Collider;
class GameObject;
class MyWheelEffects;
class ParticleEffect;
class Rigidbody;
class Shop;
class SmoothFollow;
class SphereCollider;
struct Contact;

class vehicleController : public Comp<vehicleController> {
 public:
  enum State : int { Ready = 0, Run = 1, Crash = 2, Explosion = 3, Dead = 4 };

  vehicleController();

  // ---- the car template's look ----
  Ref<GameObject> vehicleBody;  // visible body mesh; moves under the suspension body on creation
  Ref<GameObject> wheelLeftFront, wheelRightFront, wheelLeftBack, wheelRightBack;  // wheel meshes
  PhysicsMaterial tirePhysicsMat;  // wheel colliders while driving
  PhysicsMaterial bodyPhysicsMat;  // the two body boxes

  // ---- tuning: base values (level 0) and ...Max values (level 1) ----
  float horsepower = 220;        // engine strength
  float tireGrip = 100;          // sideways grip while not drifting; not blended
  float lerpTimeToForward = 0;   // fraction of the way back to +z per physics tick
  float maxRotAngle = 0;         // degrees of heading that drag steering may reach
  float driftAngle = 0;          // degrees of heading above which the car drifts
  float driftTireGrip = 0;       // sideways grip while drifting
  float LRDragMove = 1000;       // sideways push per unit of drag input
  float LRDragSteering = 1000;   // turn rate per unit of drag input
  float horsepowerMax = 220;
  float lerpTimeToForwardMax = 0, maxRotAngleMax = 0, driftAngleMax = 0, driftTireGripMax = 0;
  float LRDragMoveMax = 1000, LRDragSteeringMax = 1000;
  float wheelHangDistance = 1;                // suspension travel factor of every wheel
  Vec3 suspensionLengths = {0.4f, 0, 0.4f};   // joint limits, degrees: x twist, y x 0.1 swing 1, z swing 2
  float suspensionTension = 15;               // suspension joint spring, times 400

  // The values in force, blended from the pairs above every physics tick.
  float horsepowerCurrent = 0, driftAngleCurrent = 0, driftTireGripCurrent = 0, lerpTimeToForwardCurrent = 0,
        maxRotAngleCurrent = 0, LRDragMoveCurrent = 0, LRDragSteeringCurrent = 0;

  float level = 0;             // strength rating and blend factor; raised once per run by the stage manager
  bool autoCorrectRot = true;  // rights a rolled car
  float MaxLRDragDist = 5;     // bound of the drag input, in screen widths, before scaling
  float crashStopTime = 0;     // seconds of state time in Crash before Dead
  float minVelocityZ = 0, maxVelocityZ = 0;  // speed of full engine sound at level 0 and 1
  float energy = 100;          // hit points of the run
  float energyLevelUp = 20;    // extra maximum energy at a full energy upgrade
  float maxEnergy = 0;         // energy restored on entering Run

  // ---- effects and sounds ----
  Ref<MyWheelEffects> wheelEffect[4];  // left back, left front, right back, right front; filled on creation
  Ref<AudioSource> skidSound, accelSound;  // looping sources of the template
  float skidVolume = 0, accelVolume = 0;   // volume scales, 0.6 and 0.4 from creation
  Ref<GameObject> passCoinParticle, passScoreUp, manyCoinParticle, oneCoinParticle, speedUpEffect, speedUpFire,
      crashEffect;  // effect templates
  Ref<ParticleEffect> skidSmokeEffect;  // body smoke while skidding
  AudioClipPtr crashSound, speedUpSound, coinSound, npcDeadSound;
  std::vector<AudioClipPtr> npcDeadClips, npcGirlDeadClips;  // cries of a hit pedestrian
  float skidSoundVol = 0, AccelSoundVol = 0;  // current skid and engine levels, 0..1

  // ---- links set by the stage manager ----
  Ref<CarFollow> carFollow;
  Ref<SmoothFollow> smoothFollow;
  Ref<GameObject> skidPrefab;  // skid-trail template handed to each wheel effect
  float forwardDist = 0, behindDist = 0;  // world z of the look-ahead and look-behind pivots

  // ---- the rig, built on creation ----
  float drag = 0, angularDrag = 0;  // of the physics body
  Ref<Rigidbody> rbody;             // the physics body's rigid body (mass 100)
  Ref<Rigidbody> jbody;             // the suspension body's rigid body (mass 10)
  Ref<GameObject> physicsBody, suspensionBody, wheels;  // the three root objects
  int rankStar = -1;                // star rank for the garage and win-a-car screens
  Ref<GameObject> colLB, colLF, colRB, colRF;  // wheel collider objects
  Ref<GameObject> turnLF, turnRF;              // front wheel pivots
  PhysicsMaterial crashCarMat;                 // wheel colliders while in Crash

  // ---- driving state ----
  float inputX = 0;  // drag of this physics tick, thousandths of the screen width, + = right
  float inputY = 0;  // throttle factor, 0 or 1
  float xVel = 0, zVel = 0;  // sideways and forward speed in the body's own frame
  bool touchLB = false, touchLF = false, touchRB = false, touchRF = false;  // written by the wheels
  int tiresOnGround = 0;   // 0..4
  int FtiresOnGround = 0, BtiresOnGround = 0;  // front and back, 0..2
  float airTime = 0;       // seconds with no wheel down
  float unstableTime = 0;  // seconds with fewer than four wheels down
  bool roofOnGround = false;
  Vec3 defaultCOG;  // the physics body's normal centre of mass
  Vec3 mousePos;    // drag anchor, pixels
  Ref<Shop> shop;   // the wallet GainGold pays into

  // ---- run state ----
  State currentState = Ready;
  bool _isNewState = false;  // set by a state change, cleared by FSMMain
  float stateTime = 0;       // scaled seconds since the last state change
  bool isFinish = false;     // the level's end line was crossed; freezes scoring
  float speedUpTime = 0;     // scaled seconds since the last speed-up
  std::vector<Ref<GameObject>> forwardPassNPCCar, backPassNPCCar;  // near-pass bookkeeping
  // What this run's events added up to, for run reports (counts only).
  struct RunStats {
    int hits = 0;        // harmful hits in Run
    int pickups = 0;     // items picked up
    int nearPasses = 0;  // near passes paid
  } runStats;

  // ---- operations ----
  void SetState(State newState);
  // Revives the car into Run after a crash.
  void SaveMe();
  // Silences the two looping sounds.
  void Pause();
  void OnColl(const Contact& contact);
  void OnTrigger(Collider& other);
  void SpeedUp();
  void GainGold();
  void ShowCoinEffect();
  void ShowOneCoinEffect();
  void NearPass();
  // Course objects call this once when the car passes them; it does nothing.
  void PassScoreUp() {}
  void OnCarPassEnter(Collider& other, bool isForward);
  void OnCarPassExit(Collider& other, bool isForward);

  // ---- effects ----
  void PlaySkid();
  void StopSkid();
  void PlaySpeedUpFire();

  // The car's own sound source, added on creation (one-shots play here).
  AudioSource* sound() const;

  // ---- hooks ----
  void onCreate() override;
  void onStart() override;
  void tick() override;
  void physicsTick() override;
  void lateTick() override;
  void visitRefs(RefVisitor& v) override;

 private:
  // State driver and state routines.
  Routine FSMMain();
  Routine OnReady();
  Routine OnRun();
  Routine OnCrash();
  Routine OnDead();
  void enterState(State s);

  // Rig assembly (vehicleControllerRig.cpp).
  void BuildRig();
  // Driving model (vehicleControllerDriving.cpp).
  float blendTuning();
  void drive(float speedRef);
  void notDriving();
  void countGroundContact();
  void correctUpright();
  float signedHeading() const;
  // Sounds (vehicleControllerEffects.cpp).
  void engineSoundDriving(float speedRef);
  void engineSoundFading();
  void applyEngineSound();
  void skidSoundDriving();
  void skidSoundNotDriving();
  void setWheelMaterial(const PhysicsMaterial& m);
  // Shows a clone of an effect template at `pos` (unrotated), optionally
  // under the car, and destroys it after `lifeSeconds`; nothing without a
  // template.
  GameObject* spawnEffect(const Ref<GameObject>& tpl, Vec3 pos, bool rideAlong, float lifeSeconds);
  void log(const std::string& line) const;

  Ref<AudioSource> audio_;  // the car's own sound source
  bool tickedThisFrame_ = false;  // a physics tick ran in this frame
  bool pressLatched_ = false;     // a press came in a frame without a physics tick
  Vec3 pressAt_;                  // where that press was
};

}  // namespace bv
