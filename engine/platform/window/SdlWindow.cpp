/*
 * Brings up SDL video, a window and a current OpenGL 3.3 core context as one unit. The order in
 * open() matters: the driver hint comes before SDL_Init, the GL attributes before the window, and
 * the context is made current before its version is read. Once the SdlWindow object exists, an
 * early return destroys it, and the destructor undoes whatever had been set up by then.
 */
#include "engine/platform/window/SdlWindow.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>

namespace bv {

namespace {

// An empty variable counts as unset: DISPLAY="" without WAYLAND_DISPLAY gives false.
bool haveDisplay() {
  const char* d = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return (d && *d) || (wl && *wl);
}

}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::open(const SdlWindowOptions& o, std::string& error) {
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (o.offscreen || (!haveDisplay() && !(chosen && *chosen))) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  else SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  // A window that loses focus keeps its frame (the game pauses itself).
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("window: SDL did not start: ") + SDL_GetError();
    return nullptr;
  }
  // Made only after SDL_Init succeeded, because its destructor calls SDL_Quit.
  std::unique_ptr<SdlWindow> w(new SdlWindow());
  const char* drv = SDL_GetCurrentVideoDriver();
  w->driver_ = drv ? drv : "";

  // SDL applies these to windows and contexts created afterwards, so they must stay above
  // SDL_CreateWindow.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  w->window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height, flags);
  if (!w->window_) {
    error = std::string("window: cannot open a ") + std::to_string(o.width) + "x" + std::to_string(o.height) +
            " window on '" + w->driver_ + "': " + SDL_GetError();
    return nullptr;
  }
  w->context_ = SDL_GL_CreateContext(w->window_);
  if (!w->context_) {
    error = std::string("window: no OpenGL 3.3 core context on '") + w->driver_ + "': " + SDL_GetError();
    return nullptr;
  }
  SDL_GL_MakeCurrent(w->window_, static_cast<SDL_GLContext>(w->context_));
  // libepoxy reports major * 10 + minor, so 3.3 is 33 and 4.5 is 45. It asks the current context,
  // hence the MakeCurrent first.
  if (epoxy_gl_version() < 33) {
    error = "window: OpenGL 3.3 is needed, the driver gives " + std::to_string(epoxy_gl_version() / 10) + "." +
            std::to_string(epoxy_gl_version() % 10);
    return nullptr;
  }
  const auto* ver = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  w->glVersion_ = ver ? ver : "";
  if (o.vsync && w->driver_ != "offscreen") SDL_GL_SetSwapInterval(1);
  else SDL_GL_SetSwapInterval(0);
  return w;
}

SdlWindow::~SdlWindow() {
  // Either pointer is null when open() gave up halfway. The context goes before the window it
  // draws into.
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

void SdlWindow::drawableSize(int& w, int& h) const { SDL_GL_GetDrawableSize(window_, &w, &h); }

void SdlWindow::windowSize(int& w, int& h) const { SDL_GetWindowSize(window_, &w, &h); }

void SdlWindow::swap() { SDL_GL_SwapWindow(window_); }

}  // namespace bv
