/*
 * Turns the command-line choices for a windowed game into WindowOptions, starts the game and runs
 * the window until it ends. Bad arguments return 2 before the game starts. A frame hook supplies
 * the pointer when a tour or the autopilot plays; the tour wins if both are asked for. The store
 * is flushed after the run whatever its result, and an unfinished or failed tour turns a clean
 * exit into 1.
 */
#include "app/WindowPlay.h"

#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <vector>

#include "app/Autopilot.h"
#include "app/GameHost.h"
#include "app/PlaySession.h"
#include "app/WindowTour.h"
#include "core/Random.h"

#include "engine/platform/window/WindowFrontEnd.h"

namespace bv {

namespace {
constexpr int kBadArguments = 2;
constexpr float kPictureFrameSeconds = 1.0f / 60.0f;  // pictures of a run come out the same every time
constexpr uint64_t kTourFrameLimit = 60 * 60 * 8;      // a tour that is not through after 8 game minutes is stuck
}  // namespace

namespace {

bool parseSize(const std::string& s, int& w, int& h) {
  char x = 0;
  std::istringstream in(s);
  // Reaching the end of the input rejects trailing text: 540x960 passes, 540x960px does not.
  return (in >> w >> x >> h) && x == 'x' && in.eof() && w > 0 && h > 0;
}

bool parseFrames(const std::string& s, std::vector<uint64_t>& out) {
  std::istringstream in(s);
  std::string part;
  while (std::getline(in, part, ',')) {
    // Checking for digits first keeps signs and blanks away from stoull; 60,,120 is refused for
    // its empty part.
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos) return false;
    out.push_back(std::stoull(part));
  }
  return true;
}
}  // namespace

int playInWindow(GameHost& host, const SessionOptions& so, const WindowArgs& wa, std::ostream& out,
                 std::ostream& err) {
  WindowOptions wo;
  if (!parseSize(wa.size, wo.width, wo.height)) {
    err << "brisvane: --window must be WxH, e.g. 540x960, got '" << wa.size << "'\n";
    return kBadArguments;
  }
  if (!wa.screenshotAt.empty() && !parseFrames(wa.screenshotAt, wo.screenshotAt)) {
    err << "brisvane: --screenshot-at must be frame numbers separated by commas, got '" << wa.screenshotAt << "'\n";
    return kBadArguments;
  }
  wo.fullscreen = wa.fullscreen;
  // Zero stands for no frame count given, which the tour below replaces with its own limit.
  wo.frames = wa.frames > 0 ? static_cast<uint64_t>(wa.frames) : 0;
  wo.screenshotDir = wa.screenshotDir.empty() ? host.dataDir() : wa.screenshotDir;
  wo.dataDir = host.dataDir();
  wo.messages = &err;
  wo.sound = wa.sound;
  wo.stats = wa.stats;
  if (!wa.sound) err << "sound: off (--no-sound)\n";
  // Pictures taken at given frames (or by the tour) show the same game
  // every time: each frame steps a fixed time instead of the clock's.
  if (!wo.screenshotAt.empty() || !wa.tourDir.empty()) wo.fixedFrameSeconds = kPictureFrameSeconds;
  std::unique_ptr<WindowTour> tour;
  if (!wa.tourDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(wa.tourDir, ec);
    if (ec || !std::filesystem::is_directory(wa.tourDir)) {
      err << "brisvane: --tour cannot use the directory " << wa.tourDir << (ec ? ": " + ec.message() : "") << "\n";
      return kBadArguments;
    }
    // The game's screen capture is the tour's camera.
    wo.dataDir = wa.tourDir;
    wo.reportTextOverflow = true;
    // A count from the command line wins. The default is 28800 frames, or 480 s at the fixed 1/60
    // s step.
    if (wo.frames == 0) wo.frames = kTourFrameLimit;
  }
  if (so.level > 0) host.store().set("Level", so.level);
  if (so.seed) Random::seed(static_cast<int>(*so.seed));
  AutopilotOptions po = so.pilot;
  po.endless = so.endless;
  // Declared outside the branches, like tour, because the hooks hold references to them while
  // runWindow() runs. The tour uses a pilot of its own, so these options do not reach it.
  Autopilot pilot(host.world(), po);
  if (!wa.tourDir.empty()) {
    tour = std::make_unique<WindowTour>(host.world(), host.sdk(), out);
    wo.frameHook = [&tour](uint64_t frame, FramePointer& p, Input& in) {
      const WindowTour::Finger f = tour->frame(frame, in);
      p.down = f.down;
      p.position = f.pos;
    };
  } else if (wa.autopilot) {
    wo.frameHook = [&pilot](uint64_t frame, FramePointer& p, Input& in) {
      Autopilot::Pointer a = pilot.decide(frame, in);
      p.down = a.down;
      p.position = a.pos;
    };
  }
  host.startGame();
  int rc = runWindow(host.world(), host.sdk(), wo);
  host.store().flush();
  // The window can end without an error while steps remain, for instance at the frame limit; the
  // message names the step that was pending.
  if (rc == 0 && tour && !tour->failed() && !tour->finished()) {
    out << "tour: failed: the run ended while waiting for " << tour->waitingFor() << "\n";
    return 1;
  }
  if (rc == 0 && tour && tour->failed()) return 1;
  return rc;
}

}  // namespace bv
