// Synthesised clips and the OpenAL device (on OpenAL Soft's null driver,
// which plays to nowhere but keeps every source's state).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/audio/AudioSource.h"
#include "engine/audio/AlAudio.h"
#include "engine/audio/ClipSynth.h"

namespace bv {
namespace {

// OpenAL Soft reads its driver list once, at its first call.
const bool kNullDriver = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

AudioClip clip(SynthKind k, float seconds, float f0 = 440, float f1 = 440, float attack = 0.005f, float release = 0.05f) {
  AudioSynth s;
  s.kind = k;
  s.frequency = f0;
  s.endFrequency = f1;
  s.attack = attack;
  s.release = release;
  s.gain = 0.8f;
  return AudioClip("c", seconds, s);
}

int crossings(const std::vector<float>& v, size_t from, size_t to) {
  int n = 0;
  for (size_t i = from + 1; i < to; ++i)
    if ((v[i - 1] < 0) != (v[i] < 0)) ++n;
  return n;
}

float meanStep(const std::vector<float>& v) {
  double s = 0;
  for (size_t i = 1; i < v.size(); ++i) s += std::fabs(v[i] - v[i - 1]);
  return static_cast<float>(s / static_cast<double>(v.size() - 1));
}

TEST(ClipSynth, EveryKindFillsTheClipAndPeaksAtItsGain) {
  for (SynthKind k : {SynthKind::Tone, SynthKind::Square, SynthKind::Noise, SynthKind::Engine, SynthKind::Chime}) {
    const AudioClip c = clip(k, 0.5f);
    const std::vector<float> v = ClipSynth::renderFloat(c);
    ASSERT_EQ(v.size(), static_cast<size_t>(ClipSynth::kSampleRate / 2)) << static_cast<int>(k);
    float peak = 0;
    for (float x : v) peak = std::max(peak, std::fabs(x));
    EXPECT_NEAR(peak, 0.8f, 1e-3) << static_cast<int>(k);
    EXPECT_EQ(v, ClipSynth::renderFloat(c)) << "the same clip sounds the same";
  }
  const std::vector<float> quiet = ClipSynth::renderFloat(clip(SynthKind::Silence, 0.2f));
  EXPECT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](float x) { return x == 0; }));
  EXPECT_TRUE(ClipSynth::render(clip(SynthKind::Tone, 0)).empty());
  EXPECT_EQ(ClipSynth::render(clip(SynthKind::Tone, 1000)).size(),
            static_cast<size_t>(ClipSynth::kMaxSeconds * ClipSynth::kSampleRate));
}

TEST(ClipSynth, ToneHasItsPitchAndGlides) {
  const std::vector<float> flat = ClipSynth::renderFloat(clip(SynthKind::Tone, 1.0f, 440, 440));
  EXPECT_NEAR(crossings(flat, 0, flat.size()), 880, 6);  // two zero crossings a cycle
  const std::vector<float> up = ClipSynth::renderFloat(clip(SynthKind::Tone, 1.0f, 200, 800));
  const size_t half = up.size() / 2;
  EXPECT_GT(crossings(up, half, up.size()), 1.6 * crossings(up, 0, half));
}

TEST(ClipSynth, EnvelopeStartsAndEndsNearSilence) {
  const std::vector<float> v = ClipSynth::renderFloat(clip(SynthKind::Square, 0.3f, 300, 300, 0.02f, 0.05f));
  EXPECT_LT(std::fabs(v.front()), 0.01f);
  EXPECT_LT(std::fabs(v.back()), 0.01f);
  float mid = 0;
  for (size_t i = v.size() / 3; i < v.size() / 2; ++i) mid = std::max(mid, std::fabs(v[i]));
  EXPECT_GT(mid, 0.5f);
}

TEST(ClipSynth, NoiseFollowsItsLowPass) {
  const std::vector<float> dull = ClipSynth::renderFloat(clip(SynthKind::Noise, 0.5f, 300, 300));
  const std::vector<float> bright = ClipSynth::renderFloat(clip(SynthKind::Noise, 0.5f, 8000, 8000));
  EXPECT_LT(meanStep(dull) * 4, meanStep(bright));
}

