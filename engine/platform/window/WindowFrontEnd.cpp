/*
 * Drives a World inside a window. open() checks the options and builds the window, font, renderers
 * and sound; frame() carries one frame from the events to the buffer swap; run() repeats frame()
 * with the World's and the SDK's captures pointed at this window. All of them share Impl, which
 * keeps the clock, the pause state and the collected reports from frame to frame. frame() also
 * works without run(), because open() already leaves a capture and a started clock behind.
 */
#include "engine/platform/window/WindowFrontEnd.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <thread>

#include "core/World.h"
#include "core/GameObject.h"
#include "core/render/Camera.h"
#include "core/ui/UIText.h"
#include "engine/audio/AlAudio.h"
#include "engine/platform/window/FrameStats.h"
#include "engine/platform/window/SdlEventPump.h"
#include "engine/platform/window/SdlWindow.h"
#include "engine/render/FontAtlas.h"
#include "engine/render/ParticleSim.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/SceneWalk.h"
#include "engine/render/SimAdViewer.h"
#include "engine/render/Screenshot.h"
#include "engine/render/UiPointer.h"
#include "engine/render/UiRenderer.h"
#include "engine/render/Viewport.h"
#include "engine/render/WindowScreenCapture.h"
#include "engine/sdk/SdkSet.h"

namespace bv {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMaxWindowSide = 16384;     // pixels
constexpr float kMaxFrameSeconds = 0.25f;  // a longer stall (a debugger, a drag of the window) counts as this

}  // namespace

struct WindowFrontEnd::Impl {
  WindowOptions opt;
  std::ostream* out = &std::cerr;
  std::unique_ptr<SdlWindow> window;
  FontAtlas font;
  SceneRenderer scene;
  UiRenderer ui;
  std::unique_ptr<AlAudio> audio;
  SdlEventPump events;
  UiPointer pointer;
  SceneWalk walk;
  ParticleSim particles;
  Viewport vp;
  Image image;
  std::unique_ptr<WindowScreenCapture> capture;
  std::vector<std::string> screenshots;
  std::vector<std::string> overflowLines;
  std::set<std::pair<const Widget*, std::string>> overflowsSeen;  // reported once each
  // Replaced in open() by ones sized for the run when the options ask for stats; otherwise nothing
  // is recorded into them.
  FrameStats stats{0};
  // What the scene renderer drew, per timed frame.
  FrameStats meshesDrawn{0}, meshesCulled{0}, drawCalls{0}, triangles{0}, effectVertices{0};
  uint64_t frames = 0;
  bool paused = false;
  bool closed = false;
  // `last` is where the previous frame's time step was measured; `nextDue` is the moment the
  // pacing sleeps until.
  Clock::time_point last{};
  Clock::time_point nextDue{};

  void say(const std::string& line) { *out << line << '\n' << std::flush; }
  void reportOverflows();
};

namespace {

// "MainUI/upgradeBounty/about": where a widget sits in the hierarchy.
std::string pathOf(const Widget& w) {
  std::string path;
  // Climbs from the widget to the root, putting each name in front: "about", then
  // "upgradeBounty/about", then "MainUI/upgradeBounty/about".
  for (const Transform* t = &w.transform(); t; t = t->parent())
    path = t->gameObject()->name() + (path.empty() ? "" : "/") + path;
  return path;
}

// Rounds up, so a part of a pixel counts as a whole one: 100.2 by 20 reads "101x20".
std::string pixels(float w, float h) {
  return std::to_string(static_cast<int>(std::ceil(w))) + "x" + std::to_string(static_cast<int>(std::ceil(h)));
}

}  // namespace

void WindowFrontEnd::Impl::reportOverflows() {
  for (const UiRenderer::Overflow& o : ui.overflows()) {
    const auto* t = dynamic_cast<const UIText*>(o.widget);
    // Widgets other than UIText are skipped. The key holds the text too, so a label that changes
    // to another overflowing text is reported again, while an unchanged one stays quiet on later
    // frames.
    if (!t || !overflowsSeen.insert({o.widget, t->text()}).second) continue;
    const UIRect r = o.widget->screenRect();
    overflowLines.push_back("ui: text \"" + t->text() + "\" (" + pathOf(*o.widget) + ") needs " +
                            pixels(o.needW, o.needH) + " but its box is " + pixels(r.w, r.h));
    say(overflowLines.back());
  }
}

WindowFrontEnd::WindowFrontEnd() : impl_(std::make_unique<Impl>()) {}

// Impl's members go in reverse order: GL objects and sound before the
// window, which shuts SDL down last.
WindowFrontEnd::~WindowFrontEnd() = default;

