// The game in a window: built into brisvane-window only (see WindowLaunch.h).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace bv {

class GameHost;
struct SessionOptions;

struct WindowArgs {
  std::string size = "540x960";
  bool fullscreen = false;
  int64_t frames = -1;        // stop after this many frames; -1: until closed
  std::string screenshotAt;   // "F1,F2,..."
  std::string screenshotDir;
  bool autopilot = false;
  bool sound = true;        // false: no audio device (--no-sound)
  bool stats = false;       // print the frame-time summary at exit
  std::string tourDir;      // non-empty: walk every panel, one picture each, into this directory
};

int playInWindow(GameHost& host, const SessionOptions& so, const WindowArgs& wa, std::ostream& out,
                 std::ostream& err);

}  // namespace bv
