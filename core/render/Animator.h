// An animation state machine driven by name: the game plays or cross-fades
// states; the renderer poses the model from the current state, the state
// being faded to and the fade weight.
//
// States have a length in seconds and advance with scaled time (times
// `speed`) in the frame tick. Asking for the state that is already current,
// or the one already being faded to, changes nothing, so code may request
// its state every physics tick without restarting it. The first state added
// is the default: the machine is in it whenever its object becomes active.
#pragma once

#include <string>
#include <vector>

#include "core/Component.h"

namespace bv {

class Animator : public Comp<Animator> {
 public:
  Animator() = default;
  // A clone keeps the states and starts in the default one.
  Animator(const Animator& o);

  // Adds or replaces a state; refused (false, logged) for an empty name or
  // a length that is not above 0.
  bool addState(const std::string& name, float lengthSeconds, bool loop = true);
  bool hasState(const std::string& name) const { return find(name) != nullptr; }

  // Switches to `state` at once, from its start. Nothing when it is already
  // current (or being faded to); false for an unknown state.
  bool play(const std::string& state);
  // Switches to `state` at once at the given normalized time (0 = start),
  // even when it is current.
  bool play(const std::string& state, float normalizedTime);
  // Fades from the current state into `state` over `normalizedTransition`
  // of the current state's length; the new state starts from its beginning.
  // Nothing when `state` is already current with no fade, or already being
  // faded to. A fade that is under way is cut short: its target becomes the
  // state faded from.
  bool crossFade(const std::string& state, float normalizedTransition);

  // The state playing, or faded from during a fade; empty with no states.
  const std::string& currentState() const { return current_.name; }
  // Seconds / lengths into the current state; goes past 1 as it loops.
  float normalizedTime() const;
  bool isInTransition() const { return fading_; }
  // The state faded to, empty with no fade.
  const std::string& nextState() const;
  float nextNormalizedTime() const;
  // 0 at the start of a fade, 1 when it ends.
  float transitionWeight() const;
  // True when `name` is current with no fade, or is the state faded to.
  bool isPlayingState(const std::string& name) const;

  float speed = 1.0f;  // playback rate

  void onEnable() override;
  void tick() override;

 private:
  struct State {
    std::string name;
    float length = 1;
    bool loop = true;
  };
  struct Playing {
    std::string name;
    double seconds = 0;
  };
  const State* find(const std::string& name) const;
  void log(const std::string& msg) const;
  // Logs a missing name once in a row, not every tick it is asked for.
  void logMissing(const std::string& name);
  void resetToDefault();

  std::vector<State> states_;
  Playing current_, next_;
  bool fading_ = false;
  double fadeLength_ = 0;   // seconds
  double fadeElapsed_ = 0;  // seconds
  std::string lastMissing_;
};

}  // namespace bv