TEST(ClipSynth, LoopsRunFromTheirEndIntoTheirStartWithoutAClick) {
  // No step across the loop point bigger than the clip's own steps; the
  // same clip with an envelope (not a loop) would jump from 0 to full.
  for (SynthKind k : {SynthKind::Engine, SynthKind::Noise, SynthKind::Tone}) {
    const std::vector<float> v = ClipSynth::renderFloat(clip(k, 0.5f, 93, 93, 0, 0));
    float maxStep = 0;
    for (size_t i = 1; i < v.size(); ++i) maxStep = std::max(maxStep, std::fabs(v[i] - v[i - 1]));
    EXPECT_LE(std::fabs(v.front() - v.back()), maxStep * 1.05f) << static_cast<int>(k);
  }
}

struct SoundRig {
  World w;
  std::unique_ptr<AlAudio> al = AlAudio::open();
  GameObject* obj = w.createObject("Speaker");
  AudioSource* src = obj->addComponent<AudioSource>();
  std::vector<AudioSource*> list{src};

  void frame() {
    w.frame(1 / 60.f);
    al->update(list, {}, {});
  }
};

TEST(AlAudio, StartsEachVoiceOnceAndStopsWhatTheSourceDrops) {
  ASSERT_TRUE(kNullDriver);
  SoundRig r;
  ASSERT_NE(r.al, nullptr) << "the null driver should always open";
  auto loopClip = AudioClip::make("engine", 1.0f, {SynthKind::Engine, 80, 80, 0, 0, 1});
  auto coin = AudioClip::make("coin", 0.3f, {SynthKind::Chime, 1200, 1200, 0.002f, 0.05f, 1});
  r.src->setClip(loopClip);
  r.src->setLoop(true);
  r.src->setVolume(0.4f);
  r.src->setPitch(-1.5f);  // the size is what counts
  r.src->play();
  r.frame();
  auto v = r.al->voicesOf(*r.src);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_TRUE(v[0].playing);
  EXPECT_TRUE(v[0].looping);
  EXPECT_NEAR(v[0].gain, 0.4f, 1e-5);
  EXPECT_NEAR(v[0].pitch, 1.5f, 1e-5);

  // A one-shot on top, at its own scale; the loop keeps its voice.
  r.src->playOneShot(coin, 0.5f);
  r.frame();
  v = r.al->voicesOf(*r.src);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_NEAR(v[1].gain, 0.2f, 1e-5);
  const uint64_t loopId = v[0].id;

  // Changing level and mute follow on the playing voices.
  r.src->setVolume(1.0f);
  r.src->mute = true;
  r.frame();
  for (const auto& s : r.al->voicesOf(*r.src)) EXPECT_EQ(s.gain, 0.0f);
  r.src->mute = false;

  // Restarting the clip is a new voice; the old one stops.
  r.src->play();
  r.frame();
  v = r.al->voicesOf(*r.src);
  EXPECT_TRUE(std::none_of(v.begin(), v.end(), [&](const auto& s) { return s.id == loopId; }));
  r.src->stop();
  r.frame();
  EXPECT_TRUE(r.al->voicesOf(*r.src).empty());
  EXPECT_EQ(r.al->buffersMade(), 2);  // one buffer per clip, made once
}

TEST(AlAudio, AHiddenSourceFallsSilent) {
  SoundRig r;
  ASSERT_NE(r.al, nullptr);
  r.src->setClip(AudioClip::make("skid", 1.0f, {SynthKind::Noise, 2000, 2000, 0, 0, 1}));
  r.src->setLoop(true);
  r.src->play();
  r.frame();
  EXPECT_EQ(r.al->activeVoices(), 1);
  // The front end hands in only active sources: a hidden one is not listed.
  r.obj->setActive(false);
  r.w.frame(1 / 60.f);
  r.al->update({}, {}, {});
  EXPECT_EQ(r.al->activeVoices(), 0);
}

TEST(AlAudio, ADeviceThatIsNotThereGivesNull) {
  EXPECT_EQ(AlAudio::open("no such sound device"), nullptr);
}

}  // namespace
}  // namespace bv
