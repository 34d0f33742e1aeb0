// vehicleController: construction, lifecycle, the state machine and the
// event handlers (hits, pickups, speed-ups, gold, near passes).
#include "vehicle/vehicleController.h"

#include <algorithm>

#include "core/GameObject.h"
#include "core/Random.h"
#include "core/World.h"
#include "core/audio/AudioSource.h"
#include "core/physics/Collider.h"
#include "core/physics/Contact.h"
#include "core/physics/PhysicsBridge.h"
#include "core/physics/Rigidbody.h"
#include "core/sdk/ILog.h"
#include "economy/Shop.h"
#include "stage/CourseNPC.h"
#include "stage/FractureObject.h"
#include "stage/ItemObject.h"
#include "stage/NPCCar.h"
#include "stage/StageManager.h"
#include "vehicle/CarFollow.h"
#include "vehicle/MyWheelEffects.h"
#include "vehicle/SmoothFollow.h"

namespace bv {

namespace {
// Removes the first occurrence of `o`.
void removeFirst(std::vector<Ref<GameObject>>& list, GameObject* o) {
  // Compares by object identity and takes off one entry. An object listed twice, after two enters,
  // needs two exits to disappear from the list.
  auto it = std::find_if(list.begin(), list.end(), [o](const Ref<GameObject>& r) { return r.get() == o; });
  if (it != list.end()) list.erase(it);
}
// Entries whose object is gone can never match again; dropping them keeps
// the lists from growing on a long run when a car vanishes inside a zone.
void dropDead(std::vector<Ref<GameObject>>& list) {
  list.erase(std::remove_if(list.begin(), list.end(), [](const Ref<GameObject>& r) { return !r; }), list.end());
}
bool contains(const std::vector<Ref<GameObject>>& list, GameObject* o) {
  return std::any_of(list.begin(), list.end(), [o](const Ref<GameObject>& r) { return r.get() == o; });
}
}  // namespace

vehicleController::vehicleController() = default;

AudioSource* vehicleController::sound() const { return audio_.get(); }

void vehicleController::visitRefs(RefVisitor& v) {
  v(vehicleBody);
  v(wheelLeftFront);
  v(wheelRightFront);
  v(wheelLeftBack);
  v(wheelRightBack);
  v(wheelEffect);
  v(skidSound);
  v(accelSound);
  v(passCoinParticle);
  v(passScoreUp);
  v(manyCoinParticle);
  v(oneCoinParticle);
  v(speedUpEffect);
  v(speedUpFire);
  v(crashEffect);
  v(skidSmokeEffect);
  v(carFollow);
  v(smoothFollow);
  v(skidPrefab);
  v(rbody);
  v(jbody);
  v(physicsBody);
  v(suspensionBody);
  v(wheels);
  v(colLB);
  v(colLF);
  v(colRB);
  v(colRF);
  v(turnLF);
  v(turnRF);
  v(shop);
  v(forwardPassNPCCar);
  v(backPassNPCCar);
  v(audio_);
}

void vehicleController::log(const std::string& line) const {
  if (auto* l = world().services().log) l->line("vehicleController on '" + gameObject()->name() + "': " + line);
}

// ---- lifecycle ---------------------------------------------------------------

void vehicleController::onCreate() {
  shop = world().findObjectOfType<Shop>();
  audio_ = gameObject()->addComponent<AudioSource>();
  BuildRig();
  // The state is set before the routine starts, because FSMMain chooses its first handler from
  // currentState.
  currentState = Ready;
  stateTime = 0;
  _isNewState = true;
  startRoutine(FSMMain());
}

void vehicleController::onStart() {
  inputX = inputY = xVel = zVel = 0;
  if (PhysicsBridge* b = physicsOf(world())) b->setDefaultContactOffset(0.001f);
  Vec2 p = world().input().pointerPosition();
  mousePos = {p.x, p.y, 0};
}

void vehicleController::tick() {
  // The press and its position are kept in members, so they outlast the frame in which the pointer
  // went down. A frame marked by tickedThisFrame_ is left out.
  if (world().input().pointerPressed() && !tickedThisFrame_) {
    pressLatched_ = true;
    const Vec2 at = world().input().pointerPosition();
    pressAt_ = {at.x, at.y, 0};
  }
  // Cleared after the test above; clearing it earlier would make that test pass for every press.
  tickedThisFrame_ = false;
  const float dt = world().time().deltaTime();
  // Both clocks run on scaled time. enterState restarts the first, SpeedUp the second.
  stateTime += dt;
  speedUpTime += dt;
  countGroundContact();
  if (autoCorrectRot) correctUpright();
}

void vehicleController::lateTick() {
  // Copies the pose after the frame's ticks, so the wheels object is drawn where the physics body
  // is now.
  if (wheels && physicsBody) {
    Transform& p = physicsBody->transform();
    wheels->transform().setPositionAndRotation(p.position(), p.rotation());
  }
}

// ---- state machine -------------------------------------------------------------

void vehicleController::enterState(State s) {
  // Does not run the new state's routine itself. The flag makes the waiting routine return at its
  // next resume, and FSMMain then starts the matching one. Entering the current state again
  // restarts its routine too.
  currentState = s;
  _isNewState = true;
  stateTime = 0;
}

void vehicleController::SetState(State newState) { enterState(newState); }

Routine vehicleController::FSMMain() {
  while (world().isPlaying()) {
    // Cleared before the handler is chosen, so a change made while the handler runs sets it again
    // and is noticed. Clearing it afterwards would lose that change and start the new state's
    // routine with no record of it.
    _isNewState = false;
    switch (currentState) {
      case Ready: co_await OnReady(); break;
      case Run: co_await OnRun(); break;
      case Crash: co_await OnCrash(); break;
      case Dead: co_await OnDead(); break;
      default:
        // A state without a routine (Explosion): look again next frame
        // rather than spin inside this one.
        co_await NextFrame();
        break;
    }
  }
}

Routine vehicleController::OnReady() {
  for (;;) {
    // Waiting before the test gives up the frame at least once per pass, so this loop cannot block
    // the game.
    co_await NextFrame();
    if (_isNewState) co_return;
  }
}

Routine vehicleController::OnRun() {
  // Refilled at each entry into Run, which also covers a continue through SaveMe. It happens when
  // the routine starts, not inside the call that changed the state.
  energy = maxEnergy;
  for (;;) {
    co_await NextFrame();
    if (_isNewState) co_return;
  }
}

Routine vehicleController::OnCrash() {
  // Multiplies the spin the car already has, so a turn of 2 rad/s becomes 20 and a car without
  // spin gets none.
  if (rbody) rbody->setAngularVelocity(rbody->angularVelocity() * 10.0f);
  // Stays on the wheels until SaveMe puts the tyre material back.
  setWheelMaterial(crashCarMat);
  for (;;) {
    co_await NextFrame();
    // Tested before the time limit, so a change made from outside, such as SaveMe, is not
    // overwritten by Dead.
    if (_isNewState) co_return;
    // The loop goes round once more after this: the flag set here ends the routine on the next
    // frame, and OnDead follows.
    if (stateTime > crashStopTime) enterState(Dead);
  }
}

Routine vehicleController::OnDead() {
  for (;;) {
    co_await NextFrame();
    if (_isNewState) co_return;
    // Repeated every frame, so a skid that begins after the death is ended as well.
    StopSkid();
  }
}

// Covers the four wheel colliders; a wheel that is unset or has no collider is skipped.
void vehicleController::setWheelMaterial(const PhysicsMaterial& m) {
  for (const Ref<GameObject>* c : {&colLB, &colLF, &colRB, &colRF})
    if (*c)
      if (auto* s = (*c)->getComponent<Collider>()) s->setMaterial(m);
}

void vehicleController::SaveMe() {
  if (rbody) {
    // Removes the motion left from the crash, including the enlarged spin, so the continued run
    // starts from rest.
    rbody->setVelocity(Vec3::zero());
    rbody->setAngularVelocity(Vec3::zero());
  }
  setWheelMaterial(tirePhysicsMat);
  // Comes after the reset of body and wheels. The energy is refilled by OnRun, not here.
  enterState(Run);
}

void vehicleController::Pause() {
  // Only the volumes change; playback is not stopped here.
  if (skidSound) skidSound->setVolume(0);
  if (accelSound) accelSound->setVolume(0);
}

// ---- hits and pickups ------------------------------------------------------------

void vehicleController::OnColl(const Contact& contact) {
  // After the finish, contacts bring neither points nor damage.
  if (isFinish) return;
  GameObject* other = contact.otherObject;
  if (!other) return;

  // Breakable prop: scores in every state.
  if (auto* prop = other->getComponent<FractureObject>(); prop && !prop->isTouched) {
    StageManager::score = satAdd(StageManager::score, 2);
    // Marks the prop so that further contacts with it score nothing; a car touching it with
    // several colliders gets the 2 points once.
    prop->isTouched = true;
    // Kept back while the source is playing, so a row of props does not pile up crash sounds.
    if (audio_ && !audio_->isPlaying()) audio_->playOneShot(crashSound);
    // SpeedUp zeroes speedUpTime, so props hit 0.1 s apart give one boost until half a second has
    // passed.
    if (speedUpTime >= 0.5f) SpeedUp();
  }

  // Harmful hit: traffic, a pedestrian or an obstacle, only while running.
  auto* pedestrian = other->getComponent<CourseNPC>();
  // A prop can count here as well: one on the obstacle layer scores above and still costs energy
  // while running.
  const bool harmful = pedestrian || other->getComponent<NPCCar>() || other->layer() == layers::Obstacle;
  if (!harmful || currentState != Run) return;
  if (audio_) audio_->playOneShot(crashSound);
  spawnEffect(crashEffect, contact.point, false, 3.0f);
  energy -= 1;
  ++runStats.hits;
  if (pedestrian) {
    if (audio_) audio_->playOneShot(npcDeadSound);
    const auto& cries = pedestrian->isGirl ? npcGirlDeadClips : npcDeadClips;
    // An empty list has no clip to index, so it is logged instead; the score penalty below applies
    // either way.
    if (!cries.empty()) {
      if (audio_) audio_->playOneShot(cries[static_cast<size_t>(Random::range(0, static_cast<int>(cries.size())))]);
    } else {
      log(std::string("no ") + (pedestrian->isGirl ? "npcGirlDeadClips" : "npcDeadClips") + " to play");
    }
    StageManager::score = satSub(StageManager::score, 100);
  } else if (energy <= 0) {
    // Reached by hits on traffic and obstacles. The state change stops further damage, as contacts
    // outside Run return above.
    enterState(Crash);
  }
}

void vehicleController::OnTrigger(Collider& other) {
  GameObject* o = other.gameObject();
  // Triggers that carry no ItemObject are ignored.
  auto* item = o ? o->getComponent<ItemObject>() : nullptr;
  // An item touching two of the car's colliders in one step is picked up once.
  if (!item || o->isDestroyed()) return;
  // Counted before the kind is looked at, so an item of another type adds to the count but stays
  // in the scene.
  ++runStats.pickups;
  if (item->itemType == ItemObject::SpeedUp) {
    // Destroying the item first marks it for the test above, should a second collider report it.
    world().destroy(o);
    SpeedUp();
  } else if (item->itemType == ItemObject::Gold) {
    world().destroy(o);
    GainGold();
  }
}

void vehicleController::SpeedUp() {
  if (audio_) audio_->playOneShot(speedUpSound);
  spawnEffect(speedUpEffect, transform().position() + Vec3{0, 2.5f, 0}, false, 3.0f);
  // Scales the current velocity, so boosts multiply: 20 becomes 26, then 33.8. A standing car
  // gains nothing.
  if (rbody) rbody->setVelocity(rbody->velocity() * 1.3f);
  PlaySpeedUpFire();
  // Starts the half second that OnColl waits for. Pickups call this method directly and are not
  // held back by it.
  speedUpTime = 0;
}

void vehicleController::GainGold() {
  // An item picked up after the finish is still removed by OnTrigger, but pays nothing.
  if (isFinish) return;
  spawnEffect(passScoreUp, transform().position() + Vec3{0, 1, 0}, true, 3.0f);
  if (audio_) audio_->playOneShot(coinSound);
  // Gold items and near passes both come through here, so each is worth the same 10 gold.
  if (shop) shop->GainGold(10);
}

void vehicleController::ShowCoinEffect() {
  if (isFinish) return;
  spawnEffect(manyCoinParticle, transform().position() + Vec3{0, 1, 0}, true, 3.0f);
}

void vehicleController::ShowOneCoinEffect() {
  if (isFinish) return;
  spawnEffect(oneCoinParticle, transform().position() + Vec3{0, 1, 0}, true, 3.0f);
}

void vehicleController::NearPass() {
  spawnEffect(passCoinParticle, transform().position() + Vec3{0, 2.5f, 0}, false, 3.0f);
}

GameObject* vehicleController::spawnEffect(const Ref<GameObject>& tpl, Vec3 pos, bool rideAlong, float lifeSeconds) {
  if (!tpl) return nullptr;
  // With rideAlong the clone becomes a child of the car and moves with it; otherwise it stays
  // where it was spawned.
  GameObject* o = world().instantiate(*tpl, pos, Quat::identity(), rideAlong ? &transform() : nullptr);
  o->setActive(true);  // templates are kept hidden in the scene
  // The removal is scheduled, so the returned pointer must not be kept beyond lifeSeconds.
  world().destroy(o, lifeSeconds);
  return o;
}

// ---- near passes ---------------------------------------------------------------

void vehicleController::OnCarPassEnter(Collider& other, bool isForward) {
  GameObject* o = other.gameObject();
  // A pass has to run from front to back: the back zone accepts an object only while it is listed
  // in the forward zone. A car coming up from behind enters the back zone first and is not listed.
  if (isForward) {
    dropDead(forwardPassNPCCar);
    forwardPassNPCCar.push_back(o);
  } else if (contains(forwardPassNPCCar, o)) {
    dropDead(backPassNPCCar);
    backPassNPCCar.push_back(o);
  }
}

void vehicleController::OnCarPassExit(Collider& other, bool isForward) {
  GameObject* o = other.gameObject();
  if (isForward) {
    // The back list is left alone, so a car that has reached the back zone still counts after it
    // leaves the forward one.
    removeFirst(forwardPassNPCCar, o);
    return;
  }
  // The pass is rewarded on leaving the back zone, once the car is fully behind, and only during
  // Run; isCarPassDone limits it to one reward per traffic car.
  if (contains(backPassNPCCar, o) && currentState == Run) {
    if (auto* npc = o->getComponent<NPCCar>(); npc && !npc->isCarPassDone) {
      GainGold();
      npc->isCarPassDone = true;
      ++runStats.nearPasses;
      // The player is told, big, how close that was.
      if (StageManager* sm = StageManager::stageManager.get()) sm->PlaySoClose();
    }
  }
  // Removed after the test above, which needs the entry, and also when no reward was given, so no
  // old entry stays behind.
  removeFirst(backPassNPCCar, o);
}

}  // namespace bv
