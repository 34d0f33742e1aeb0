// The desktop front end: a window that runs a World frame by frame, draws
// it, plays its sounds and feeds it the mouse, touch and keys.
//
// One frame of the loop, in order:
//   SDL events -> the game's keys and arrow axes -> the frame hook (the
//   autopilot may rewrite the pointer and keys) -> the UI takes or passes
//   the pointer (engine/render/UiPointer.h has the rule) -> focus and pause
//   events -> the SDKs advance and the World runs one frame on the real (or
//   fixed) frame time -> sound -> the 3D scene, the UI and the simulated
//   advertisement are drawn -> captures are saved -> the buffers swap ->
//   the loop waits for the game's target frame rate (unless it times frames).
// The game sees a 540:960 portrait screen (engine/render/Viewport.h): the
// pointer in pixels from the bottom-left of that viewport, the screen size
// its size. While it runs, the World's and the SdkSet's screen capture is
// this window's, saving PNGs into the data directory; both are put back
// when run() returns.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "core/Input.h"

namespace bv {

class World;
class SdkSet;
class SceneRenderer;
class UiRenderer;
class AlAudio;
class FrameStats;
struct Viewport;

// The primary pointer of one frame as the hook sees and may change it.
struct FramePointer {
  bool down = false;
  Vec2 position;  // game pixels, origin bottom-left of the viewport
};

struct WindowOptions {
  int width = 540;    // window size; the game screen keeps its portrait shape inside it
  int height = 960;
  bool fullscreen = false;
  bool resizable = true;
  bool offscreen = false;  // force SDL's offscreen driver (also chosen with no display)
  bool vsync = true;
  uint64_t frames = 0;     // stop after this many frames; 0 = until the window closes or the game quits
  std::vector<uint64_t> screenshotAt;  // frame numbers (the first frame is 1) saved as PNG
  std::string screenshotDir;           // where those go ("frame-000120.png"); created if missing
  std::string dataDir;                 // the game's own captures (Return) go here; empty refuses them
  float fixedFrameSeconds = 0;         // > 0: each frame advances exactly this much, no waiting
  bool sound = true;                   // false: no audio device at all
  bool stats = false;                  // time every frame, uncapped; run() prints the summary (FrameStats.h) at the end
  bool reportTextOverflow = false;     // one line for every UI text seen not fitting its rect
  std::string audioDevice;             // OpenAL device name; empty = the default device
  std::string fontPath;                // empty = DejaVuSans
  std::string title = "Brisvane";
  // Called each frame after the events, before the UI routes the pointer.
  std::function<void(uint64_t frame, FramePointer& pointer, Input& input)> frameHook;
  std::ostream* messages = nullptr;    // one-line notices and errors; null = std::cerr
};

class WindowFrontEnd {
 public:
  // Null with `error` set when an option is out of range, or the window,
  // GL, the shaders or the font cannot be set up.
  static std::unique_ptr<WindowFrontEnd> open(const WindowOptions& o, std::string& error);
  ~WindowFrontEnd();
  WindowFrontEnd(const WindowFrontEnd&) = delete;
  WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

  // Runs frames until the frame limit, a window close or World::quit().
  int run(World& w, SdkSet& sdk);
  // One frame; `sdk` may be null (no SDK clock, no advertisement). False
  // once the window was closed or the game quit.
  bool frame(World& w, SdkSet* sdk);
  // Waits until the GPU finished everything (benchmarks).
  void finish();

  uint64_t framesRun() const;
  const Viewport& viewport() const;
  SceneRenderer& scene();
  UiRenderer& ui();
  AlAudio* audio();  // null when playing silently
  const std::string& videoDriver() const;
  const std::vector<std::string>& screenshotsSaved() const;
  // The frames timed so far (empty unless the options ask for stats).
  const FrameStats& frameStats() const;
  // The lines reportTextOverflow printed so far.
  const std::vector<std::string>& textOverflows() const;

  // Checks options on their own; empty when they are fine.
  static std::string validate(const WindowOptions& o);

 private:
  WindowFrontEnd();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The `brisvane play` loop: opens the window, runs `w` until it ends and
// returns the exit code: 0 after a close, the frame limit or a quit; 2 for
// options out of range; 4 when the window, GL or the font cannot be set up
// (one line on `o.messages` says why).
int runWindow(World& w, SdkSet& sdk, const WindowOptions& o);

}  // namespace bv
