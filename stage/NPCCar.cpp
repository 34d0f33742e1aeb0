#include "stage/NPCCar.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/GameObject.h"
#include "core/Layers.h"
#include "core/Random.h"
#include "core/World.h"
#include "core/audio/AudioSource.h"
#include "core/physics/Contact.h"
#include "core/physics/Rigidbody.h"
#include "core/render/TextLabel3D.h"
#include "stage/CourseObject.h"
#include "stage/CurrentCar.h"
#include "stage/StageManager.h"
#include "vehicle/vehicleController.h"

namespace bv {

namespace {
constexpr float kBrakeFactor = 0.06f;     // of curSpeed lost per physics step while braking
constexpr float kRecoverFactor = 0.1f;    // of the remaining difference regained per step
constexpr float kSleepSpeed = 0.01f;      // a crashed car below this (both speeds) sleeps
constexpr float kLaneHeadingSideWeight = 0.33f;
const Vec3 kLabelOffset{0, 4, -6};
// 1 - cos(half the angle) below which a heading counts as held: 0.001 rad.
constexpr double kFaceTolerance = 1.25e-7;
}  // namespace

vehicleController* NPCCar::car() { return currentPlayerCar(playerCar); }

std::string NPCCar::labelText(Arithmetic op, int n) {
  switch (op) {
    case PLUS: return "+" + std::to_string(n) + "$";
    case MINUS: return "-" + std::to_string(n) + "$";
    case DOT: return "\u00d7" + std::to_string(n);
    case DIVIDE: return "\u00f7" + std::to_string(n);
  }
  return {};
}

int NPCCar::applyArithmetic(int s, Arithmetic op, int n) {
  switch (op) {
    case PLUS: return satAdd(s, n);
    case MINUS: return satSub(s, n);
    case DOT: return satMul(s, n);
    case DIVIDE: {
      if (n == 0) return s;  // refused by the scene check; never a division by zero
      int64_t q = static_cast<int64_t>(s) / n;  // truncates toward zero
      if (q > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
      return static_cast<int>(q);
    }
  }
  return s;
}

void NPCCar::onStart() { Init(); }

void NPCCar::Init() {
  // 1. Label.
  if (GameObject* tpl = arithmeticTextPrefab.get()) {
    const int r = Random::range(0, 9);
    if (r <= 4) {
      arithmetic = isChasing ? MINUS : PLUS;
      if (isCrossRoadCar && Random::range(0, 2) == 0) arithmetic = MINUS;
    } else if (r <= 6) {
      arithmetic = MINUS;
    } else if (r == 7) {
      arithmetic = isChasing ? DIVIDE : DOT;
    } else {
      arithmetic = DIVIDE;
    }
    GameObject* label = world().instantiate(*tpl);
    label->setActive(true);  // the template is kept hidden in the scene
    arithmeticText = label->getComponent<TextLabel3D>();
    if (arithmeticText) arithmeticText->setText("");
    if (arithmetic == PLUS || arithmetic == MINUS)
      score = truncToInt((StageManager::LevelRatio + 1.0f) * static_cast<float>(Random::range(30, 200)));
    else
      score = Random::range(2, 4);
    if (arithmeticText) arithmeticText->setText(labelText(arithmetic, score));
  }

  // 2. A body that moves and falls.
  Rigidbody* rb = getComponent<Rigidbody>();
  if (rb) {
    rb->wakeUp();
    rb->setUseGravity(true);
  }

  // 3. Speeds.
  velocityZ = Random::range(minVelocityZ, maxVelocityZ);
  velocityX = Random::range(minVelocityX, maxVelocityX);
  chasingSpeed = Random::range(chasingSpeed, chasingSpeedMax);

  // 4. Lane data and lane-change draws.
  courseObject = getComponent<CourseObject>();
  CourseObject* co = courseObject.get();
  const int newLane = Random::range(0, co ? co->lineCount : 0);
  lineChangeSpeed = Random::range(lineChangeSpeedMin, lineChangeSpeedMax);
  lineChangeTime = Random::range(lineChangeMin, lineChangeMax);

  // 5. One lane change, one chance in four; two lanes or more become one less.
  if (useLineChange && co && co->sameLineCount == 1 && newLane != co->lineIndex && Random::range(0, 4) == 0) {
    isChangeLine = true;
    int d = newLane - co->lineIndex;
    if (d >= 2) d -= 1;
    if (d <= -2) d += 1;
    velocityX = 0;
    moveToX = transform().position().x + co->lineWidth * static_cast<float>(d);
  }

  // 6. Front trigger, at the template's local place, unrotated.
  if (GameObject* tpl = NPCCarTriggerPrefab.get()) {
    GameObject* trig = world().instantiate(*tpl, &transform());
    trig->transform().setLocalPosition(tpl->transform().localPosition());
    trig->transform().setLocalRotation(Quat::identity());
    trig->transform().setLocalScale(tpl->transform().localScale());
    trig->setActive(true);
  }

  // 7. A chaser may start behind the player car.
  if (isChasing && startChasingFromBack) {
    if (vehicleController* pc = car())
      transform().setPosition(pc->transform().position() - transform().forward() * chasingDist);
  }

  // 8.
  exPos = transform().position();
  initialized_ = true;
}

void NPCCar::hideLabel() {
  if (TextLabel3D* l = arithmeticText.get()) l->gameObject()->setActive(false);
}

void NPCCar::tick() {
  // Nearly every frame the run goes on and the handle already names the
  // stage's car: then nothing below would change anything, and the label's
  // handle, a table lookup that misses the cache for each car, is not needed.
  if (StageManager* sm = StageManager::stageManager.get())
    if (vehicleController* c = sm->car(); c && playerCar == c && !c->isFinish) return;
  if (!arithmeticText) return;
  vehicleController* pc = car();
  if (pc && pc->isFinish) hideLabel();
}

Rigidbody* NPCCar::body() {
  // The lookup stands while nothing on this object was added, destroyed or
  // freed since (its components version), so the pointer is still live and
  // still what a lookup would find; the object is checked too, since a clone
  // copies these fields from its template.
  GameObject* go = gameObject();
  if (!(bodyOf_ == go->rawRef()) || bodyVersion_ != go->componentsVersion()) {
    body_ = getComponent<Rigidbody>();
    bodyOf_ = go->rawRef();
    bodyVersion_ = go->componentsVersion();
  }
  return body_;
}

void NPCCar::face(Vec3 dir) {
  // The heading for a direction is worked out again only for a new
  // direction (bit for bit): a car in its lane asks for the same one each step.
  if (!faceKnown_ || std::memcmp(&dir, &faceDir_, sizeof dir) != 0) {
    faceDir_ = dir;
    faceKnown_ = true;
    const Vec3 d = dir.normalized();
    faceNone_ = d.sqrLength() == 0;
    if (!faceNone_) faceWant_ = Quat::lookRotation(d);
  }
  if (faceNone_) return;
  // Only when the heading actually changes: a pose write moves the body.
  // Only when the heading is off by more than rounding: the rotation the
  // physics hands back is always a few ulps from the wanted one, and each
  // write is a teleport of the body.
  const Quat q = transform().rotation();
  const double d = std::fabs(double(q.x) * faceWant_.x + double(q.y) * faceWant_.y + double(q.z) * faceWant_.z +
                             double(q.w) * faceWant_.w);
  if (d < 1.0 - kFaceTolerance) transform().setRotation(faceWant_);
}

void NPCCar::physicsTick() {
  Rigidbody* rb = body();
  const float step = world().time().fixedDeltaTime();
  if (crashed) {
    if (rb && rb->speed() < kSleepSpeed && rb->angularVelocity().length() < kSleepSpeed && !rb->isSleeping())
      rb->sleep();
  } else {
    if (isChasing) {
      vehicleController* pc = car();
      if (pc) {
        Vec3 toPlayer = pc->transform().position() - transform().position();
        Vec3 f = rotateTowards(transform().forward(), toPlayer, chasingMaxRot, 0.0f);
        f.y = 0;
        f = f.normalized();
        face(f);
        if (rb) rb->addForce(f * chasingSpeed);
      }
    } else if (isBreakTime) {
      curSpeed = lerp(curSpeed, 0.0f, kBrakeFactor);
    } else if (isChangeLine && time > lineChangeTime) {
      Vec3 p = transform().position();
      p.x += deltaAngle(p.x, moveToX) * clamp01(lineChangeSpeed);
      transform().setPosition(p);
      Vec3 v = Vec3{(p.x - exPos.x) * kLaneHeadingSideWeight, 0, p.z - exPos.z}.normalized();
      if (v.length() > 0.5f) face(v);
    } else {
      face(Vec3{velocityX, 0, velocityZ});
    }
    if (!isChasing) {
      if (!isBreakTime) curSpeed = lerp(curSpeed, 1.0f, kRecoverFactor);
      if (rb) rb->setVelocity({curSpeed * velocityX, 0, curSpeed * velocityZ});
    }
  }
  time += step;
  if (TextLabel3D* l = arithmeticText.get()) l->transform().setPosition(transform().position() + kLabelOffset);
}

void NPCCar::onContactBegin(const Contact& c) {
  if (!c.otherObject) return;
  const int layer = c.otherObject->layer();
  const bool player = layer == layers::Car || layer == layers::CarBody;
  if (!player && layer != layers::NPCCar && layer != layers::NPC && layer != layers::Obstacle) return;
  if (auto* src = getComponent<AudioSource>()) src->play();
  if (player) AddCrashScore();
  crashed = true;
  if (auto* rb = getComponent<Rigidbody>()) {
    rb->wakeUp();
    rb->setUseGravity(true);
  }
}

void NPCCar::AddCrashScore() {
  if (crashScoreDone) return;
  vehicleController* pc = car();
  if (pc && pc->isFinish) return;
  StageManager::score = applyArithmetic(StageManager::score, arithmetic, score);
  if (pc && (arithmetic == PLUS || arithmetic == DOT)) pc->ShowCoinEffect();
  hideLabel();
  crashScoreDone = true;
}

void NPCCar::onDestroy() {
  // The label is a root object of its own; it goes with its car.
  if (TextLabel3D* l = arithmeticText.get()) world().destroy(l->gameObject());
}

}  // namespace bv