// Gives the first problem found and touches neither SDL nor GL, so it can run before anything is
// opened.
std::string WindowFrontEnd::validate(const WindowOptions& o) {
  if (o.width < 1 || o.width > kMaxWindowSide || o.height < 1 || o.height > kMaxWindowSide)
    return "window size must be 1.." + std::to_string(kMaxWindowSide) + " on each side, got " + std::to_string(o.width) +
           "x" + std::to_string(o.height);
  // The finite test is needed for NaN, which would pass both range comparisons because each is
  // false for it. 0 is accepted and means real time.
  if (!std::isfinite(o.fixedFrameSeconds) || o.fixedFrameSeconds < 0 || o.fixedFrameSeconds > 1)
    return "fixed frame time must be 0..1 seconds, got " + std::to_string(o.fixedFrameSeconds);
  // frame() raises its counter before using it, so a frame 0 would never come.
  for (uint64_t f : o.screenshotAt)
    if (f == 0) return "screenshot frames count from 1, got 0";
  if (!o.screenshotAt.empty() && o.screenshotDir.empty()) return "screenshots at given frames need a directory";
  return {};
}

// On failure the half-built front end is destroyed on return, releasing what was already open.
// Missing sound is the exception: it only gives a notice.
std::unique_ptr<WindowFrontEnd> WindowFrontEnd::open(const WindowOptions& o, std::string& error) {
  error = validate(o);
  if (!error.empty()) return nullptr;
  std::unique_ptr<WindowFrontEnd> fe(new WindowFrontEnd());
  Impl& m = *fe->impl_;
  m.opt = o;
  if (o.messages) m.out = o.messages;
  if (o.stats) {
    // A frame limit below 2^24 is used as the size, so 600 frames give 600; no limit, or a larger
    // one, gives 65536.
    const size_t n = o.frames > 0 && o.frames < (1u << 24) ? static_cast<size_t>(o.frames) : 1u << 16;
    for (FrameStats* f : {&m.stats, &m.meshesDrawn, &m.meshesCulled, &m.drawCalls, &m.triangles, &m.effectVertices})
      *f = FrameStats(n);
  }
  // Done before the window opens, so an unusable directory stops the start instead of failing at
  // the first capture.
  if (!o.screenshotAt.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(o.screenshotDir, ec);
    if (ec || !std::filesystem::is_directory(o.screenshotDir)) {
      error = "screenshots: cannot use the directory " + o.screenshotDir + (ec ? ": " + ec.message() : std::string());
      return nullptr;
    }
  }
  SdlWindowOptions wo;
  wo.width = o.width;
  wo.height = o.height;
  wo.fullscreen = o.fullscreen;
  wo.resizable = o.resizable;
  wo.offscreen = o.offscreen;
  wo.vsync = o.vsync;
  wo.title = o.title;
  // Comes before the font and the renderers: FontAtlas::open creates a texture, which needs the
  // window's context to be current.
  m.window = SdlWindow::open(wo, error);
  if (!m.window) return nullptr;
  if (!m.font.open(o.fontPath.empty() ? FontAtlas::kDefaultFont : o.fontPath, error)) return nullptr;
  // The comma expression stores the message first and then returns its right side, null.
  if (!m.scene.init()) return error = "renderer: " + m.scene.error(), nullptr;
  if (!m.ui.init()) return error = "renderer: " + m.ui.error(), nullptr;
  if (o.sound) {
    m.audio = AlAudio::open(o.audioDevice.empty() ? nullptr : o.audioDevice.c_str());
    if (!m.audio) m.say("sound: no audio device, playing silently");
  }
  // No log here, since no SdkSet is known yet; run() replaces this capture with one that has the
  // SDK's log.
  m.capture = std::make_unique<WindowScreenCapture>(o.dataDir, nullptr);
  m.last = Clock::now();
  m.nextDue = m.last;
  return fe;
}

uint64_t WindowFrontEnd::framesRun() const { return impl_->frames; }
const Viewport& WindowFrontEnd::viewport() const { return impl_->vp; }
SceneRenderer& WindowFrontEnd::scene() { return impl_->scene; }
UiRenderer& WindowFrontEnd::ui() { return impl_->ui; }
AlAudio* WindowFrontEnd::audio() { return impl_->audio.get(); }
const std::string& WindowFrontEnd::videoDriver() const { return impl_->window->driver(); }
const std::vector<std::string>& WindowFrontEnd::screenshotsSaved() const { return impl_->screenshots; }
const FrameStats& WindowFrontEnd::frameStats() const { return impl_->stats; }
const std::vector<std::string>& WindowFrontEnd::textOverflows() const { return impl_->overflowLines; }
void WindowFrontEnd::finish() { glFinish(); }

