/*
 * Plays named clips that each carry their own time and weight, so several can blend at once.
 * play() cuts to one clip, crossFade() only sets targets and a rate, and tick() moves the weights
 * towards them and retires clips that have ended or faded out. A retired or stopped clip is
 * rewound to time 0, which is why starting one never has to reset it.
 */
#include "core/render/ClipPlayer.h"

#include <algorithm>
#include <cmath>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/sdk/ILog.h"

namespace bv {

ClipPlayer::ClipPlayer(const ClipPlayer& o)
    : Comp(o), defaultClip(o.defaultClip), playAutomatically(o.playAutomatically), speed(o.speed), clips_(o.clips_) {
  // Clips keep their name, length and loop flag, but a clone starts with none of them playing.
  for (Clip& c : clips_) {
    c.playing = false;
    c.time = 0;
    c.weight = c.target = c.fadeRate = 0;
  }
}

int ClipPlayer::find(const std::string& name) const {
  for (size_t i = 0; i < clips_.size(); ++i)
    if (clips_[i].name == name) return static_cast<int>(i);
  return -1;
}

void ClipPlayer::logMissing(const std::string& name) {
  if (name == lastMissing_) return;
  lastMissing_ = name;
  log("ClipPlayer: no clip '" + name + "'");
}

void ClipPlayer::log(const std::string& msg) const {
  if (GameObject* g = gameObject())
    if (ILog* l = g->world().services().log) l->line(msg);
}

bool ClipPlayer::addClip(const std::string& name, float lengthSeconds, bool loop) {
  if (name.empty()) {
    log("ClipPlayer: a clip needs a name");
    return false;
  }
  if (!(lengthSeconds > 0) || !std::isfinite(lengthSeconds)) {
    log("ClipPlayer: clip '" + name + "' needs a length above 0 s, got " + std::to_string(lengthSeconds));
    return false;
  }
  // A known name has only its length and loop flag replaced, so a clip that is playing carries on.
  const int i = find(name);
  if (i >= 0) {
    clips_[static_cast<size_t>(i)].length = lengthSeconds;
    clips_[static_cast<size_t>(i)].loop = loop;
  } else {
    Clip c;
    c.name = name;
    c.length = lengthSeconds;
    c.loop = loop;
    clips_.push_back(c);
  }
  return true;
}

bool ClipPlayer::play(const std::string& name) {
  const int i = find(name);
  if (i < 0) {
    logMissing(name);
    return false;
  }
  for (size_t k = 0; k < clips_.size(); ++k) {
    Clip& c = clips_[k];
    if (static_cast<int>(k) == i) {
      // The time is left alone: a running clip goes on from where it is at full weight.
      c.playing = true;
      c.weight = c.target = 1;
      c.fadeRate = 0;
    } else {
      c.playing = false;
      c.time = 0;
      c.weight = c.target = c.fadeRate = 0;
    }
  }
  return true;
}

bool ClipPlayer::crossFade(const std::string& name, float fadeSeconds) {
  const int i = find(name);
  if (i < 0) {
    logMissing(name);
    return false;
  }
  // Without a usable duration there is no rate to compute, so this becomes a hard cut.
  if (!(fadeSeconds > 0) || !std::isfinite(fadeSeconds)) return play(name);
  // Weight per second: a 0.25 s fade gives 4, so a 0.1 s tick moves a weight by 0.4. A clip
  // already at half weight gets there in half the time.
  const float rate = 1.0f / fadeSeconds;
  for (size_t k = 0; k < clips_.size(); ++k) {
    Clip& c = clips_[k];
    if (static_cast<int>(k) == i) {
      c.playing = true;
      c.target = 1;
    } else {
      // The clip stays in play while its weight falls; tick() stops it at 0. Fading back to it
      // before then resumes it at its current time and weight.
      c.target = 0;
    }
    c.fadeRate = rate;
  }
  return true;
}

void ClipPlayer::stop() {
  for (Clip& c : clips_) {
    c.playing = false;
    c.time = 0;
    c.weight = c.target = c.fadeRate = 0;
  }
}

void ClipPlayer::stop(const std::string& name) {
  const int i = find(name);
  if (i < 0) return;
  Clip& c = clips_[static_cast<size_t>(i)];
  c.playing = false;
  c.time = 0;
  c.weight = c.target = c.fadeRate = 0;
}

bool ClipPlayer::isPlaying(const std::string& name) const {
  const int i = find(name);
  return i >= 0 && clips_[static_cast<size_t>(i)].playing;
}

bool ClipPlayer::isPlaying() const {
  for (const Clip& c : clips_)
    if (c.playing) return true;
  return false;
}

float ClipPlayer::weight(const std::string& name) const {
  const int i = find(name);
  return i >= 0 ? clips_[static_cast<size_t>(i)].weight : 0.0f;
}

float ClipPlayer::time(const std::string& name) const {
  const int i = find(name);
  return i >= 0 ? static_cast<float>(clips_[static_cast<size_t>(i)].time) : 0.0f;
}

void ClipPlayer::onEnable() {
  // The default clip is checked first, so one that was never added is skipped without a log line.
  if (playAutomatically && !defaultClip.empty() && hasClip(defaultClip)) play(defaultClip);
}

void ClipPlayer::tick() {
  // Speed scales the fades as well as the clips: at speed 2 a 1 s fade takes 0.5 s.
  const float dt = world().time().deltaTime() * (std::isfinite(speed) ? speed : 0.0f);
  if (!(dt > 0)) return;
  for (Clip& c : clips_) {
    if (!c.playing) continue;
    if (c.fadeRate > 0 && c.weight != c.target) {
      const float step = c.fadeRate * dt;
      // Bounded by the target, so a long frame cannot overshoot it.
      c.weight = c.target > c.weight ? std::min(c.target, c.weight + step) : std::max(c.target, c.weight - step);
      if (std::fabs(c.weight - c.target) < 1e-4f) c.weight = c.target;  // rounding must not leave a sliver
    } else {
      c.weight = c.target;
    }
    c.time += dt;
    // A microsecond short of the end counts as the end (float frame times).
    const bool ended = !c.loop && c.time >= c.length - 1e-6;
    // The target is tested too, so a clip fading in from weight 0 is not taken for one that has
    // faded out. A clip that does not loop drops to weight 0 at its end instead of holding its
    // last pose.
    if (ended || (c.target == 0 && c.weight <= 0)) {
      c.playing = false;
      c.time = 0;
      c.weight = c.target = c.fadeRate = 0;
    }
  }
}

}  // namespace bv
