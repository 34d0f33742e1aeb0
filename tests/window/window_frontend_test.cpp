// The whole front end on SDL's offscreen driver: a demo world drawn,
// clicked, captured, covered by an advertisement and run without sound.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/audio/AudioSource.h"
#include "engine/audio/AlAudio.h"
#include "demo_scene.h"
#include "engine/render/AdOverlay.h"
#include "engine/sdk/SdkSet.h"
#include "window_test_util.h"

namespace bv {
namespace {

using namespace wintest;

// Member order matters: the SDK set takes the world's main queue and the demo is built in the
// world, so `w` comes first. Destruction runs in reverse, so the queue outlives the SDK set.
struct Rig {
  World w;
  SdkSetOptions so = [] {
    SdkSetOptions o;
    o.logTo = nullptr;
    // Kept lines let a test read back what was logged, such as the refused captures.
    o.keepLogLines = true;
    o.fixedClock = true;
    return o;
  }();
  SdkSet sdk{"", w.mainQueue(), so};
  DemoScene demo = buildDemoScene(w);
};

// Reference pixels count y upwards from the bottom of a 540 x 960 screen, while picture rows count
// from the top.
Vec2 centre(const UIRect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

// Rows run from y0 up to but not including y1, over the full width. `pred` is a plain function
// pointer, so only lambdas without captures fit.
int countWhere(const Png& p, int y0, int y1, bool (*pred)(const uint8_t*)) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < p.width; ++x) n += pred(p.at(x, y)) ? 1 : 0;
  return n;
}

TEST(WindowFrontEnd, DrawsTheDemoWorldIntoARealPicture) {
  Rig r;
  ScratchDir dir;
  WindowOptions o = testOptions(3);
  // Frames count from 1, so this is the last of the three, and the number is padded to six digits
  // in the file name.
  o.screenshotAt = {3};
  o.screenshotDir = dir.path();
  ASSERT_EQ(runWindow(r.w, r.sdk, o), 0);
  const Png p = loadPng(dir.file("frame-000003.png"));
  ASSERT_TRUE(p.ok());
  ASSERT_EQ(p.width, 540);
  ASSERT_EQ(p.height, 960);
  EXPECT_GE(distinctColours(p), 10);

  // The lit green ground fills much of the lower half; the sky is above it.
  const int green = countWhere(p, 480, 960, [](const uint8_t* c) { return c[1] > c[0] + 60 && c[1] > c[2] + 60; });
  // One fifth of the lower half, 51840 pixels, which leaves room for the boxes and the button in
  // front of the ground.
  EXPECT_GT(green, 540 * 480 / 5);
  EXPECT_TRUE(near(p.at(5, 5), r.demo.sky, 3));
  // The boxes' hues: red, blue and yellow.
  const int red = countWhere(p, 0, 960, [](const uint8_t* c) { return c[0] > 150 && c[1] < 70 && c[2] < 70; });
  const int blue = countWhere(p, 0, 960, [](const uint8_t* c) { return c[2] > 150 && c[0] < 80 && c[1] < 120; });
  const int yellow = countWhere(p, 0, 960, [](const uint8_t* c) { return c[0] > 170 && c[1] > 150 && c[2] < 60; });
  EXPECT_GT(red, 500);
  EXPECT_GT(blue, 500);
  EXPECT_GT(yellow, 500);
  // The 3D label's cyan glyphs.
  const int cyan = countWhere(p, 0, 960, [](const uint8_t* c) { return c[0] < 60 && c[1] > 200 && c[2] > 200; });
  EXPECT_GT(cyan, 40);

  // The button in its own colour (left of its label), the image filled to half.
  const UIRect b = r.demo.buttonRect;
  EXPECT_TRUE(near(p.atRef({b.x + 15, b.y + b.h / 2}), r.demo.button));
  const UIRect im = r.demo.imageRect;
  // The samples lie at a quarter and three quarters of the width, well clear of the fill edge at
  // one half. The wide tolerance of 40 makes the second check stricter: the empty half must differ
  // clearly from the fill colour.
  EXPECT_TRUE(near(p.atRef({im.x + im.w * 0.25f, im.y + im.h / 2}), r.demo.image));
  EXPECT_FALSE(near(p.atRef({im.x + im.w * 0.75f, im.y + im.h / 2}), r.demo.image, 40));
  // The title text: white glyphs at the top.
  const int white = countWhere(p, 20, 100, [](const uint8_t* c) { return c[0] > 240 && c[1] > 240 && c[2] > 240; });
  EXPECT_GT(white, 200);
}

// Holds the pointer at `at` over frames [from, to) and records what the game saw.
struct Press {
  uint64_t from, to;
  Vec2 at;
};

// `gameHeld` is captured by reference and must outlive the returned options. It gains one entry
// per frame, so the hook of frame f writes index f - 1. `scale` turns reference pixels into pixels
// of the game screen when the two differ.
WindowOptions pressing(std::vector<Press> presses, uint64_t frames, std::vector<bool>& gameHeld, float scale = 1) {
  WindowOptions o = testOptions(frames);
  // The pointer stays where it was let go, as a mouse does.
  o.frameHook = [presses, &gameHeld, scale, last = Vec2{}](uint64_t f, FramePointer& p, Input& in) mutable {
    gameHeld.push_back(in.pointerHeld());  // as the last frame left it
    // The pointer is up unless a press covers this frame; if presses overlap, the last one in the
    // list decides the position.
    p.down = false;
    p.position = last;
    for (const Press& pr : presses)
      if (f >= pr.from && f < pr.to) {
        p.down = true;
        p.position = last = {pr.at.x * scale, pr.at.y * scale};
      }
  };
  return o;
}

TEST(WindowFrontEnd, AClickOnTheButtonCallsItsHandlerAndAClickBesideItDoesNot) {
  Rig r;
  std::vector<bool> held;
  // The button spans x 150 to 390, so this point at x 110 misses it while staying over the
  // transparent panel, which must let the press through.
  const Vec2 beside{r.demo.buttonRect.x - 40, r.demo.buttonRect.y + 20};
  // The presses end on frames 5 and 11, and the run goes on to 12 so that both releases are
  // processed before the clicks are counted.
  ASSERT_EQ(runWindow(r.w, r.sdk, pressing({{2, 5, centre(r.demo.buttonRect)}, {8, 11, beside}}, 12, held)), 0);
  EXPECT_EQ(*r.demo.clicks, 1);
  ASSERT_EQ(held.size(), 12u);
  // The hook at frame f sees frame f-1's input: the UI's press never reached
  // the game, the press beside the button did.
  for (uint64_t f = 3; f <= 6; ++f) EXPECT_FALSE(held[f - 1]) << f;
  for (uint64_t f = 9; f <= 11; ++f) EXPECT_TRUE(held[f - 1]) << f;
}

TEST(WindowFrontEnd, AGreyedButtonIsDrawnDimAndLeavesThePressToTheGame) {
  Rig r;
  setButtonInteractable(r.demo.buttonObject, false);
  ScratchDir dir;
  std::vector<bool> held;
  WindowOptions o = pressing({{2, 5, centre(r.demo.buttonRect)}}, 6, held);
  // Frame 1 comes before the press, so a changed colour can only be due to the greyed state and
  // not to the button being held down.
  o.screenshotAt = {1};
  o.screenshotDir = dir.path();
  ASSERT_EQ(runWindow(r.w, r.sdk, o), 0);
  EXPECT_EQ(*r.demo.clicks, 0);
  // Index 3 is the hook of frame 4, which sees frame 3, the middle of the press.
  EXPECT_TRUE(held[3]);
  const Png p = loadPng(dir.file("frame-000001.png"));
  ASSERT_TRUE(p.ok());
  const UIRect b = r.demo.buttonRect;
  EXPECT_FALSE(near(p.atRef({b.x + 15, b.y + b.h / 2}), r.demo.button, 30));
}

TEST(WindowFrontEnd, SdlMouseEventsReachTheButtonEvenAQuickClickWithinOneFrame) {
  Rig r;
  const Vec2 c = centre(r.demo.buttonRect);
  WindowOptions o = testOptions(8);
  // These go through SDL's own queue, and the hook leaves its FramePointer alone, so the front
  // end's event handling is what moves the pointer here. Window and reference screen are the same
  // size, so only y needs converting.
  auto push = [](Uint32 type, Vec2 at) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = 0;
    e.button.x = static_cast<Sint32>(at.x);
    e.button.y = static_cast<Sint32>(960 - at.y);  // SDL counts from the top
    SDL_PushEvent(&e);
  };
  o.frameHook = [&](uint64_t f, FramePointer&, Input&) {
    if (f == 2) push(SDL_MOUSEBUTTONDOWN, c);
    if (f == 4) push(SDL_MOUSEBUTTONUP, c);
    // Reading just the button's state once per frame would find it up both times and lose this
    // click. The press and the release have to be seen on separate frames, which is why the run
    // continues to frame 8.
    if (f == 6) {  // down and up before the next frame samples them
      push(SDL_MOUSEBUTTONDOWN, c);
      push(SDL_MOUSEBUTTONUP, c);
    }
  };
  ASSERT_EQ(runWindow(r.w, r.sdk, o), 0);
  EXPECT_EQ(*r.demo.clicks, 2);
}

