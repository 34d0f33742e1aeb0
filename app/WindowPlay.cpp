#include "app/WindowPlay.h"

#include <ostream>
#include <sstream>
#include <vector>

#include "app/Autopilot.h"
#include "app/GameHost.h"
#include "app/PlaySession.h"
#include "core/Random.h"

#if BRISVANE_HAS_WINDOW
#include "engine/platform/window/WindowFrontEnd.h"
#endif

namespace bv {

namespace {
constexpr int kBadArguments = 2;
}  // namespace

#if BRISVANE_HAS_WINDOW
namespace {

bool parseSize(const std::string& s, int& w, int& h) {
  char x = 0;
  std::istringstream in(s);
  return (in >> w >> x >> h) && x == 'x' && in.eof() && w > 0 && h > 0;
}

bool parseFrames(const std::string& s, std::vector<uint64_t>& out) {
  std::istringstream in(s);
  std::string part;
  while (std::getline(in, part, ',')) {
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos) return false;
    out.push_back(std::stoull(part));
  }
  return true;
}
}  // namespace
#endif

int playInWindow(GameHost& host, const SessionOptions& so, const WindowArgs& wa, std::ostream&, std::ostream& err) {
#if BRISVANE_HAS_WINDOW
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
  wo.frames = wa.frames > 0 ? static_cast<uint64_t>(wa.frames) : 0;
  wo.screenshotDir = wa.screenshotDir.empty() ? host.dataDir() : wa.screenshotDir;
  wo.dataDir = host.dataDir();
  wo.messages = &err;
  if (so.level > 0) host.store().set("Level", so.level);
  if (so.seed) Random::seed(static_cast<int>(*so.seed));
  AutopilotOptions po = so.pilot;
  po.endless = so.endless;
  Autopilot pilot(host.world(), po);
  if (wa.autopilot) {
    wo.frameHook = [&pilot](uint64_t frame, FramePointer& p, Input& in) {
      Autopilot::Pointer a = pilot.decide(frame, in);
      p.down = a.down;
      p.position = a.pos;
    };
  }
  host.startGame();
  int rc = runWindow(host.world(), host.sdk(), wo);
  host.store().flush();
  return rc;
#else
  (void)host;
  (void)so;
  (void)wa;
  err << "brisvane: this build has no window; use --headless --autopilot\n";
  return kBadArguments;
#endif
}

}  // namespace bv
