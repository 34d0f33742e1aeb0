// A sound clip: a name, a length and how to synthesise it.
//
// Clips are shared by std::shared_ptr between sources. There are no sound
// files: the audio device renders each clip from its synth description once
// and caches the samples. Sources use only the length (to know when a voice
// has finished); everything in AudioSynth is for the device.
#pragma once

#include <cmath>
#include <memory>
#include <string>

namespace bv {

// How the device synthesises a clip.
enum class SynthKind {
  Silence,
  Tone,    // a sine gliding from frequency to endFrequency
  Square,  // a square wave, same glide
  Noise,   // white noise through a low-pass at `frequency`
  Engine,  // a buzzing loop whose pitch the source's pitch moves
  Chime,   // a bell-like tone of decaying partials (coins, ticks)
};

struct AudioSynth {
  SynthKind kind = SynthKind::Tone;
  float frequency = 440.0f;     // Hz at the start
  float endFrequency = 440.0f;  // Hz at the end
  float attack = 0.005f;        // seconds to full level
  float release = 0.05f;        // seconds of fade at the end
  float gain = 1.0f;            // 0..1 level of the rendered samples
};

class AudioClip {
 public:
  AudioClip() = default;
  // A length that is negative or not a number counts as 0.
  AudioClip(std::string n, float lengthSeconds, AudioSynth s = {})
      : name(std::move(n)), synth(s), length_(std::isfinite(lengthSeconds) && lengthSeconds > 0 ? lengthSeconds : 0.0f) {}

  static std::shared_ptr<AudioClip> make(std::string name, float lengthSeconds, AudioSynth s = {}) {
    return std::make_shared<AudioClip>(std::move(name), lengthSeconds, s);
  }

  std::string name;
  AudioSynth synth;
  float length() const { return length_; }  // seconds at pitch 1

 private:
  float length_ = 0;
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

}  // namespace bv