TEST(WindowFrontEnd, AWideWindowKeepsThePortraitScreenAndItsClicks) {
  Rig r;
  ScratchDir dir;
  std::vector<bool> held;
  // 600 * 540 / 960 is 337.5, rounded to 338. The button's centre at x 270 becomes 169, with no
  // side-bar offset added: hook positions count from the corner of the game screen, not of the
  // window.
  const float scale = 338.0f / 540.0f;  // 800 x 600 fits a 338 x 600 game screen
  WindowOptions o = pressing({{2, 4, centre(r.demo.buttonRect)}}, 5, held, scale);
  o.width = 800;
  o.height = 600;
  o.screenshotAt = {5};
  o.screenshotDir = dir.path();
  ASSERT_EQ(runWindow(r.w, r.sdk, o), 0);
  EXPECT_EQ(*r.demo.clicks, 1);
  // The game is told the size of the portrait area and not of the 800-wide window, and the
  // screenshot leaves out the side bars too.
  EXPECT_FLOAT_EQ(r.w.input().screenWidth(), 338);
  EXPECT_FLOAT_EQ(r.w.input().screenHeight(), 600);
  const Png p = loadPng(dir.file("frame-000005.png"));
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p.width, 338);
  EXPECT_EQ(p.height, 600);
  const UIRect b = r.demo.buttonRect;
  EXPECT_TRUE(near(p.atRef({b.x + 15, b.y + b.h / 2}), r.demo.button, 6));
}

