/*
 * Turns SDL's event queue into a snapshot of pointer, keys and app events in st_. Each pump first
 * applies the releases held over from the one before, then handles the queue in order. The delay
 * keeps a quick tap visible, since a press and release in one pump would otherwise cancel out.
 * Mouse and first finger share one pointer, kept in drawable pixels.
 */
#include "engine/platform/window/SdlEventPump.h"

#include <SDL.h>

namespace bv {

namespace {

// The result indexes st_.keys, with -1 for keys the game does not use. Both Enter keys share one
// slot, so releasing either clears it.
int keyIndex(SDL_Keycode k) {
  switch (k) {
    case SDLK_SPACE: return static_cast<int>(Key::Space);
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return static_cast<int>(Key::Return);
    case SDLK_LEFT: return static_cast<int>(Key::Left);
    case SDLK_RIGHT: return static_cast<int>(Key::Right);
    case SDLK_UP: return static_cast<int>(Key::Up);
    case SDLK_DOWN: return static_cast<int>(Key::Down);
    case SDLK_z: return static_cast<int>(Key::Z);
    case SDLK_x: return static_cast<int>(Key::X);
    case SDLK_ESCAPE: return static_cast<int>(Key::Escape);
    default: return -1;
  }
}

}  // namespace

// Must run before any event is handled. App events last for one pump, while quit stays set once
// raised.
void SdlEventPump::beginPump() {
  st_.appEvents.clear();
  // With down and up both in pump 1, pointerDown reads true after pump 1 and turns false here at
  // the start of pump 2.
  if (pointerReleasePending_) st_.pointerDown = false;
  pointerReleasePending_ = pointerPressedThisPump_ = false;
  for (size_t i = 0; i < st_.keys.size(); ++i) {
    if (keyReleasePending_[i]) st_.keys[i] = false;
    keyReleasePending_[i] = keyPressedThisPump_[i] = false;
  }
}

void SdlEventPump::pump(SDL_Window* window) {
  beginPump();
  int ww = 1, wh = 1, dw = 1, dh = 1;
  SDL_GetWindowSize(window, &ww, &wh);
  SDL_GL_GetDrawableSize(window, &dw, &dh);
  // Mouse positions come in window units, which differ from pixels on high-density displays: an
  // 800 wide window with a 1600 wide drawable gives a factor of 2.
  const float sx = ww > 0 ? static_cast<float>(dw) / static_cast<float>(ww) : 1.0f;
  const float sy = wh > 0 ? static_cast<float>(dh) / static_cast<float>(wh) : 1.0f;
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e, sx, sy, dw, dh);
}

void SdlEventPump::handle(const SDL_Event& e, float sx, float sy, int drawW, int drawH) {
  // A new press cancels a waiting release, so down, up, down in one pump ends held.
  auto press = [&] {
    st_.pointerDown = true;
    pointerPressedThisPump_ = true;
    pointerReleasePending_ = false;
  };
  auto release = [&] {
    // A press in this same pump stays visible for one frame.
    if (pointerPressedThisPump_) pointerReleasePending_ = true;
    else st_.pointerDown = false;
  };
  switch (e.type) {
    case SDL_QUIT: st_.quit = true; break;
    case SDL_MOUSEBUTTONDOWN:
      // SDL can also report touches as mouse events; these are dropped because the finger cases
      // handle them. A real mouse is ignored while a finger steers.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || fingerDown_) break;
      st_.pointerX = static_cast<float>(e.button.x) * sx;
      st_.pointerY = static_cast<float>(e.button.y) * sy;
      press();
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || fingerDown_) break;
      st_.pointerX = static_cast<float>(e.button.x) * sx;
      st_.pointerY = static_cast<float>(e.button.y) * sy;
      release();
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID || fingerDown_) break;
      st_.pointerX = static_cast<float>(e.motion.x) * sx;
      st_.pointerY = static_cast<float>(e.motion.y) * sy;
      break;
    case SDL_FINGERDOWN:
      if (fingerDown_) break;  // only the first finger steers
      fingerDown_ = true;
      finger_ = e.tfinger.fingerId;
      // Touch positions are fractions of the window, so they scale by the drawable size and not by
      // sx and sy.
      st_.pointerX = e.tfinger.x * static_cast<float>(drawW);
      st_.pointerY = e.tfinger.y * static_cast<float>(drawH);
      press();
      break;
    case SDL_FINGERMOTION:
      if (!fingerDown_ || e.tfinger.fingerId != finger_) break;
      st_.pointerX = e.tfinger.x * static_cast<float>(drawW);
      st_.pointerY = e.tfinger.y * static_cast<float>(drawH);
      break;
    case SDL_FINGERUP:
      // Lifting another finger changes nothing. Once the steering finger lifts, the next finger to
      // land takes over.
      if (!fingerDown_ || e.tfinger.fingerId != finger_) break;
      fingerDown_ = false;
      st_.pointerX = e.tfinger.x * static_cast<float>(drawW);
      st_.pointerY = e.tfinger.y * static_cast<float>(drawH);
      release();
      break;
    case SDL_KEYDOWN: {
      const int k = keyIndex(e.key.keysym.sym);
      // Auto-repeat must not count as a fresh press, or it would hold back a release in the same
      // pump.
      if (k < 0 || e.key.repeat) break;
      st_.keys[static_cast<size_t>(k)] = true;
      keyPressedThisPump_[static_cast<size_t>(k)] = true;
      keyReleasePending_[static_cast<size_t>(k)] = false;
      break;
    }
    case SDL_KEYUP: {
      const int k = keyIndex(e.key.keysym.sym);
      if (k < 0) break;
      // The same one-pump delay as for the pointer, kept separately for each key.
      if (keyPressedThisPump_[static_cast<size_t>(k)]) keyReleasePending_[static_cast<size_t>(k)] = true;
      else st_.keys[static_cast<size_t>(k)] = false;
      break;
    }
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: st_.appEvents.push_back(PlatformInput::AppEvent::FocusGained); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: st_.appEvents.push_back(PlatformInput::AppEvent::FocusLost); break;
        // Minimising and focus changes are queued separately and in arrival order, so one pump may
        // deliver both.
        case SDL_WINDOWEVENT_MINIMIZED: st_.appEvents.push_back(PlatformInput::AppEvent::Paused); break;
        case SDL_WINDOWEVENT_RESTORED: st_.appEvents.push_back(PlatformInput::AppEvent::Resumed); break;
        default: break;
      }
      break;
    default: break;
  }
}

}  // namespace bv
