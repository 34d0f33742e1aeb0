#include "engine/audio/ClipSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/Math.h"

namespace bv {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// A small fixed-seed generator: the same clip sounds the same every run.
struct Noise {
  uint32_t s = 0x9E3779B9u;
  float next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<float>(s) / 2147483648.0f - 1.0f;
  }
};

// Frequency at fraction t of the clip, gliding in pitch; past the end it
// stays at the end frequency.
double glide(const AudioSynth& s, double t) {
  t = std::min(t, 1.0);
  const double f0 = std::max(1.0, static_cast<double>(s.frequency));
  const double f1 = std::max(1.0, static_cast<double>(s.endFrequency));
  return f0 * std::pow(f1 / f0, t);
}

// PolyBLEP step correction at phase t (0..1) for phase step dt.
double polyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

// `total` samples, of which the clip proper is the first `n`.
void renderRaw(const AudioSynth& s, std::vector<float>& out, size_t total, size_t n) {
  out.assign(total, 0.0f);
  Noise noise;
  double phase = 0;
  switch (s.kind) {
    case SynthKind::Silence: break;
    case SynthKind::Tone:
      for (size_t i = 0; i < total; ++i) {
        const double f = glide(s, static_cast<double>(i) / n);
        phase += f / ClipSynth::kSampleRate;
        phase -= std::floor(phase);
        out[i] = static_cast<float>(0.85 * std::sin(kTwoPi * phase) + 0.15 * std::sin(2 * kTwoPi * phase));
      }
      break;
    case SynthKind::Square:
      for (size_t i = 0; i < total; ++i) {
        const double f = glide(s, static_cast<double>(i) / n);
        const double dt = std::min(0.5, f / ClipSynth::kSampleRate);
        double v = phase < 0.5 ? 1.0 : -1.0;
        v += polyBlep(phase, dt);
        v -= polyBlep(std::fmod(phase + 0.5, 1.0), dt);
        out[i] = static_cast<float>(0.7 * v);
        phase += dt;
        phase -= std::floor(phase);
      }
      break;
    case SynthKind::Noise: {
      // Two one-pole low-passes in a row: a gentle 12 dB per octave.
      double a = 0, b = 0;
      for (size_t i = 0; i < total; ++i) {
        const double f = std::min(glide(s, static_cast<double>(i) / n), ClipSynth::kSampleRate * 0.45);
        const double k = 1.0 - std::exp(-kTwoPi * f / ClipSynth::kSampleRate);
        a += k * (noise.next() - a);
        b += k * (a - b);
        out[i] = static_cast<float>(b);
      }
      break;
    }
    case SynthKind::Engine: {
      // A whole number of cycles over the clip, so the loop point is seamless.
      // An even number, so the every-other-cycle pulse repeats too.
      const double seconds = static_cast<double>(n) / ClipSynth::kSampleRate;
      const double f0 = std::max(1.0, static_cast<double>(s.frequency));
      const double cycles = std::max(2.0, 2.0 * std::round(f0 * seconds * 0.5));
      const double f = cycles / seconds;
      double rumble = 0;
      for (size_t i = 0; i < total; ++i) {
        const double dt = f / ClipSynth::kSampleRate;
        double saw = 2.0 * phase - 1.0 - polyBlep(phase, dt);
        // Firing pulses: every other cycle a little louder.
        const double cyc = static_cast<double>(i) * f / ClipSynth::kSampleRate;
        const double beat = 0.75 + 0.25 * std::cos(kTwoPi * cyc * 0.5);
        rumble += 0.02 * (noise.next() - rumble);
        out[i] = static_cast<float>(0.6 * saw * beat + 0.25 * std::sin(kTwoPi * phase) + 2.0 * rumble);
        phase += dt;
        phase -= std::floor(phase);
      }
      break;
    }
    case SynthKind::Chime: {
      static const double kPartials[4] = {1.0, 2.76, 5.40, 8.93};
      static const double kLevels[4] = {1.0, 0.5, 0.28, 0.14};
      double ph[4] = {0, 0, 0, 0};
      for (size_t i = 0; i < total; ++i) {
        const double t = static_cast<double>(i) / n;
        const double f = glide(s, t);
        double v = 0;
        for (int p = 0; p < 4; ++p) {
          ph[p] += f * kPartials[p] / ClipSynth::kSampleRate;
          ph[p] -= std::floor(ph[p]);
          // Higher partials die away sooner.
          v += kLevels[p] * std::exp(-t * (3.0 + 3.0 * p)) * std::sin(kTwoPi * ph[p]);
        }
        out[i] = static_cast<float>(v);
      }
      break;
    }
  }
}

}  // namespace

std::vector<float> ClipSynth::renderFloat(const AudioClip& clip) {
  const AudioSynth& s = clip.synth;
  const double seconds = std::min(static_cast<double>(clip.length()), static_cast<double>(kMaxSeconds));
  const auto n = static_cast<size_t>(std::llround(seconds * kSampleRate));
  std::vector<float> out;
  if (n == 0) return out;

  const bool looping = !(s.attack > 0) && !(s.release > 0);
  // A loop is rendered a little longer and its tail blended into its head.
  const size_t tail = looping ? std::min<size_t>(n / 4, kSampleRate / 50) : 0;
  renderRaw(s, out, n + tail, n);
  for (size_t i = 0; i < tail; ++i) {
    const float w = static_cast<float>(i) / static_cast<float>(tail);
    out[i] = out[n + i] * (1.0f - w) + out[i] * w;
  }
  out.resize(n);

  // Envelope.
  const double attack = std::isfinite(s.attack) ? std::max(0.0f, s.attack) : 0.0;
  const double release = std::isfinite(s.release) ? std::max(0.0f, s.release) : 0.0;
  const auto na = static_cast<size_t>(attack * kSampleRate), nr = static_cast<size_t>(release * kSampleRate);
  for (size_t i = 0; i < n; ++i) {
    float e = 1.0f;
    if (na > 0 && i < na) e = static_cast<float>(i) / static_cast<float>(na);
    if (nr > 0 && i + nr >= n) e = std::min(e, static_cast<float>(n - 1 - i) / static_cast<float>(nr));
    out[i] *= e;
  }

  // Peak at `gain`.
  float peak = 0;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  const float gain = std::isfinite(s.gain) ? clamp01(s.gain) : 1.0f;
  if (peak > 0) {
    const float k = gain / peak;
    for (float& v : out) v *= k;
  }
  return out;
}

std::vector<int16_t> ClipSynth::render(const AudioClip& clip) {
  const std::vector<float> f = renderFloat(clip);
  std::vector<int16_t> out(f.size());
  for (size_t i = 0; i < f.size(); ++i)
    out[i] = static_cast<int16_t>(std::lround(std::clamp(f[i], -1.0f, 1.0f) * 32767.0f));
  return out;
}

}  // namespace bv