TEST(WindowFrontEnd, TheAdCoversTheScreenUntilItsCloseButtonEndsItWithoutAReward) {
  Rig r;
  ScratchDir dir;
  SimAdMediation& ads = r.sdk.simAds();
  // Short start-up and loading times get the ad up well before the picture on frame 20. The
  // 5-second length keeps it from finishing by itself before the tap, so the close counts as
  // early.
  AdSimSettings s;
  s.initSeconds = 0.05;
  s.latencySeconds = 0.05;
  s.durationSeconds = 5;
  ads.setSettings(s);
  ads.setSdkKey("test-key");
  ads.initialize();
  int rewards = 0, hidden = 0;
  ads.addHandler(AdEventKind::RewardedReceivedReward, [&](const AdEvent&) { ++rewards; }, alwaysAlive());
  ads.addHandler(AdEventKind::RewardedHidden, [&](const AdEvent&) { ++hidden; }, alwaysAlive());

  // Load, show as soon as ready, take a picture at frame 20 while it is up,
  // tap the close button on frames 21-22 (released on 23).
  uint64_t shownAt = 0, closedAt = 0;
  bool upBeforeTap = false;
  const Vec2 close = centre(AdOverlay::closeButton());
  WindowOptions o = testOptions(40);
  o.screenshotDir = dir.path();
  o.screenshotAt = {20};
  o.frameHook = [&](uint64_t f, FramePointer& p, Input&) {
    p.down = false;
    p.position = close;  // the finger rests there until it taps
    if (f == 2) ads.loadRewarded("unit");
    // Asked on each frame until the ad is up; once `shownAt` is set, closing the ad cannot start a
    // second one.
    if (!shownAt && ads.isRewardedReady("unit")) ads.showRewarded("unit", "1", "");
    if (!shownAt && ads.showing()) shownAt = f;
    // Read before the tap goes down, to prove that the ad was still showing and that the tap is
    // what ended it.
    if (f == 21) upBeforeTap = ads.showing().has_value();
    if (f == 21 || f == 22) p.down = true;
    if (shownAt && !closedAt && !ads.showing()) closedAt = f;
  };
  ASSERT_EQ(runWindow(r.w, r.sdk, o), 0);
  ASSERT_GT(shownAt, 0u);
  ASSERT_LT(shownAt, 20u);
  EXPECT_TRUE(upBeforeTap);
  EXPECT_EQ(closedAt, 24u) << "closed by the release on frame 23, seen by the hook of frame 24";
  EXPECT_EQ(rewards, 0) << "an early close earns nothing";
  EXPECT_EQ(hidden, 1);
  // The tap that closed the ad must not reach the scene below.
  EXPECT_EQ(*r.demo.clicks, 0);

  const Png p = loadPng(dir.file("frame-000020.png"));
  ASSERT_TRUE(p.ok());
  // Dark over most of the screen, the light close button top right.
  const int dark = countWhere(p, 0, 960, [](const uint8_t* c) { return c[0] < 40 && c[1] < 40 && c[2] < 50; });
  EXPECT_GT(dark, 540 * 960 / 2);
  const UIRect cb = AdOverlay::closeButton();
  EXPECT_TRUE(near(p.atRef({cb.x + 12, cb.y + cb.h / 2}), {0.92f, 0.92f, 0.92f, 1}, 10));
  // The scene's button is hidden under it.
  const UIRect b = r.demo.buttonRect;
  EXPECT_FALSE(near(p.atRef({b.x + 15, b.y + b.h / 2}), r.demo.button, 30));
}

