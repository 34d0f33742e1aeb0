// Renders an AudioClip's synth description into mono 16-bit samples.
//
// There are no sound files: every clip is made here once, from its
// AudioSynth, and the device keeps the result. The same clip always gives
// the same samples (the noise has a fixed seed). Frequencies glide from
// `frequency` to `endFrequency` (exponentially, as pitch is heard); the
// level rises over `attack` and falls over `release` seconds at the end and
// peaks at `gain`. A clip with no attack and no release is made to loop
// without a click: its end runs smoothly into its start (engine and skid
// loops).
//   Tone    a sine with a touch of second harmonic (cries, speed-up, win)
//   Square  a band-limited square (count-down ticks, arcade blips)
//   Noise   white noise through a low-pass at the glided frequency (crash,
//           skid)
//   Engine  a buzzing sawtooth with firing pulses and a little rumble at an
//           exact whole number of cycles, so it loops; the source's pitch
//           moves it
//   Chime   bell partials, each decaying (coins, success)
#pragma once

#include <cstdint>
#include <vector>

#include "core/audio/AudioClip.h"

namespace bv {

class ClipSynth {
 public:
  static constexpr int kSampleRate = 44100;  // samples per second
  static constexpr float kMaxSeconds = 30.0f;  // longer clips are cut here

  // Samples for `clip` (length() seconds, at most kMaxSeconds); empty for a
  // clip of length 0.
  static std::vector<int16_t> render(const AudioClip& clip);
  // The same before conversion, -1..1.
  static std::vector<float> renderFloat(const AudioClip& clip);
};

}  // namespace bv
