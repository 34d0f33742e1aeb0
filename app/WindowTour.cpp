/*
 * Plays the game through a fixed script and takes a picture at chosen steps. plan() queues the
 * steps once, and frame() works through them: it runs a step's begin, polls its ready test, lets
 * it settle, takes its picture and advances. Each call ends by returning the finger for that
 * frame, from a click in progress, the autopilot or the steering towards traffic. Steps and finger
 * meet in shared state: pressAt() starts a click that drive() plays out over later frames, and
 * drive_ selects who steers.
 */
#include "app/WindowTour.h"

#include <algorithm>
#include <ostream>

#include "core/GameObject.h"
#include "core/Input.h"
#include "core/World.h"
#include "core/physics/Rigidbody.h"
#include "core/sdk/IScreenCapture.h"
#include "core/ui/UIButton.h"
#include "core/ui/UIText.h"
#include "engine/render/AdOverlay.h"
#include "engine/sdk/SdkSet.h"
#include "stage/NPCCar.h"
#include "stage/StageManager.h"
#include "ui/UIManager.h"
#include "vehicle/MyWheelEffects.h"
#include "vehicle/vehicleController.h"

namespace bv {

namespace {

// Looked up anew on each call, and null while there is no stage manager, so callers test the
// result every time.
vehicleController* playerCar() {
  StageManager* sm = StageManager::stageManager.get();
  return sm ? sm->car() : nullptr;
}

bool shown(const Ref<GameObject>& o) { return o && o->activeInHierarchy(); }

// The text of the resume count-down while it is up; empty otherwise.
std::string countDownText() {
  StageManager* sm = StageManager::stageManager.get();
  UIText* t = sm ? sm->pauseTimerText.get() : nullptr;
  return t && t->gameObject()->activeInHierarchy() ? t->text() : std::string();
}

// Pointer on the driving half of the screen, where no control sits.
constexpr float kDriveY = 200;  // game pixels at 540 x 960

}  // namespace

WindowTour::WindowTour(World& w, SdkSet& sdk, std::ostream& out) : w_(w), sdk_(sdk), out_(out), pilot_(w, {}) {
  plan();
}

UIManager* WindowTour::ui() const {
  StageManager* sm = StageManager::stageManager.get();
  UIManager* u = sm ? sm->uiManager.get() : nullptr;
  // Searching the world covers the time when there is no stage manager or it has no UI manager
  // linked.
  return u ? u : w_.findObjectOfType<UIManager>();
}

UIButton* WindowTour::findButton(const char* panel, const char* name) const {
  UIManager* u = ui();
  if (!u) return nullptr;
  const std::string p = panel;
  const Ref<GameObject>* ref = p == "main"      ? &u->mainUI
                               : p == "inGame"  ? &u->inGameUI
                               : p == "pause"   ? &u->pauseUI
                               : p == "saveMe"  ? &u->saveMeUI
                               : p == "result"  ? &u->resultUI
                               : p == "garage"  ? &u->garageUI
                               : p == "winACar" ? &u->winACarUI
                               : p == "coin"    ? &u->coinUI
                                                : nullptr;
  // Null covers an unknown panel name as well as a panel that is hidden, so a button is found only
  // on a visible panel.
  if (!ref || !shown(*ref)) return nullptr;
  for (UIButton* b : (*ref)->getComponentsInChildren<UIButton>())
    if (b->gameObject()->name() == name && b->interactable) return b;
  return nullptr;
}

bool WindowTour::adUp(bool* rewarded) const {
  const auto a = sdk_.simAds().showing();
  // The flag is written only while an advertisement is showing; otherwise the caller's value stays
  // as it was.
  if (a && rewarded) *rewarded = a->format == AdFormat::Rewarded;
  return a.has_value();
}

// Queues a step without a ready test, which frame() treats as ready at once.
void WindowTour::act(std::string what, std::function<void()> fn) {
  Step s;
  s.what = std::move(what);
  s.begin = std::move(fn);
  steps_.push_back(std::move(s));
}

// An empty ready makes the step a plain pause of settle seconds. The limit covers only the wait
// for ready, not the settling. When it runs out, a required step fails the tour and an optional
// one is skipped without its picture.
void WindowTour::await(std::string what, std::function<bool()> ready, float settle, const char* picture, float limit,
                       bool required) {
  Step s;
  s.what = std::move(what);
  s.ready = std::move(ready);
  s.settle = settle;
  s.picture = picture ? picture : "";
  s.limit = limit;
  s.required = required;
  steps_.push_back(std::move(s));
}

void WindowTour::click(const char* panel, const char* button, bool required) {
  Step s;
  s.what = std::string("button '") + button + "' on the " + panel + " panel";
  s.required = required;
  // The lambda keeps panel and button as bare pointers, so callers must pass strings that outlive
  // the tour, such as literals.
  s.begin = [this, panel, button] {
    // Clears the result of the previous click; otherwise a missing button would pass as already
    // clicked.
    clickDone_ = false;
    // The button is looked up once, when the step begins, so an await for its panel normally comes
    // before the click.
    UIButton* b = findButton(panel, button);
    if (!b) return;  // `ready` keeps failing: the step runs out
    const UIRect r = b->screenRect();
    pressAt({r.x + r.w * 0.5f, r.y + r.h * 0.5f});
  };
  s.ready = [this] { return clickDone_; };
  s.limit = 2;
  steps_.push_back(std::move(s));
}

// The walk. Panels first as a player meets them before a run; then a level
// run: the HUD and what happens on the road, pause and its count-down, the
// level cleared with the advertisement that follows; then an endless run
// from a fresh scene that ends in a crash, the save-me offer and the result.
void WindowTour::plan() {
  // Builds the ready test for one panel from a pointer to member. The UI manager is fetched at
  // each poll because a retry brings a fresh scene. A panel covered by an advertisement does not
  // count as ready.
  auto panel = [this](Ref<GameObject> UIManager::*p) {
    return [this, p] {
      UIManager* u = ui();
      return u && shown(u->*p) && !adUp();
    };
  };

  await("main panel", panel(&UIManager::mainUI), 1.0f, "01-main");
  click("main", "upgradeBounty");
  await("upgrade bought", nullptr, 0.5f, "02-upgrades");

  click("main", "moreGold");
  await("coin panel", panel(&UIManager::coinUI), 0.5f, "03-coin");
  click("coin", "back");
  await("main panel again", panel(&UIManager::mainUI), 0, nullptr);

  click("main", "garage");
  await("garage", panel(&UIManager::garageUI), 1.0f, "04-garage");
  click("garage", "right");
  await("next car in the garage", nullptr, 1.0f, "05-garage-next");
  click("garage", "back");
  await("main panel again", panel(&UIManager::mainUI), 0, nullptr);

  click("main", "present");
  await("win-a-car panel", panel(&UIManager::winACarUI), 1.0f, "06-win-a-car");
  click("winACar", "openFree");
  await("rewarded advertisement", [this] { return adUp(); }, 1.5f, "07-ad-rewarded");
  await("won car", [this] { return !adUp() && findButton("winACar", "yes"); }, 1.5f, "08-won-car", 15);
  click("winACar", "no");
  click("winACar", "back");
  await("main panel again", panel(&UIManager::mainUI), 0, nullptr);

  click("main", "play");
  act("driving", [this] { drive_ = Drive::Pilot; });
  await("in-game panel", panel(&UIManager::inGameUI), 1.0f, "09-hud");
  act("watching the road", [this] {
    vehicleController* c = playerCar();
    // Baselines for the steps below, so that only a near pass made after this point counts.
    lastNearPasses_ = c ? c->runStats.nearPasses : 0;
    lastSpeedUpTime_ = c ? c->speedUpTime : 0;
  });
  await("near pass", [this] {
    vehicleController* c = playerCar();
    return c && c->runStats.nearPasses > lastNearPasses_;
  }, 0.3f, "10-near-pass", 30, false);
  // frame() sets this time back to zero whenever no wheel skids, so the skid has to last longer
  // than 0.6 s without a break.
  await("skid trails", [this] { return skidSeconds_ > 0.6f; }, 0, "11-skid-trails", 20, false);
  await("speed-up", [this] {
    vehicleController* c = playerCar();
    if (!c) return false;
    // A fall in the value since the previous poll is the signal, for example from 5 to 0. The
    // stored value is refreshed at each poll, so a rise followed by a fall is noticed too.
    const bool now = c->speedUpTime < lastSpeedUpTime_;
    lastSpeedUpTime_ = c->speedUpTime;
    return now;
  }, 0.3f, "12-speed-up", 30, false);

  click("inGame", "pause");
  await("pause panel", panel(&UIManager::pauseUI), 0.5f, "13-pause");
  click("pause", "resume");
  // No settling here: the picture has to be asked for in the frame where the digit is seen, before
  // the count moves on.
  await("count-down at 3", [] { return countDownText() == "3"; }, 0, "14-count-3", 2);
  await("count-down at 2", [] { return countDownText() == "2"; }, 0, "15-count-2", 2);
  await("count-down at 1", [] { return countDownText() == "1"; }, 0, "16-count-1", 2);

  // On to the end of the level; a crash on the way is declined.
  await("end of the level", [this] {
    UIManager* u = ui();
    if (!u) return false;
    // Testing clicking_ matters because this runs every frame, and pressAt() would restart the
    // click from its first phase each time.
    if (shown(u->saveMeUI) && !clicking_)
      if (UIButton* b = findButton("saveMe", "noThanks")) {
        const UIRect r = b->screenRect();
        pressAt({r.x + r.w * 0.5f, r.y + r.h * 0.5f});
      }
    // The result panel alone is not enough: either an advertisement or the result buttons must be
    // up, so that the next steps have something to act on.
    return shown(u->resultUI) && (adUp() || shown(u->resultButtonUI));
  }, 0, nullptr, 150);
  act("stop driving", [this] { drive_ = Drive::None; });
  await("interstitial advertisement", [this] {
    bool rewarded = true;
    return adUp(&rewarded) && !rewarded;
  }, 1.5f, "17-ad-interstitial", 3, false);
  act("closing the advertisement", [this] {
    // With no advertisement up the step does nothing, which fits the optional step before it.
    if (!adUp()) return;
    const UIRect r = AdOverlay::closeButton();
    pressAt({r.x + r.w * 0.5f, r.y + r.h * 0.5f});
  });
  await("result panel with its controls", [this] {
    UIManager* u = ui();
    // Waiting for clicking_ to clear lets the press on the close button finish first, since an act
    // step does not wait for its click.
    return !clicking_ && u && shown(u->resultUI) && shown(u->resultButtonUI) && !adUp();
  }, 0.5f, "18-result-level");

  click("result", "retry");
  await("main panel of a fresh scene", panel(&UIManager::mainUI), 0.5f, nullptr);
  click("main", "endless");
  act("driving", [this] { drive_ = Drive::Pilot; });
  await("endless run", [this] {
    UIManager* u = ui();
    return u && shown(u->inGameUI) && shown(u->endlessModeUI);
  }, 3.0f, "19-endless");

  // One hit away from a crash, steering into the traffic.
  act("heading for a crash", [this] {
    drive_ = Drive::Seek;
    if (vehicleController* c = playerCar()) c->energy = 1;
  });
  await("save-me panel", panel(&UIManager::saveMeUI), 1.2f, "20-save-me", 90);
  act("stop driving", [this] { drive_ = Drive::None; });
  click("saveMe", "noThanks");
  await("result panel after the crash", [this] {
    UIManager* u = ui();
    // An advertisement may or may not appear here, so closing it is part of the polling. If it is
    // still up when a click ends, the next poll presses again.
    if (u && adUp() && !clicking_) {
      const UIRect r = AdOverlay::closeButton();
      pressAt({r.x + r.w * 0.5f, r.y + r.h * 0.5f});
    }
    return !clicking_ && u && shown(u->resultUI) && shown(u->resultButtonUI) && !adUp();
  }, 0.5f, "21-result-crash", 15);
}

// Only records the click; drive() plays it from phase 0. The target is in reference units, not
// screen pixels.
void WindowTour::pressAt(Vec2 ref) {
  clickAt_ = ref;
  clicking_ = true;
  clickDone_ = false;
  clickPhase_ = 0;
}

// The check for the end keeps step_ from indexing past the last step.
std::string WindowTour::waitingFor() const { return finished() ? std::string() : steps_[step_].what; }

// Must run before advance(), because the printed line takes its text from the current step.
// Without a capture service the tour carries on and the line says so.
void WindowTour::take(const std::string& picture) {
  IScreenCapture* cap = w_.services().capture;
  const std::string file = picture + ".png";
  if (cap) cap->capture(file);
  pictures_.push_back(file);
  out_ << "tour: " << file << " - " << steps_[step_].what << (cap ? "" : " (no screen capture)") << "\n";
}

void WindowTour::advance() {
  ++step_;
  // All per-step state is reset here, so the next step starts with its begin not yet run and its
  // clocks at zero.
  begun_ = readyNow_ = false;
  waited_ = settled_ = 0;
  if (finished()) out_ << "tour: done, " << pictures_.size() << " pictures\n";
}

WindowTour::Finger WindowTour::drive(uint64_t frame, const Input& in) {
  // Width alone sets the scale for both axes: on a screen twice the reference width s is 2, and
  // kDriveY of 200 becomes pixel 400.
  const float s = in.screenWidth() / Widget::kReferenceWidth;
  if (clicking_) {
    // Up, down, down, up: the press starts on the target and ends there.
    const Finger f{clickPhase_ == 1 || clickPhase_ == 2, {clickAt_.x * s, clickAt_.y * s}};
    // The fourth frame of a click marks it done. frame() has already polled the steps by then, so
    // the click step sees it one frame later.
    if (++clickPhase_ > 3) {
      clicking_ = false;
      clickDone_ = true;
    }
    return f;
  }
  UIManager* u = ui();
  // Keeps the finger up whenever nobody drives, the in-game panel is hidden or an advertisement
  // covers it, so the pilot is not asked outside a run.
  if (drive_ == Drive::None || !u || !shown(u->inGameUI) || adUp()) return {false, {in.screenWidth() * 0.5f, kDriveY * s}};
  if (drive_ == Drive::Seek) return seek(in);
  const Autopilot::Pointer p = pilot_.decide(frame, in);
  return {p.down, p.pos};
}

// Steers at the nearest traffic car ahead: the finger held down, moved
// sideways by the distance to it less the car's own sideways speed.
WindowTour::Finger WindowTour::seek(const Input& in) {
  const float w = in.screenWidth(), s = w / Widget::kReferenceWidth;
  vehicleController* c = playerCar();
  // On a screen 540 wide the finger may roam from 54 to 486. Past that it lifts where it is, and
  // goes down at 270 in the next frame if there is a car.
  if (!c || seekX_ < 0.1f * w || seekX_ > 0.9f * w) {
    // Out of room: lift the finger, to put it down again in the middle.
    seekDown_ = false;
    const Finger up{false, {seekX_, kDriveY * s}};
    seekX_ = w * 0.5f;
    return up;
  }
  if (!seekDown_) {
    seekDown_ = true;
    seekX_ = w * 0.5f;
    return {true, {seekX_, kDriveY * s}};
  }
  const Vec3 p = c->transform().position();
  // Starting from the car's own x means that with no traffic in range the finger only counters the
  // sideways speed.
  float best = 1e9f, targetX = p.x;
  for (NPCCar* n : w_.findObjectsOfType<NPCCar>()) {
    const Vec3 q = n->transform().position();
    const float ahead = q.z - p.z;
    // Cars closer than 3 units or behind are too late to steer at, and those 80 or more ahead are
    // ignored.
    if (ahead > 3 && ahead < 80 && ahead < best) {
      best = ahead;
      targetX = q.x;
    }
  }
  const float vx = c->rbody ? c->rbody->velocity().x : 0.0f;
  // A target 1.5 to the right with a sideways speed of 0.5 gives 3.0 - 0.4 = 2.6 reference units;
  // a target 5 away at no speed gives 10, cut to 8. The limit avoids jerking the finger across the
  // screen in one frame.
  const float move = std::clamp((targetX - p.x) * 2.0f - vx * 0.8f, -8.0f, 8.0f) * s;
  seekX_ += move;
  return {true, {seekX_, kDriveY * s}};
}

WindowTour::Finger WindowTour::frame(uint64_t frame, const Input& in) {
  // Through: the last picture was drawn and saved in the frame before.
  if (finished()) {
    w_.quit();
    return {};
  }
  // Unscaled time keeps the limits and settling running even when the game's own time is slowed or
  // stopped.
  const float dt = w_.time().unscaledDeltaTime();
  if (vehicleController* c = playerCar()) {
    bool skid = false;
    for (const auto& e : c->wheelEffect)
      if (e && e->skidding()) skid = true;
    skidSeconds_ = skid ? skidSeconds_ + dt : 0;
  }
  // Steps that are ready at once run back to back within the frame; a
  // picture or a wait ends the frame's share.
  while (!finished() && !failed_) {
    Step& s = steps_[step_];
    if (!begun_) {
      begun_ = true;
      if (s.begin) s.begin();
    }
    // Once a step has been ready it is not polled again, so a condition that lapses while settling
    // does not restart the wait.
    if (!readyNow_) {
      if (!s.ready || s.ready()) {
        readyNow_ = true;
      } else {
        waited_ += dt;
        if (waited_ > s.limit) {
          if (s.required) {
            out_ << "tour: failed: no " << s.what << " within " << s.limit << " s of game time\n";
            failed_ = true;
            drive_ = Drive::None;
            w_.quit();
            break;
          }
          out_ << "tour: skipped: no " << s.what << " within " << s.limit << " s of game time\n";
          advance();
          continue;
        }
        break;
      }
    }
    // With a settle of 1.0 and frames of 1/60 s this holds the step for about 60 frames; a settle
    // of 0 falls straight through.
    if (settled_ < s.settle) {
      settled_ += dt;
      break;
    }
    if (!s.picture.empty()) take(s.picture);
    advance();
    // The reference still names the step just finished, as advance() moves the index but leaves
    // the list alone. Stopping here keeps the next step from changing the scene in the frame being
    // pictured.
    if (!s.picture.empty()) break;
  }
  return drive(frame, in);
}

}  // namespace bv