TEST(WindowFrontEnd, TheGamesCapturesLandInTheDataDirectoryOnly) {
  Rig r;
  ScratchDir data;
  WindowOptions o = testOptions(4);
  o.dataDir = data.path();
  o.frameHook = [&](uint64_t f, FramePointer&, Input&) {
    // The capture service is looked up inside the run because the world has it only while the
    // window is open.
    if (f != 2) return;
    ASSERT_NE(r.w.services().capture, nullptr);
    // A plain file name is accepted even with an extra dot. The next three, a parent path, a
    // subdirectory and an empty name, must each be refused with one log line, which gives the
    // count of 3 below.
    r.w.services().capture->capture("12.5.png");
    r.w.services().capture->capture("../escape.png");
    r.w.services().capture->capture("sub/x.png");
    r.w.services().capture->capture("");
  };
  ASSERT_EQ(runWindow(r.w, r.sdk, o), 0);
  const Png p = loadPng(data.file("12.5.png"));
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p.width, 540);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(data.path()).parent_path() / "escape.png"));
  EXPECT_FALSE(std::filesystem::exists(data.file("sub")));
  const auto& lines = r.sdk.simLog().lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("refused") != std::string::npos; }),
            3);
  // The window's capture is handed back when it closes.
  EXPECT_EQ(&r.sdk.screenCapture(), &r.sdk.simScreenCapture());
  // The world must not keep a pointer to the capture object of a window that has closed.
  EXPECT_EQ(r.w.services().capture, nullptr);
}

TEST(WindowFrontEnd, WithNoSoundDeviceItSaysSoOnceAndPlaysOn) {
  Rig r;
  std::ostringstream msg;
  WindowOptions o = testOptions(5);
  o.sound = true;
  o.audioDevice = "no such sound device";
  o.messages = &msg;
  uint64_t last = 0;
  o.frameHook = [&](uint64_t f, FramePointer&, Input&) { last = f; };
  // A missing device is not an error: the run still returns 0 and reaches its last frame.
  ASSERT_EQ(runWindow(r.w, r.sdk, o), 0);
  EXPECT_EQ(msg.str(), "sound: no audio device, playing silently\n");
  EXPECT_EQ(last, 5u);
}

