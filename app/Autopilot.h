// A player that needs no window: it reads the screen's state (the panel that
// is up, the road ahead within the look-ahead) and answers with the same
// input a person gives: it presses buttons, holds the finger down and drags
// sideways to change lanes. It avoids traffic with - and ÷ labels,
// pedestrians and obstacles, and goes for + and × labels, gold and
// speed-ups while it can afford the energy.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "core/Math.h"

#include "core/Input.h"

namespace bv {

class World;
class GameObject;
class CourseObject;
class UIButton;
class UIManager;

enum class ContinueChoice { Ad, Gold, None };

struct AutopilotOptions {
  ContinueChoice onSaveMe = ContinueChoice::Ad;
  bool endless = false;     // start runs with the endless control
  bool autoUpgrade = false; // spend gold on upgrades between runs
  std::ostream* trace = nullptr;  // twice a second: what the autopilot sees and does
  uint64_t seed = 0;  // picks the player's temperament: how often it looks, how far it leans
};

// What a player sees of one thing on the road, relative to the car.
struct SeenThing {
  float x, z;                   // position, world units
  float halfWidth, halfLength;  // footprint
  float vx, vz;                 // velocity, units/s
  float cost;                   // > 0 avoid, < 0 want
  bool glance = false;          // wanted, but hit off-centre so the car runs on past it
  float room = 0;               // extra sideways room kept from it, units
};

// The plan for one look at the road: where to go, and whether to lift the
// finger (coast) because steering alone will not miss what is ahead.
struct LanePlan {
  float targetX = 0;
  bool coast = false;
  bool waitForCrossing = false;  // coasting for something that crosses the road
  bool blocked = false;   // something that hurts is alongside the car now...
  float blockerX = 0;     // ...at this x
};

// Picks the lane among candidates across the road by when each thing and the
// car would meet and how near they would pass. Pure: tests feed it scenes.
LanePlan planLane(const std::vector<SeenThing>& things, float carX, float speed, float lastTarget,
                  float lateralSpeed);

class Autopilot {
 public:
  Autopilot(World& w, AutopilotOptions o);

  struct Pointer {
    bool down = false;
    Vec2 pos;
  };
  // Presses what needs pressing and says where the finger is this frame.
  Pointer decide(uint64_t frame, const Input& in);
  // decide(), written into the input (headless play).
  void drive(uint64_t frame, Input& in) {
    Pointer p = decide(frame, in);
    in.setPointer(p.down, p.pos);
  }

  // Told of every button the autopilot presses (recordings).
  void setPressObserver(std::function<void(UIButton*)> fn) { onPress_ = std::move(fn); }

  // Counters a run report needs.
  int continuesAsked() const { return continues_; }
  void resetRun();
  // Set by the session when the run's result is known: press next or retry.
  void finishRun(bool cleared) {
    wantNext_ = cleared ? 1 : 0;
  }

 private:
  bool pressButtons(uint64_t frame);
  // On the main panel: buys the cheapest upgrade the gold covers. True while
  // one is to be bought (pressed now, or waiting for the gap between presses).
  bool pressUpgrade(UIManager* ui, uint64_t frame);
  Pointer steer(const Input& in);
  LanePlan look(float carX, float carZ, float speed, float lookAhead);
  bool press(UIButton* b, uint64_t frame);

  World& world_;
  AutopilotOptions opts_;
  bool fingerDown_ = false;
  float pointerX_ = 0;
  float targetX_ = 0;
  bool coast_ = false;
  int coastFrames_ = 0;      // frames coasted in a row
  bool waitForCrossing_ = false;
  bool blocked_ = false;     // something that hurts alongside, at blockerX_
  float blockerX_ = 0;
  int lookEvery_ = 2;        // frames between two looks at the road
  float lateralSpeed_ = 5;   // how fast it believes it can change lanes, units/s
  uint64_t lastPress_ = 0;
  int continues_ = 0;
  int wantNext_ = -1;  // -1 not yet known, 0 retry, 1 next level
  bool askedThisDeath_ = false;
  std::function<void(UIButton*)> onPress_;
  uint64_t traceTick_ = 0;
  uint64_t lookTick_ = 0;
  int lastHits_ = 0;
  // Where things were at the last look, by object (slot << 32 | generation),
  // sorted by key; and the buffers a look reuses, so it allocates nothing.
  std::vector<std::pair<uint64_t, Vec3>> lastSeen_, seen_;
  std::vector<SeenThing> things_;
  std::vector<CourseObject*> courseObjects_;
};

// The first interactable button under `panel` whose object's name contains
// one of the words (case-insensitive) and none of the excluded ones.
UIButton* findButton(GameObject* panel, const char* const* words, int nWords, const char* exclude = nullptr);

}  // namespace bv