// False comes from three places: a front end already closed or a World not playing on entry (no
// frame is counted), a quit event, and a World that stops during its own frame. The last two are
// counted in framesRun() but draw nothing.
bool WindowFrontEnd::frame(World& w, SdkSet* sdk) {
  Impl& m = *impl_;
  if (m.closed || !w.isPlaying()) return false;
  const uint64_t frameNo = ++m.frames;
  const Clock::time_point frameStart = Clock::now();

  // Events.
  m.events.pump(m.window->handle());
  const PlatformInput& pin = m.events.state();
  if (pin.quit) {
    m.closed = true;
    w.quit();
    return false;
  }
  int dw = 1, dh = 1;
  m.window->drawableSize(dw, dh);
  m.vp = Viewport::fit(dw, dh);
  Input& in = w.input();
  in.setScreenSize(static_cast<float>(m.vp.width), static_cast<float>(m.vp.height));
  for (size_t k = 0; k < pin.keys.size(); ++k) in.setKey(static_cast<Key>(k), pin.keys[k]);
  // Opposite keys cancel out: Right alone gives 1, Left alone -1, both together 0.
  auto held = [&](Key k) { return pin.keys[static_cast<size_t>(k)] ? 1.0f : 0.0f; };
  in.setAxes(held(Key::Right) - held(Key::Left), held(Key::Up) - held(Key::Down));

  // Pointer: the hook may take it over, then the UI takes or passes it.
  FramePointer fp{pin.pointerDown, m.vp.gameFromDrawableTopLeft(pin.pointerX, pin.pointerY, dh)};
  if (m.opt.frameHook) m.opt.frameHook(frameNo, fp, in);
  // Lives on the stack for this frame only, so `ads` must not be kept after frame() returns.
  // Without an SdkSet it stays null, and the calls below take that as no advertisement.
  std::optional<SimAdViewer> viewer;
  if (sdk) viewer.emplace(sdk->simAds());
  AdViewer* ads = viewer ? &*viewer : nullptr;
  // The router gets the position in reference units, while the game gets it in its own viewport
  // pixels. The position is passed on even when the press is not.
  const bool gameHeld = m.pointer.route(w, ads, fp.down, m.vp.referenceFromGame(fp.position));
  in.setPointer(gameHeld, fp.position);

  for (PlatformInput::AppEvent e : pin.appEvents) {
    switch (e) {
      case PlatformInput::AppEvent::FocusGained: w.appFocus(true); break;
      case PlatformInput::AppEvent::FocusLost: w.appFocus(false); break;
      // m.paused filters repeats, so two Paused events in a row tell the World once, and a Resumed
      // without a pause before it tells it nothing.
      case PlatformInput::AppEvent::Paused:
        if (!m.paused) w.appPause(true);
        m.paused = true;
        break;
      case PlatformInput::AppEvent::Resumed:
        if (m.paused) w.appPause(false);
        m.paused = false;
        break;
    }
  }

  // The game's frame.
  const Clock::time_point now = Clock::now();
  float dt = m.opt.fixedFrameSeconds;
  // Real time since the same point of the previous frame, capped: 0.016 s stays as it is, a stall
  // of 2 s advances the game by 0.25 s.
  if (dt <= 0) dt = std::min(kMaxFrameSeconds, std::chrono::duration<float>(now - m.last).count());
  m.last = now;
  if (sdk) sdk->advance(dt);
  w.frame(dt);
  if (!w.isPlaying()) {
    // Quitting inside the frame: nothing more to draw.
    return false;
  }

  // Sound and drawing from one walk of the scene.
  m.walk.collect(w);
  // Steps by the World's own delta time, read after its frame, rather than by the raw dt, so
  // particles keep to the game's time where the two differ.
  m.particles.update(m.walk.particles, w.time().deltaTime());
  Camera* cam = Camera::main(w);
  if (m.audio) {
    // With no main camera the listener gets a default position and rotation, and the sounds are
    // still updated.
    const Vec3 lp = cam ? cam->transform().position() : Vec3{};
    const Quat lr = cam ? cam->transform().rotation() : Quat{};
    m.audio->update(m.walk.audioSources, lp, lr);
  }
  // glClear ignores the viewport but obeys the scissor box, so the scissor test has to be off for
  // the black to reach the whole drawable.
  if (m.vp.width != dw || m.vp.height != dh) {
    // The bars around the game screen.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, dw, dh);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  m.scene.draw(w, m.walk, m.vp, m.font, m.particles);
  AdOnScreen ad;
  // Asked after the World ran, so an ad that started or ended during this frame is drawn as it is
  // now.
  const bool adUp = ads && ads->showing(ad);
  m.ui.draw(m.walk, m.vp, m.font, &m.pointer, adUp ? &ad : nullptr);
  if (m.opt.reportTextOverflow) m.reportOverflows();

  // Captures of this frame.
  const bool wanted = std::find(m.opt.screenshotAt.begin(), m.opt.screenshotAt.end(), frameNo) != m.opt.screenshotAt.end();
  // Must stay before the swap, after which the back buffer's contents are undefined. One read
  // serves both the game's queued captures and the frame asked for in the options.
  if (wanted || m.capture->hasQueued()) {
    readViewport(m.vp, m.image);
    if (m.capture->hasQueued()) {
      // saved() keeps growing, so only the new entries are copied: with 3 before and 5 after,
      // those at 3 and 4.
      const size_t before = m.capture->saved().size();
      m.capture->saveQueued(m.image);
      for (size_t i = before; i < m.capture->saved().size(); ++i) m.screenshots.push_back(m.capture->saved()[i]);
    }
    if (wanted) {
      char name[40];
      // Pads to at least six digits: 120 gives "frame-000120.png". The largest 64-bit number has
      // 20 digits, which makes 31 bytes with the terminator and fits.
      std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(frameNo));
      const std::string path = (std::filesystem::path(m.opt.screenshotDir) / name).string();
      std::string err;
      if (writePng(path, m.image, err)) m.screenshots.push_back(path);
      else m.say(err);
    }
  }
  m.window->swap();
  if (m.opt.stats) {
    // The GPU's share of the frame counts too: a software GL draws on the
    // CPU, and SDL's offscreen swap does not even flush (without this wait
    // nothing would be drawn there but the frames read back).
    glFinish();
    m.stats.record(std::chrono::duration<double>(Clock::now() - frameStart).count());
    const SceneRenderer::Stats& st = m.scene.stats();
    m.meshesDrawn.record(st.instances);
    m.meshesCulled.record(st.culled);
    m.drawCalls.record(st.drawCalls);
    m.triangles.record(st.triangles);
    m.effectVertices.record(st.dynamicVertices);
  }

  // Pacing: the game's target frame rate, when it set one and runs on real
  // time. Not while timing frames: the fps then is what the machine reaches.
  const int target = w.time().targetFrameRate();
  if (m.opt.fixedFrameSeconds <= 0 && target > 0 && !m.opt.stats) {
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / target));
    // Deadlines advance by whole periods, so a late wake-up is made good in the next frame. The
    // second term limits the debt after a stall: with a 20 ms period and a deadline at 100, a
    // frame ending at 600 gets 580 instead of 120, so the loop does not rush through dozens of
    // frames to catch up.
    m.nextDue = std::max(m.nextDue + period, Clock::now() - period);
    std::this_thread::sleep_until(m.nextDue);
  }
  return true;
}