// Exit code 2 stands for options rejected up front, 4 for a window that could not be set up. In
// the table, `what` is both the case's label and the text its message must contain.
TEST(WindowFrontEnd, BadOptionsGiveOneMessageAndExitCode2) {
  Rig r;
  struct Case {
    const char* what;
    void (*bend)(WindowOptions&);
  } cases[] = {
      {"size", [](WindowOptions& o) { o.width = 0; }},
      {"size", [](WindowOptions& o) { o.height = 20000; }},
      {"fixed frame", [](WindowOptions& o) { o.fixedFrameSeconds = -1; }},
      {"count from 1", [](WindowOptions& o) { o.screenshotAt = {0}; }},
      {"need a directory", [](WindowOptions& o) { o.screenshotAt = {3}; }},
  };
  for (const Case& c : cases) {
    std::ostringstream msg;
    WindowOptions o = testOptions(1);
    o.messages = &msg;
    // Each case starts from valid options and spoils one thing, so the message can be tied to that
    // option. Asking for a screenshot without naming a directory is the last of them.
    c.bend(o);
    EXPECT_EQ(runWindow(r.w, r.sdk, o), 2) << c.what;
    const std::string text = msg.str();
    EXPECT_NE(text.find(c.what), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  }
  // A font that is not there: the window cannot be set up.
  std::ostringstream msg;
  WindowOptions o = testOptions(1);
  o.messages = &msg;
  o.fontPath = "/no/such/font.ttf";
  EXPECT_EQ(runWindow(r.w, r.sdk, o), 4);
  EXPECT_NE(msg.str().find("/no/such/font.ttf"), std::string::npos);
}


// Records the application hooks the window delivers.
struct AppHooks : Comp<AppHooks> {
  // Calls are kept in the order they arrive, since the test checks the sequence as well as the
  // set.
  std::vector<std::string> seen;
  void onAppFocus(bool f) override { seen.push_back(f ? "focus" : "blur"); }
  void onAppPause(bool p) override { seen.push_back(p ? "pause" : "resume"); }
};

TEST(WindowFrontEnd, KeysTapsArrowsAndWindowEventsReachTheGame) {
  Rig r;
  auto* hooks = r.w.createObject("hooks")->addComponent<AppHooks>();
  auto key = [](Uint32 type, SDL_Keycode k) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = k;
    SDL_PushEvent(&e);
  };
  auto win = [](Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    SDL_PushEvent(&e);
  };
  std::vector<bool> returnPressed;
  std::vector<float> axis;
  WindowOptions o = testOptions(8);
  o.frameHook = [&](uint64_t f, FramePointer&, Input& in) {
    // Read at the start of the hook, so index f - 1 holds what frame f found. The tap posted on
    // frame 2 appears at index 2, and only there.
    returnPressed.push_back(in.keyPressed(Key::Return));
    axis.push_back(in.axisHorizontal());
    if (f == 2) {  // a tap shorter than a frame
      // Both events are waiting when the queue is next read, so the key is already up again by
      // then; the press must still be reported for one frame.
      key(SDL_KEYDOWN, SDLK_RETURN);
      key(SDL_KEYUP, SDLK_RETURN);
    }
    // Held from frame 4 to frame 6, which the axis shows as -1 at indexes 4 and 5.
    if (f == 4) key(SDL_KEYDOWN, SDLK_LEFT);
    if (f == 6) {
      key(SDL_KEYUP, SDLK_LEFT);
      win(SDL_WINDOWEVENT_FOCUS_LOST);
      win(SDL_WINDOWEVENT_MINIMIZED);
      win(SDL_WINDOWEVENT_RESTORED);
      win(SDL_WINDOWEVENT_RESTORED);  // a second restore is not a second resume
      win(SDL_WINDOWEVENT_FOCUS_GAINED);
    }
  };
  ASSERT_EQ(runWindow(r.w, r.sdk, o), 0);
  const std::vector<bool> wantPressed{false, false, true, false, false, false, false, false};
  EXPECT_EQ(returnPressed, wantPressed);
  const std::vector<float> wantAxis{0, 0, 0, 0, -1, -1, 0, 0};
  EXPECT_EQ(axis, wantAxis);
  // Five window events give four calls, because the repeated restore finds the game already
  // resumed.
  const std::vector<std::string> wantHooks{"blur", "pause", "resume", "focus"};
  EXPECT_EQ(hooks->seen, wantHooks);
}

