// The legacy clip player: named clips played by name, blended by weight.
//
// play(name) plays a clip alone at once; crossFade(name, seconds) fades it in
// and every other clip out over that time. A clip that is already playing
// goes on from where it is (neither call rewinds it), so a cross-fade may be
// requested every physics tick. A clip that does not loop stops, rewound,
// at its end. Clips advance with scaled time in the frame tick; the renderer
// blends the playing clips by weight().
#pragma once

#include <string>
#include <vector>

#include "core/Component.h"

namespace bv {

class ClipPlayer : public Comp<ClipPlayer> {
 public:
  ClipPlayer() = default;
  // A clone keeps the clips, none playing; it starts the default one itself.
  ClipPlayer(const ClipPlayer& o);

  // Adds or replaces a clip; refused (false, logged) for an empty name or a
  // length that is not above 0.
  bool addClip(const std::string& name, float lengthSeconds, bool loop = true);
  bool hasClip(const std::string& name) const { return find(name) >= 0; }

  // Plays `name` alone at full weight, stopping every other clip. False for
  // an unknown clip.
  bool play(const std::string& name);
  // Fades `name` in and every other clip out over `fadeSeconds` (0 = at once).
  bool crossFade(const std::string& name, float fadeSeconds);
  void stop();
  void stop(const std::string& name);

  // Playing (also while fading out, until its weight reaches 0).
  bool isPlaying(const std::string& name) const;
  bool isPlaying() const;
  float weight(const std::string& name) const;
  // Seconds into the clip.
  float time(const std::string& name) const;

  std::string defaultClip;        // played when the object becomes active, if playAutomatically
  bool playAutomatically = true;
  float speed = 1.0f;             // playback rate

  void onEnable() override;
  void tick() override;

 private:
  struct Clip {
    std::string name;
    float length = 1;
    bool loop = true;
    bool playing = false;
    double time = 0;      // seconds
    float weight = 0;
    float target = 0;     // weight being faded to
    float fadeRate = 0;   // weight per second; 0 = jump
  };
  int find(const std::string& name) const;
  void log(const std::string& msg) const;
  // Logs a missing name once in a row, not every tick it is asked for.
  void logMissing(const std::string& name);

  std::vector<Clip> clips_;
  std::string lastMissing_;
};

}  // namespace bv
