// SDL events into the state one game frame reads: the primary pointer, the
// game's keys, quitting and the window's focus.
//
// The pointer is the left mouse button, or the first finger while one is
// down (the mouse events SDL makes up from touches are ignored, so a touch
// is never counted twice). Positions are drawable pixels from the top-left.
// A press and release that both fall between two frames (a quick tap, a
// fast click) still give one frame with the pointer or key down: the
// release is held over to the next pump, so no tap is lost at a low frame
// rate.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/Input.h"

union SDL_Event;
struct SDL_Window;

namespace bv {

struct PlatformInput {
  bool quit = false;
  bool pointerDown = false;
  float pointerX = 0, pointerY = 0;  // drawable pixels, origin top-left
  std::array<bool, static_cast<size_t>(Key::Count)> keys{};
  // Application events in the order they came this pump.
  enum class AppEvent : uint8_t { FocusGained, FocusLost, Paused, Resumed };
  std::vector<AppEvent> appEvents;
};

class SdlEventPump {
 public:
  // Takes every queued SDL event. `window` gives the scale from window
  // coordinates (mouse) to drawable pixels.
  void pump(SDL_Window* window);
  // One event; `sx`, `sy` scale window coordinates to drawable pixels and
  // `drawW`, `drawH` are the drawable size (fingers come normalised).
  void handle(const SDL_Event& e, float sx, float sy, int drawW, int drawH);
  const PlatformInput& state() const { return st_; }

 private:
  void beginPump();

  PlatformInput st_;
  bool pointerPressedThisPump_ = false, pointerReleasePending_ = false;
  std::array<bool, static_cast<size_t>(Key::Count)> keyPressedThisPump_{}, keyReleasePending_{};
  bool fingerDown_ = false;
  int64_t finger_ = 0;
};

}  // namespace bv
