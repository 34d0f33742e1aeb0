/*
 * Keeps a fixed pool of OpenAL sources and moves them between a free list and the voices of each
 * tracked AudioSource. open fills the pool; after that, update reconciles the pool with the voices
 * listed each frame, drawing sample buffers from a cache keyed by clip address. A source name is
 * either in freeSources_ or held by one tracked voice, and release is the way back. The destructor
 * relies on this, since it deletes only what is on the free list.
 */
#include "engine/audio/AlAudio.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "core/GameObject.h"
#include "core/audio/AudioSource.h"
#include "engine/audio/ClipSynth.h"

namespace bv {

namespace {
// Sounds are near the camera in this game; distance only softens them.
constexpr float kReferenceDistance = 15.0f;  // world units at full level
// With the inverse clamped model the level is 15 / (15 + 0.5 * (d - 15)): half at 45 units, about
// a tenth at 300, and no lower beyond that because the distance is clamped.
constexpr float kRolloff = 0.5f;
constexpr float kMaxDistance = 300.0f;
}  // namespace

namespace {

// The sound libraries print pages of their own when there is no sound card
// (ALSA's configuration errors, OpenAL's driver log); the front end says it
// in one line instead. Standard error is quiet while the device opens.
class QuietStderr {
 public:
  // Redirects descriptor 2 itself, since C libraries write there directly. If dup fails nothing is
  // redirected, because there would be no way back.
  QuietStderr() : saved_(dup(2)) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ >= 0) {
      dup2(saved_, 2);
      close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

}  // namespace

std::unique_ptr<AlAudio> AlAudio::open(const char* deviceName) {
  ALCdevice* dev = nullptr;
  {
    // The scope ends right after the open, so later errors reach the terminal again.
    QuietStderr quiet;
    dev = alcOpenDevice(deviceName);
  }
  if (!dev) return nullptr;
  ALCcontext* ctx = alcCreateContext(dev, nullptr);
  if (!ctx || !alcMakeContextCurrent(ctx)) {
    if (ctx) alcDestroyContext(ctx);
    alcCloseDevice(dev);
    return nullptr;
  }
  // From here the object owns device and context, and its destructor closes them.
  std::unique_ptr<AlAudio> a(new AlAudio());
  a->device_ = dev;
  a->context_ = ctx;
  const ALCchar* n = alcGetString(dev, ALC_DEVICE_SPECIFIER);
  a->name_ = n ? n : "";
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  for (int i = 0; i < kMaxVoices; ++i) {
    ALuint s = 0;
    alGenSources(1, &s);
    // Running out of sources early is no failure: the pool is just smaller than kMaxVoices.
    if (alGetError() != AL_NO_ERROR) break;
    alSourcef(s, AL_REFERENCE_DISTANCE, kReferenceDistance);
    alSourcef(s, AL_ROLLOFF_FACTOR, kRolloff);
    alSourcef(s, AL_MAX_DISTANCE, kMaxDistance);
    a->freeSources_.push_back(s);
  }
  return a;
}

// The order matters: stopAll returns every source to the free list and detaches its buffer,
// sources go before buffers since an attached buffer cannot be deleted, and the context is made
// non-current before it is destroyed.
AlAudio::~AlAudio() {
  stopAll();
  for (unsigned s : freeSources_) {
    ALuint id = s;
    alDeleteSources(1, &id);
  }
  for (auto& [k, b] : buffers_) {
    ALuint id = b.buffer;
    alDeleteBuffers(1, &id);
  }
  alcMakeContextCurrent(nullptr);
  if (context_) alcDestroyContext(static_cast<ALCcontext*>(context_));
  if (device_) alcCloseDevice(static_cast<ALCdevice*>(device_));
}

// Slot in the high half, gen in the low: slot 3, gen 2 gives 0x300000002.
uint64_t AlAudio::keyOf(const AudioSource& s) {
  const RawRef r = s.rawRef();
  return (static_cast<uint64_t>(r.slot) << 32) | r.gen;
}

// The weak pointer guards against a new clip at a dead clip's address: an expired entry is
// rendered again into the same buffer name. A clip that renders empty keeps its entry with buffer
// 0, so it is not rendered again while it lives.
unsigned AlAudio::bufferFor(const std::shared_ptr<AudioClip>& clip) {
  auto it = buffers_.find(clip.get());
  if (it != buffers_.end() && !it->second.clip.expired()) return it->second.buffer;
  if (it == buffers_.end()) it = buffers_.emplace(clip.get(), Buffer{}).first;
  Buffer& b = it->second;
  b.clip = clip;
  const std::vector<int16_t> pcm = ClipSynth::render(*clip);
  if (pcm.empty()) {
    // Nothing to hear: no buffer, the voice is skipped.
    if (b.buffer) {
      ALuint id = b.buffer;
      alDeleteBuffers(1, &id);
      b.buffer = 0;
    }
    return 0;
  }
  if (!b.buffer) {
    ALuint id = 0;
    alGenBuffers(1, &id);
    b.buffer = id;
  }
  // OpenAL copies the samples, so pcm may go at return. The format is mono because multi-channel
  // buffers are not positioned in space.
  alBufferData(b.buffer, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * sizeof(int16_t)),
               ClipSynth::kSampleRate);
  ++buffersMade_;
  return b.buffer;
}

// Leaves the voice in its list with source 0 as a mark; the caller must erase it before the list
// is used again.
void AlAudio::release(Voice& v) {
  alSourceStop(v.source);
  alSourcei(v.source, AL_BUFFER, 0);
  freeSources_.push_back(v.source);
  v.source = 0;
}

void AlAudio::stopAll() {
  for (auto& [k, t] : tracked_)
    for (Voice& v : t.voices) release(v);
  tracked_.clear();
}

void AlAudio::update(const std::vector<AudioSource*>& sources, Vec3 lp, Quat lr) {
  ++frame_;
  // OpenAL is right-handed; ours is left-handed: mirror z.
  const Vec3 f = lr * Vec3::forward(), u = lr * Vec3::up();
  const ALfloat orient[6] = {f.x, f.y, -f.z, u.x, u.y, -u.z};
  alListener3f(AL_POSITION, lp.x, lp.y, -lp.z);
  alListenerfv(AL_ORIENTATION, orient);

  for (AudioSource* src : sources) {
    Tracked& t = tracked_[keyOf(*src)];
    t.frame = frame_;
    const auto& voices = src->voices();
    const float level = src->mute ? 0.0f : src->volume();
    // OpenAL needs a positive pitch: -1.5 plays forwards at 1.5, and 0 becomes 0.01.
    const float pitch = std::clamp(std::fabs(src->pitch()), 0.01f, 8.0f);
    const Vec3 p = src->transform().position();

    // Stop what the source no longer lists.
    listed_.clear();
    for (const AudioSource::Voice& v : voices) listed_.push_back(v.id);
    for (Voice& v : t.voices)
      if (std::find(listed_.begin(), listed_.end(), v.id) == listed_.end()) release(v);
    std::erase_if(t.voices, [](const Voice& v) { return v.source == 0; });

    for (const AudioSource::Voice& v : voices) {
      const float gain = level * (std::isfinite(v.volumeScale) ? std::max(0.0f, v.volumeScale) : 0.0f);
      auto mine = std::find_if(t.voices.begin(), t.voices.end(), [&](const Voice& m) { return m.id == v.id; });
      if (mine == t.voices.end()) {
        // Relies on new voices being listed with rising ids. With lastSeen 7, id 6 is passed over
        // and id 8 starts.
        if (v.id <= t.lastSeen) continue;  // started before (or skipped): never twice
        // Recorded before the checks below, so a voice skipped for want of a free source does not
        // start late when one comes free.
        t.lastSeen = v.id;
        if (!v.clip || freeSources_.empty()) continue;
        const unsigned buf = bufferFor(v.clip);
        if (!buf) continue;
        const unsigned s = freeSources_.back();
        freeSources_.pop_back();
        alSourcei(s, AL_BUFFER, static_cast<ALint>(buf));
        alSourcei(s, AL_LOOPING, v.loop ? AL_TRUE : AL_FALSE);
        alSourcef(s, AL_GAIN, gain);
        alSourcef(s, AL_PITCH, pitch);
        alSource3f(s, AL_POSITION, p.x, p.y, -p.z);
        // A voice started earlier in the frame may already be into its clip.
        if (v.position > 0 && v.clip->length() > 0)
          alSourcef(s, AL_SEC_OFFSET, static_cast<float>(std::fmod(v.position, v.clip->length())));
        alSourcePlay(s);
        t.voices.push_back({v.id, s});
      } else {
        alSourcef(mine->source, AL_GAIN, gain);
        alSourcef(mine->source, AL_PITCH, pitch);
        alSourcei(mine->source, AL_LOOPING, v.loop ? AL_TRUE : AL_FALSE);
        alSource3f(mine->source, AL_POSITION, p.x, p.y, -p.z);
      }
    }
    // A one-shot the device finished early (its clip plays at real speed,
    // the source counts scaled time) gives its AL source back.
    for (Voice& v : t.voices) {
      // Preset to playing, so a failed query does not release the voice.
      ALint state = AL_PLAYING;
      alGetSourcei(v.source, AL_SOURCE_STATE, &state);
      // The id stays at or below lastSeen, so the voice does not restart while the source still
      // lists it.
      if (state == AL_STOPPED) release(v);
    }
    std::erase_if(t.voices, [](const Voice& v) { return v.source == 0; });
  }

  // Sources that were not handed in this frame are silent now.
  for (auto it = tracked_.begin(); it != tracked_.end();) {
    // Entries touched above carry this frame's number; an older one was not handed in.
    if (it->second.frame != frame_) {
      for (Voice& v : it->second.voices) release(v);
      it = tracked_.erase(it);
    } else {
      ++it;
    }
  }
  // Buffers of clips that are gone.
  if (frame_ % 300 == 0) {
    for (auto it = buffers_.begin(); it != buffers_.end();) {
      if (it->second.clip.expired()) {
        ALuint id = it->second.buffer;
        if (id) alDeleteBuffers(1, &id);
        it = buffers_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

// Reads the values back from OpenAL rather than from the AudioSource; empty for a source that is
// not tracked.
std::vector<AlAudio::VoiceState> AlAudio::voicesOf(const AudioSource& s) const {
  std::vector<VoiceState> out;
  auto it = tracked_.find(keyOf(s));
  if (it == tracked_.end()) return out;
  for (const Voice& v : it->second.voices) {
    VoiceState vs;
    vs.id = v.id;
    ALint state = 0, loop = 0;
    alGetSourcei(v.source, AL_SOURCE_STATE, &state);
    alGetSourcei(v.source, AL_LOOPING, &loop);
    alGetSourcef(v.source, AL_GAIN, &vs.gain);
    alGetSourcef(v.source, AL_PITCH, &vs.pitch);
    vs.playing = state == AL_PLAYING;
    vs.looping = loop == AL_TRUE;
    out.push_back(vs);
  }
  return out;
}

// Counts sources held, so a voice that ended since the last update is included until the next one
// frees it.
int AlAudio::activeVoices() const {
  int n = 0;
  for (const auto& [k, t] : tracked_) n += static_cast<int>(t.voices.size());
  return n;
}

}  // namespace bv
