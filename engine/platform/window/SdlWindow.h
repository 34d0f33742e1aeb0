// The SDL2 window with its OpenGL 3.3 core context (functions through
// libepoxy).
//
// With no display to talk to (no DISPLAY or WAYLAND_DISPLAY, and no
// SDL_VIDEODRIVER chosen by the user), or when asked, SDL's offscreen driver
// is used: the same GL on EGL and llvmpipe, no X server, so CI and capture
// runs need nothing else. SDL is started here and shut down with the window.
#pragma once

#include <memory>
#include <string>

struct SDL_Window;

namespace bv {

struct SdlWindowOptions {
  int width = 540;   // window size, screen coordinates
  int height = 960;
  bool fullscreen = false;  // desktop-sized borderless fullscreen
  bool resizable = true;
  bool offscreen = false;   // force the offscreen driver
  bool vsync = true;        // swap on the display's refresh when it has one
  std::string title = "Brisvane";
};

class SdlWindow {
 public:
  // Null with `error` set when SDL, the window or a GL 3.3 core context
  // cannot be had.
  static std::unique_ptr<SdlWindow> open(const SdlWindowOptions& o, std::string& error);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  SDL_Window* handle() const { return window_; }
  // Pixels GL draws into; may differ from the window size on high-DPI screens.
  void drawableSize(int& w, int& h) const;
  void windowSize(int& w, int& h) const;
  void swap();
  // "x11", "wayland", "offscreen", ...
  const std::string& driver() const { return driver_; }
  // "4.5 (Core Profile) Mesa 22.3.6", for the log.
  const std::string& glVersion() const { return glVersion_; }

 private:
  SdlWindow() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;  // SDL_GLContext
  std::string driver_, glVersion_;
};

}  // namespace bv
