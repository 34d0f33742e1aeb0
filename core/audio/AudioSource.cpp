/*
 * Simulates playback on the world's scaled clock, with no work per tick. Methods that depend on
 * elapsed time first call sync(), which advances the voices and drops those that have ended. A
 * source has at most one voice of its own, started by play(), while one-shots overlap freely
 * beside it. The lifecycle hooks handle automatic play and silence the source when it is disabled.
 */
#include "core/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/sdk/ILog.h"

namespace bv {

// Voices and awoken_ are not copied, so a clone starts silent and waits for its own onStart.
AudioSource::AudioSource(const AudioSource& o)
    : Comp(o), mute(o.mute), playOnAwake(o.playOnAwake), clip_(o.clip_), volume_(o.volume_), pitch_(o.pitch_), loop_(o.loop_) {}

void AudioSource::sync() {
  const double now = world().time().time();
  // A negative lastSync_ means never synced, so the first call advances nothing.
  const double dt = lastSync_ < 0 ? 0.0 : now - lastSync_;
  lastSync_ = now;
  if (dt <= 0 || voices_.empty()) return;
  // Negative pitch also moves forward: -2 over 0.5 s advances 1 s.
  const double step = dt * std::fabs(static_cast<double>(pitch_));
  for (Voice& v : voices_) v.position += step;
  voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                               [](Voice& v) {
                                 const double len = v.clip->length();
                                 if (v.position < len) return false;
                                 if (!v.loop || len <= 0) return true;
                                 // Keeps the overshoot, even across several loops: 5.5 s into a 2
                                 // s clip becomes 1.5.
                                 v.position = std::fmod(v.position, len);
                                 return false;
                               }),
                voices_.end());
}

AudioSource::Voice* AudioSource::ownVoice() {
  for (Voice& v : voices_)
    if (!v.oneShot) return &v;
  return nullptr;
}

void AudioSource::startVoice(AudioClipPtr c, float volumeScale, bool oneShot) {
  // A clip of no length makes no sound and never plays.
  if (c->length() <= 0) return;
  Voice v;
  v.id = nextId_++;
  v.clip = std::move(c);
  v.volumeScale = volumeScale;
  v.oneShot = oneShot;
  v.loop = !oneShot && loop_;
  // Callers sync first, so this is the current time.
  v.startTime = lastSync_;
  voices_.push_back(std::move(v));
}

void AudioSource::setClip(AudioClipPtr c) {
  if (c == clip_) return;
  sync();
  voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.oneShot; }), voices_.end());
  clip_ = std::move(c);
}

void AudioSource::setVolume(float v) {
  if (std::isnan(v)) return;
  volume_ = clamp01(v);
}

void AudioSource::setPitch(float p) {
  if (!std::isfinite(p)) return;
  sync();  // the time so far went at the old pitch
  pitch_ = p;
}

void AudioSource::setLoop(bool on) {
  // Settles the past under the old flag; otherwise a voice that already ended would wrap round.
  sync();
  loop_ = on;
  if (Voice* v = ownVoice()) v->loop = on;
}

void AudioSource::play() {
  if (!clip_) return;
  sync();
  // Restarts rather than layers; one-shots keep sounding.
  voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.oneShot; }), voices_.end());
  startVoice(clip_, 1.0f, false);
}

void AudioSource::playOneShot(AudioClipPtr c, float volumeScale) {
  auto* log = world().services().log;
  if (!c) {
    if (log) log->line("AudioSource on '" + gameObject()->name() + "': playOneShot without a clip");
    return;
  }
  if (std::isnan(volumeScale)) {
    if (log) log->line("AudioSource on '" + gameObject()->name() + "': playOneShot volume scale is not a number");
    return;
  }
  sync();
  startVoice(std::move(c), std::max(0.0f, volumeScale), true);
}

void AudioSource::stop() {
  sync();
  voices_.clear();
}

bool AudioSource::isPlaying() {
  sync();
  return !voices_.empty();
}

float AudioSource::time() {
  sync();
  const Voice* v = ownVoice();
  return v ? static_cast<float>(v->position) : 0.0f;
}

const std::vector<AudioSource::Voice>& AudioSource::voices() {
  sync();
  return voices_;
}

void AudioSource::onStart() {
  awoken_ = true;
  if (playOnAwake) play();
}

void AudioSource::onEnable() {
  // The first enable comes before onStart, which plays then; only later enables replay here.
  if (awoken_ && playOnAwake) play();
}

void AudioSource::onDisable() { stop(); }

}  // namespace bv
