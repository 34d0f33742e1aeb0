// A sound source: its own clip plus any number of overlapping one-shots.
//
// Plain data tracked on scaled time: every sound playing on the source is a
// Voice with a position in its clip, advanced by elapsed scaled time × |pitch|
// whenever the source is read or changed. A voice that reaches the end of its
// clip is gone; the source's own clip may loop. isPlaying() is true while
// any voice sounds. stop() silences the clip and every one-shot.
//
// The audio device reads voices() each frame: each voice has an id that
// rises within the source, so the device starts the voices whose id is above
// the last it has seen (exactly once each) and stops its own sounds whose
// voice is no longer listed. It mixes each at volume × volumeScale (0 when
// muted) and the source's pitch, at the source object's world position.
//
// With playOnAwake the source plays its clip by itself at its start (a
// builder may set the clip after adding it) and again whenever its object is
// shown after that; hiding the object stops it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Component.h"
#include "core/audio/AudioClip.h"

namespace bv {

class AudioSource : public Comp<AudioSource> {
 public:
  struct Voice {
    uint64_t id = 0;         // rises within the source, never reused
    AudioClipPtr clip;
    float volumeScale = 1;   // a one-shot's own scale; 1 for the source's clip
    bool oneShot = false;
    bool loop = false;       // the source's own clip with loop on
    double startTime = 0;    // scaled seconds when it started
    double position = 0;     // seconds into the clip, as of the last read
  };

  AudioSource() = default;
  // A clone copies the settings, not the sounds playing.
  AudioSource(const AudioSource& o);

  const AudioClipPtr& clip() const { return clip_; }
  // Changing the clip stops the old one (one-shots go on).
  void setClip(AudioClipPtr c);
  float volume() const { return volume_; }
  void setVolume(float v);  // kept within [0, 1]
  float pitch() const { return pitch_; }
  void setPitch(float p);   // playback rate; its size is what counts
  bool loop() const { return loop_; }
  void setLoop(bool on);
  bool mute = false;        // playing on, heard at volume 0
  bool playOnAwake = true;

  // Plays the source's own clip from its start (restarting it if it plays).
  // Nothing without a clip.
  void play();
  // Plays `c` once, on top of everything playing, at volume × volumeScale.
  // Nothing (logged) without a clip or with a volume scale that is not a number.
  void playOneShot(AudioClipPtr c, float volumeScale = 1.0f);
  // Silences the clip and every one-shot.
  void stop();
  // True while the clip or any one-shot sounds.
  bool isPlaying();
  // Seconds into the source's own clip, 0 when it is not playing.
  float time();

  // Everything sounding now, oldest first.
  const std::vector<Voice>& voices();
  // The id of the newest voice ever started (0 = none).
  uint64_t lastVoiceId() const { return nextId_ - 1; }

  void onStart() override;
  void onEnable() override;
  void onDisable() override;

 private:
  // Moves every voice on to the current scaled time and drops finished ones.
  void sync();
  Voice* ownVoice();
  void startVoice(AudioClipPtr c, float volumeScale, bool oneShot);

  AudioClipPtr clip_;
  float volume_ = 1;
  float pitch_ = 1;
  bool loop_ = false;
  std::vector<Voice> voices_;
  uint64_t nextId_ = 1;
  double lastSync_ = -1;  // scaled time of the last sync; < 0 before the first
  bool awoken_ = false;   // its start has run
};

}  // namespace bv
