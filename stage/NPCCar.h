// A traffic car: drives in its lane (or across the road) at a drawn speed,
// may change lane once, brakes while its front trigger holds something,
// chases the player when told to, and becomes a free body once hit. Its
// optional label (+n$, -n$, xn, /n) changes the run score once when the
// player car hits it.
//
// The car is a clone placed by a spawner and started by the streaming pass;
// its label is a separate root object that the car positions every physics
// step and removes when the car itself goes.
#pragma once

#include <cstdint>
#include <string>

#include "core/Component.h"
#include "core/Math.h"
#include "core/Ref.h"

namespace bv {

class CourseObject;
class GameObject;
class Rigidbody;
class TextLabel3D;
class vehicleController;

class NPCCar : public Comp<NPCCar> {
 public:
  enum Arithmetic { PLUS = 0, MINUS = 1, DOT = 2, DIVIDE = 3 };

  bool isCrossRoadCar = true;    // crossing car: only changes the label odds
  bool crashed = false;          // hit by something; no longer drives itself
  float minVelocityZ = 0;        // range of the drawn z velocity, units/s
  float maxVelocityZ = 0;
  float velocityZ = 0;
  float minVelocityX = 0;        // range of the drawn x velocity, units/s
  float maxVelocityX = 0;
  float velocityX = 0;
  bool useLineChange = false;
  float lineChangeSpeedMin = 0.06f;  // range of the per-step lane-change factor
  float lineChangeSpeedMax = 0.05f;
  float lineChangeSpeed = 0.1f;
  float lineChangeTime = 0.1f;   // physics seconds before the lane change begins
  float lineChangeMin = 0.9f;    // range of lineChangeTime, seconds
  float lineChangeMax = 2.0f;
  float time = 0;                // physics seconds while active
  Ref<CourseObject> courseObject;
  bool isChangeLine = false;
  float moveToX = 0;             // target x of the lane change
  bool isCarPassDone = false;    // near-pass gold given (set by the player car)
  Ref<vehicleController> playerCar;
  bool isBreakTime = false;      // something in front: slow to a stop
  bool isChasing = false;
  bool startChasingFromBack = false;
  float chasingDist = 10;        // start distance behind the player car
  float chasingSpeed = 5000;     // drawn chase force, from [chasingSpeed, chasingSpeedMax]
  float chasingSpeedMax = 5000;
  float chasingMaxRot = 0.003f;  // radians of heading turn per physics step
  Ref<GameObject> NPCCarTriggerPrefab;  // optional front trigger template
  float curSpeed = 1;            // speed factor in [0, 1]
  Vec3 exPos;                    // position at start
  int score = 0;                 // the label's number
  Arithmetic arithmetic = PLUS;
  Ref<GameObject> arithmeticTextPrefab;  // optional label template (carries a TextLabel3D)
  Ref<TextLabel3D> arithmeticText;       // this car's label
  bool crashScoreDone = false;

  // Draws the car's set-up; runs on start (first activation).
  void Init();
  // Applies the label's operation to the run score, once; never after the clear.
  void AddCrashScore();

  void onStart() override;
  void tick() override;
  void physicsTick() override;
  void onContactBegin(const Contact& c) override;
  void onDestroy() override;
  void visitRefs(RefVisitor& v) override {
    v(courseObject);
    v(playerCar);
    v(NPCCarTriggerPrefab);
    v(arithmeticTextPrefab);
    v(arithmeticText);
  }

  // Init has run (the car was switched on and placed).
  bool initialized() const { return initialized_; }

  // The label text for an operation and number ("+120$", "\u00d72", ...).
  static std::string labelText(Arithmetic op, int n);
  // score op n in 32-bit arithmetic that saturates; a division by 0 leaves
  // the score as it is.
  static int applyArithmetic(int score, Arithmetic op, int n);

 private:
  vehicleController* car();
  // The first Rigidbody on this object (getComponent), remembered while
  // this object's components stay as they were.
  Rigidbody* body();
  void face(Vec3 dir);
  void hideLabel();

  bool initialized_ = false;
  Rigidbody* body_ = nullptr;  // what body() found on bodyOf_ ...
  RawRef bodyOf_;              // ... this object when it looked
  uint32_t bodyVersion_ = 0;   // ... at this components version
  // face(): the last direction asked for and the heading it gives.
  Vec3 faceDir_;
  Quat faceWant_;
  bool faceKnown_ = false;
  bool faceNone_ = false;  // that direction is (near) zero: no heading
};

}  // namespace bv
