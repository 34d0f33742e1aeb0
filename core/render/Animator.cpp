/*
 * Tracks which named state is playing, how many seconds it has run and, during a fade, the same
 * for the state being faded to. play() and crossFade() only change this bookkeeping; tick()
 * advances the clocks and finishes fades. Both clocks count plain seconds and are divided by the
 * state's length when a normalized time is asked for.
 */
#include "core/render/Animator.h"

#include <algorithm>
#include <cmath>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/sdk/ILog.h"

namespace bv {

Animator::Animator(const Animator& o) : Comp(o), speed(o.speed), states_(o.states_) { resetToDefault(); }

const Animator::State* Animator::find(const std::string& name) const {
  for (const State& s : states_)
    if (s.name == name) return &s;
  return nullptr;
}

// Only the last missing name is remembered: asking for A, A, B, A logs three lines.
void Animator::logMissing(const std::string& name) {
  if (name == lastMissing_) return;
  lastMissing_ = name;
  log("Animator: no state '" + name + "'");
}

void Animator::log(const std::string& msg) const {
  if (GameObject* g = gameObject())
    if (ILog* l = g->world().services().log) l->line(msg);
}

void Animator::resetToDefault() {
  current_ = {states_.empty() ? std::string() : states_[0].name, 0};
  next_ = {};
  fading_ = false;
  fadeLength_ = fadeElapsed_ = 0;
}

bool Animator::addState(const std::string& name, float lengthSeconds, bool loop) {
  if (name.empty()) {
    log("Animator: a state needs a name");
    return false;
  }
  // Written as a negated comparison so that NaN is refused too; normalizedTime() divides by this
  // length.
  if (!(lengthSeconds > 0) || !std::isfinite(lengthSeconds)) {
    log("Animator: state '" + name + "' needs a length above 0 s, got " + std::to_string(lengthSeconds));
    return false;
  }
  // Replacing keeps the state's place in the list, and so the default, as well as the seconds
  // already played: 1 s into a 2 s state reads 0.5, and 0.25 once the length is 4 s.
  for (State& s : states_)
    if (s.name == name) {
      s.length = lengthSeconds;
      s.loop = loop;
      return true;
    }
  states_.push_back({name, lengthSeconds, loop});
  if (current_.name.empty()) current_ = {name, 0};
  return true;
}

bool Animator::play(const std::string& state) {
  if (!find(state)) {
    logMissing(state);
    return false;
  }
  if (isPlayingState(state)) return true;
  if (fading_ && current_.name == state) {
    // Back to the state faded from: it goes on where it is.
    fading_ = false;
    next_ = {};
    return true;
  }
  current_ = {state, 0};
  fading_ = false;
  next_ = {};
  return true;
}

bool Animator::play(const std::string& state, float normalizedTime) {
  const State* s = find(state);
  if (!s) {
    logMissing(state);
    return false;
  }
  const float t = std::isfinite(normalizedTime) ? normalizedTime : 0.0f;
  // Normalized time becomes seconds: 0.25 of a 2 s state starts at 0.5 s.
  current_ = {state, static_cast<double>(t) * s->length};
  fading_ = false;
  next_ = {};
  return true;
}

bool Animator::crossFade(const std::string& state, float normalizedTransition) {
  if (!find(state)) {
    logMissing(state);
    return false;
  }
  if (isPlayingState(state)) return true;
  if (fading_) {
    // Cut the fade under way short: its target is where we fade from now.
    current_ = next_;
    fading_ = false;
  }
  // Looked up after a running fade was cut, so the fade is measured against the state now faded
  // from.
  const State* from = find(current_.name);
  const double len = from ? from->length : 0.0;
  // 0.25 of a 2 s state gives a 0.5 s fade. Zero, negative or non-finite input gives 0 and
  // switches at once, so fadeLength_ is above 0 whenever a fade runs and transitionWeight() can
  // divide by it.
  const double fade = std::isfinite(normalizedTransition) && normalizedTransition > 0 ? normalizedTransition * len : 0.0;
  if (fade <= 0 || current_.name.empty()) {
    current_ = {state, 0};
    return true;
  }
  next_ = {state, 0};
  fading_ = true;
  fadeLength_ = fade;
  fadeElapsed_ = 0;
  return true;
}

bool Animator::isPlayingState(const std::string& name) const {
  return fading_ ? next_.name == name : current_.name == name;
}

const std::string& Animator::nextState() const { return next_.name; }

float Animator::normalizedTime() const {
  const State* s = find(current_.name);
  return s ? static_cast<float>(current_.seconds / s->length) : 0.0f;
}

float Animator::nextNormalizedTime() const {
  const State* s = fading_ ? find(next_.name) : nullptr;
  return s ? static_cast<float>(next_.seconds / s->length) : 0.0f;
}

float Animator::transitionWeight() const {
  return fading_ ? static_cast<float>(std::min(1.0, fadeElapsed_ / fadeLength_)) : 0.0f;
}

void Animator::onEnable() { resetToDefault(); }

void Animator::tick() {
  const double dt = static_cast<double>(world().time().deltaTime()) * (std::isfinite(speed) ? speed : 0.0f);
  // A zero, negative or non-finite speed freezes both the states and the fade.
  if (!(dt > 0)) return;
  current_.seconds += dt;
  if (!fading_) return;
  next_.seconds += dt;
  fadeElapsed_ += dt;
  if (fadeElapsed_ >= fadeLength_) {
    // The target keeps the seconds it gained while fading, so it does not jump: a 0.5 s fade
    // ticked by 0.2 s ends on the third tick with the new state at 0.6 s.
    current_ = next_;
    next_ = {};
    fading_ = false;
  }
}

}  // namespace bv