TEST(WindowFrontEnd, TheFirstFingerIsThePointerAndASecondIsIgnored) {
  Rig r;
  const Vec2 c = centre(r.demo.buttonRect);
  auto finger = [](Uint32 type, SDL_FingerID id, Vec2 refPos) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    // SDL gives finger positions as fractions of the window with y from the top, so the reference
    // point is divided by the screen size and y is flipped.
    e.tfinger.x = refPos.x / 540.0f;
    e.tfinger.y = 1.0f - refPos.y / 960.0f;
    SDL_PushEvent(&e);
  };
  std::vector<bool> held;
  WindowOptions o = testOptions(12);
  o.frameHook = [&](uint64_t f, FramePointer&, Input& in) {
    // The hook of frame f writes index f - 1. A finger event takes longer to show than a key: the
    // lift posted on frame 5 still reads as held at index 5 and is gone at index 6.
    held.push_back(in.pointerHeld());
    if (f == 2) finger(SDL_FINGERDOWN, 7, {100, 500});  // drives
    if (f == 3) finger(SDL_FINGERDOWN, 8, c);           // a second finger on the button: ignored
    // The second finger's lift must not release the pointer either, since the first finger is
    // still down.
    if (f == 4) finger(SDL_FINGERUP, 8, c);
    if (f == 5) finger(SDL_FINGERUP, 7, {100, 500});
    if (f == 7) finger(SDL_FINGERDOWN, 9, c);           // now the first finger: a tap
    if (f == 8) finger(SDL_FINGERUP, 9, c);
  };
  ASSERT_EQ(runWindow(r.w, r.sdk, o), 0);
  // The one click belongs to finger 9; finger 8 went down and up on the same button without
  // counting.
  EXPECT_EQ(*r.demo.clicks, 1);
  EXPECT_TRUE(held[4]);   // frame 4 saw frame 3's input: the driving finger
  EXPECT_TRUE(held[5]);
  EXPECT_FALSE(held[6]);  // lifted on frame 6
  EXPECT_FALSE(held[8]);  // the tap was the UI's
}

TEST(WindowFrontEnd, SourcesInTheSceneSoundThroughTheDevice) {
  // The driver is chosen by the environment, so the test stops here rather than open a real sound
  // device.
  ASSERT_NE(std::getenv("ALSOFT_DRIVERS"), nullptr) << "the sound tests set the null driver";
  Rig r;
  GameObject* speaker = r.w.createObject("speaker");
  auto* src = speaker->addComponent<AudioSource>();
  src->setClip(AudioClip::make("engine", 1.0f, {SynthKind::Engine, 70, 70, 0, 0, 1}));
  // Looping keeps the voice active however short the clip is.
  src->setLoop(true);
  std::ostringstream msg;
  WindowOptions o = testOptions(6);
  o.sound = true;
  o.messages = &msg;
  std::string error;
  // The front end is opened directly instead of through runWindow, so that its audio can be
  // examined between frames. Being declared after the rig, it closes while the world and SDK set
  // still exist.
  auto fe = WindowFrontEnd::open(o, error);
  ASSERT_NE(fe, nullptr) << error;
  // A window may open without audio, so this is checked separately, and the collected message says
  // why if it fails.
  ASSERT_NE(fe->audio(), nullptr) << msg.str();
  for (int i = 0; i < 3; ++i) fe->frame(r.w, &r.sdk);
  EXPECT_EQ(fe->audio()->activeVoices(), 1);  // playOnAwake
  // Switching the object off, with no stop call on the source, must free its voice by the next
  // frame.
  speaker->setActive(false);
  fe->frame(r.w, &r.sdk);
  EXPECT_EQ(fe->audio()->activeVoices(), 0);
  EXPECT_EQ(msg.str(), "");
}

}  // namespace
}  // namespace bv