// The frame limit is compared with the front end's total, so earlier calls to frame() count
// towards it.
int WindowFrontEnd::run(World& w, SdkSet& sdk) {
  Impl& m = *impl_;
  // The game's captures come here while the window runs.
  IScreenCapture* before = w.services().capture;
  m.capture = std::make_unique<WindowScreenCapture>(m.opt.dataDir, &sdk.log());
  w.services().capture = m.capture.get();
  sdk.useScreenCapture(*m.capture);
  // Restarts the clock so that time spent between open() and run() is not charged to the first
  // frame.
  m.last = Clock::now();
  m.nextDue = m.last;
  while (m.opt.frames == 0 || m.frames < m.opt.frames)
    if (!frame(w, &sdk)) break;
  if (m.audio) m.audio->stopAll();
  // Both must let go of m.capture before the front end, which owns it, is destroyed; runWindow()
  // does that right after this returns.
  sdk.useScreenCapture(sdk.simScreenCapture());
  w.services().capture = before;
  if (m.opt.stats) {
    m.say(m.stats.summary());
    if (m.stats.count() > 0) {
      // The cast cuts off the fraction, so a median of 12.5 prints as 12.
      auto med = [](const FrameStats& f) { return std::to_string(static_cast<long long>(f.quantile(0.5))); };
      m.say("stats: per frame (median): " + med(m.meshesDrawn) + " meshes drawn, " + med(m.meshesCulled) +
            " culled, " + med(m.drawCalls) + " draw calls, " + med(m.triangles) + " triangles, " +
            med(m.effectVertices) + " effect vertices; " + std::to_string(m.scene.meshes().uploads()) +
            " mesh uploads in all");
    }
  }
  return 0;
}

// Validates before open(), which reports failures only as text, so that bad options can return 2
// and setup failures 4.
int runWindow(World& w, SdkSet& sdk, const WindowOptions& o) {
  std::ostream& out = o.messages ? *o.messages : std::cerr;
  const std::string bad = WindowFrontEnd::validate(o);
  if (!bad.empty()) {
    out << "play: " << bad << '\n';
    return 2;
  }
  std::string error;
  auto fe = WindowFrontEnd::open(o, error);
  if (!fe) {
    out << error << '\n';
    return 4;
  }
  return fe->run(w, sdk);
}

}  // namespace bv
