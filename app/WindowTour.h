// A walk through every panel of the game in a window, clicked as a player
// clicks, with a picture of each: `brisvane play --tour DIR`, for looking at
// the screens, and for the window tests that check them.
//
// The tour owns the primary pointer through the front end's frame hook. A
// click is a press on a button's centre, held for two frames and let go
// there, so the front end's UI routing and the buttons' own handlers run as
// for a player; while the in-game panel is up and nothing is being clicked,
// the autopilot drives (or, on the way to the save-me offer, the finger
// steers into the traffic). Pictures go through the game's screen capture (the
// window's, which saves into the data directory the front end was given),
// named after their step: "01-main.png", ... One line per picture goes to
// `out`.
//
// Steps wait for what they need (a panel, an advertisement, a near pass) up
// to a limit of game time. A panel that does not show in time fails the
// tour and ends it; a game event that does not happen in time (a near pass,
// a skid, a speed-up) is reported and skipped. The tour ends the World's
// play when it is through (World::quit()).
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/Autopilot.h"
#include "core/Math.h"

namespace bv {

class World;
class SdkSet;
class Input;
class UIButton;
class UIManager;

class WindowTour {
 public:
  // The finger for one frame, in game pixels (origin bottom-left).
  struct Finger {
    bool down = false;
    Vec2 pos;
  };

  WindowTour(World& w, SdkSet& sdk, std::ostream& out);

  // The frame hook's work for frame `frame` (the first frame is 1).
  Finger frame(uint64_t frame, const Input& in);

  bool finished() const { return step_ >= steps_.size(); }
  bool failed() const { return failed_; }
  // Plain names of the pictures asked for, in order.
  const std::vector<std::string>& pictures() const { return pictures_; }
  // What the tour is waiting for now (for a tour cut short).
  std::string waitingFor() const;

 private:
  enum class Drive { None, Pilot, Seek };
  // One step: act once when it begins, then wait until `ready` holds
  // (null: at once), then `settle` more seconds, then take its picture.
  struct Step {
    std::string what;               // what a player would call it
    std::function<void()> begin;    // null: nothing to do
    std::function<bool()> ready;    // null: ready at once
    float settle = 0;               // seconds between ready and the picture
    std::string picture;            // empty: none
    float limit = 10;               // seconds of game time to wait for `ready`
    bool required = true;           // false: a miss is reported, not a failure
  };

  void plan();
  void click(const char* panel, const char* button, bool required = true);
  void await(std::string what, std::function<bool()> ready, float settle, const char* picture, float limit = 10,
             bool required = true);
  void act(std::string what, std::function<void()> fn);

  // Starts a click at `ref` (reference pixels); drive() plays it out.
  void pressAt(Vec2 ref);
  UIManager* ui() const;
  UIButton* findButton(const char* panel, const char* name) const;
  bool adUp(bool* rewarded = nullptr) const;
  Finger drive(uint64_t frame, const Input& in);
  Finger seek(const Input& in);
  void take(const std::string& picture);
  void advance();

  World& w_;
  SdkSet& sdk_;
  std::ostream& out_;
  Autopilot pilot_;
  std::vector<Step> steps_;
  size_t step_ = 0;
  bool begun_ = false;       // the current step's begin ran
  bool readyNow_ = false;    // ...and its `ready` held
  float waited_ = 0;         // unscaled seconds in the current step
  float settled_ = 0;        // unscaled seconds since `ready` held
  bool failed_ = false;
  Drive drive_ = Drive::None;
  // A click in progress: the target's centre and the frames of the press.
  bool clicking_ = false;
  bool clickDone_ = false;
  int clickPhase_ = 0;
  Vec2 clickAt_;  // reference pixels
  std::vector<std::string> pictures_;
  int lastNearPasses_ = 0, lastPickups_ = 0;
  float lastSpeedUpTime_ = 0;
  float skidSeconds_ = 0;
  bool seekDown_ = false;  // the seeking finger is down
  float seekX_ = 0;        // ...at this x, game pixels
};

}  // namespace bv
