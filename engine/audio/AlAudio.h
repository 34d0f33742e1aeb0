// The sound device: plays the voices of the scene's AudioSources through
// OpenAL Soft.
//
// Data flow, once a frame after the World ran: for each active, enabled
// AudioSource the front end hands in, voices() is read; a voice whose id
// is above the last one this device saw on that source is started (once),
// a voice no longer listed is stopped, and every playing voice follows the
// source's volume x its volume scale (0 when muted), |pitch| and loop flag,
// at the source object's world position. Sources that were not handed in
// (hidden, disabled, destroyed) are silenced. The listener sits at the main
// camera. Each AudioClip is synthesised (ClipSynth) into one OpenAL buffer
// the first time a voice needs it, and kept while the clip lives.
//
// open() returns null when no device can be opened; the front end then
// prints one line and goes on silently. Voices beyond kMaxVoices at once are
// skipped (the oldest keep playing).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Math.h"

namespace bv {

class AudioSource;
class AudioClip;

class AlAudio {
 public:
  static constexpr int kMaxVoices = 48;

  // The named device, or the default one for null. Null when it cannot be
  // opened (no sound card; a driver list that finds nothing).
  static std::unique_ptr<AlAudio> open(const char* deviceName = nullptr);
  ~AlAudio();
  AlAudio(const AlAudio&) = delete;
  AlAudio& operator=(const AlAudio&) = delete;

  // One frame: `sources` are the active, enabled sources; the listener pose
  // is the main camera's (or the origin).
  void update(const std::vector<AudioSource*>& sources, Vec3 listenerPos, Quat listenerRot);
  // Silences everything (leaving the window, a test's end).
  void stopAll();

  const std::string& deviceName() const { return name_; }
  // What a voice is doing now, for tests.
  struct VoiceState {
    uint64_t id = 0;
    bool playing = false;
    float gain = 0, pitch = 0;
    bool looping = false;
  };
  std::vector<VoiceState> voicesOf(const AudioSource& s) const;
  int buffersMade() const { return buffersMade_; }
  int activeVoices() const;

 private:
  AlAudio() = default;
  struct Voice {
    uint64_t id;
    unsigned source;  // AL source name
  };
  struct Tracked {
    uint64_t lastSeen = 0;   // highest voice id started or skipped
    std::vector<Voice> voices;
    uint64_t frame = 0;
  };
  struct Buffer {
    std::weak_ptr<const AudioClip> clip;
    unsigned buffer = 0;
  };
  static uint64_t keyOf(const AudioSource& s);
  unsigned bufferFor(const std::shared_ptr<AudioClip>& clip);
  void release(Voice& v);

  void* device_ = nullptr;   // ALCdevice
  void* context_ = nullptr;  // ALCcontext
  std::string name_;
  std::vector<unsigned> freeSources_;
  std::unordered_map<uint64_t, Tracked> tracked_;
  std::unordered_map<const AudioClip*, Buffer> buffers_;
  uint64_t frame_ = 0;
  int buffersMade_ = 0;
  std::vector<uint64_t> listed_;  // scratch
};

}  // namespace bv
