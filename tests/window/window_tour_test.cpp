// The whole game in a window, every panel clicked to as a player would:
// `brisvane play --tour` run on SDL's offscreen driver at a portrait and a
// landscape size, and its pictures checked. The executable is the one built
// beside this test binary (build/brisvane next to build/tests/), which hands
// the window over to build/brisvane-window.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/render/AdOverlay.h"
#include "window_test_util.h"

namespace bv {
namespace {

using namespace wintest;
namespace fs = std::filesystem;

RunOutcome runTour(const std::string& size, const ScratchDir& dir) {
  return runBuilt(brisvane(), "play --no-sound --window " + size + " --data '" + dir.file("data") + "' --tour '" +
                     dir.file("tour") + "'");
}

double meanLuma(const Png& p) {
  double sum = 0;
  for (size_t i = 0; i + 3 < p.rgba.size(); i += 4) sum += 0.3 * p.rgba[i] + 0.59 * p.rgba[i + 1] + 0.11 * p.rgba[i + 2];
  return sum / (static_cast<double>(p.width) * p.height);
}

int countRef(const Png& p, UIRect r, bool (*pred)(const uint8_t*)) {
  int n = 0;
  for (float y = r.y; y < r.y + r.h; y += 2)
    for (float x = r.x; x < r.x + r.w; x += 2) n += pred(p.atRef({x, y})) ? 1 : 0;
  return n;
}

bool yellow(const uint8_t* c) { return c[0] > 200 && c[1] > 160 && c[2] < 100; }
bool dark(const uint8_t* c) { return c[0] < 45 && c[1] < 45 && c[2] < 55; }
bool light(const uint8_t* c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; }

// Pictures every tour takes; the near pass, skid, speed-up and interstitial
// ones depend on the road and may be skipped.
const char* const kRequired[] = {"01-main",         "02-upgrades",   "03-coin",     "04-garage",   "05-garage-next",
                                 "06-win-a-car",    "07-ad-rewarded", "08-won-car", "09-hud",      "13-pause",
                                 "14-count-3",      "15-count-2",    "16-count-1",  "18-result-level", "19-endless",
                                 "20-save-me",      "21-result-crash"};

TEST(WindowTour, EveryPanelShowsAsAPlayerSeesItAndEveryTextFits) {
  ASSERT_TRUE(fs::exists(brisvane())) << "build the brisvane target: " << brisvane();
  struct Case {
    const char* size;
    int width, height;  // the portrait game screen inside that window
  } cases[] = {{"540x960", 540, 960}, {"960x540", 304, 540}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    ScratchDir dir;
    const RunOutcome r = runTour(c.size, dir);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("tour: done"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("tour: failed"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("ui: text"), std::string::npos) << "a text that does not fit its box:\n" << r.output;
    EXPECT_NE(r.output.find("sound: off (--no-sound)\n"), std::string::npos) << r.output;

    std::map<std::string, Png> shot;
    for (const char* name : kRequired) {
      SCOPED_TRACE(name);
      Png p = loadPng(dir.file("tour/" + std::string(name) + ".png"));
      ASSERT_TRUE(p.ok()) << r.output;
      EXPECT_EQ(p.width, c.width);
      EXPECT_EQ(p.height, c.height);
      EXPECT_GE(distinctColours(p), 20) << "a real picture, not one flat fill";
      shot[name] = std::move(p);
    }
    // Each step shows something new.
    for (size_t i = 1; i < std::size(kRequired); ++i)
      EXPECT_NE(shot[kRequired[i - 1]].rgba, shot[kRequired[i]].rgba) << kRequired[i - 1] << " / " << kRequired[i];

    // The pause panel dims the run behind it.
    EXPECT_LT(meanLuma(shot["13-pause"]), 0.75 * meanLuma(shot["09-hud"]));
    // The resume count-down: a big yellow number in the middle.
    const UIRect middle{170, 330, 200, 260};
    for (const char* n : {"14-count-3", "15-count-2", "16-count-1"})
      EXPECT_GT(countRef(shot[n], middle, yellow), 150) << n;
    // The advertisement covers the screen, with its close button top right.
    const Png& ad = shot["07-ad-rewarded"];
    const UIRect cb = AdOverlay::closeButton();
    EXPECT_GT(countRef(ad, {cb.x + 8, cb.y + 20, 10, 30}, light), 10);
    EXPECT_GT(countRef(ad, {0, 0, 540, 280}, dark), 540 * 280 / 4 / 2);
    // The save-me countdown ring fills in yellow.
    EXPECT_GT(countRef(shot["20-save-me"], {170, 510, 200, 200}, yellow), 200);
  }
}

TEST(WindowTour, PicturesOfARunComeOutTheSameEveryTimeAndStatsSayHowFastItDrew) {
  ASSERT_TRUE(fs::exists(brisvane())) << "build the brisvane target: " << brisvane();
  std::vector<std::string> pictures;
  for (int i = 0; i < 2; ++i) {
    ScratchDir dir;
    const RunOutcome r = runBuilt(brisvane(), "play --no-sound --autopilot --frames 240 --stats --screenshot-at 120,240 --data '" +
                                  dir.file("data") + "' --screenshot-dir '" + dir.file("shots") + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("stats: 240 frames, frame time median "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" fps\nstats: per frame (median): "), std::string::npos) << r.output;
    for (const char* f : {"frame-000120.png", "frame-000240.png"}) {
      std::FILE* in = std::fopen(dir.file("shots/" + std::string(f)).c_str(), "rb");
      ASSERT_NE(in, nullptr) << f << "\n" << r.output;
      std::string bytes;
      std::array<char, 4096> buf;
      size_t n;
      while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0) bytes.append(buf.data(), n);
      std::fclose(in);
      pictures.push_back(bytes);
    }
  }
  ASSERT_EQ(pictures.size(), 4u);
  EXPECT_NE(pictures[0], pictures[1]) << "the run moved on";
  EXPECT_EQ(pictures[0], pictures[2]) << "frame 120, two runs";
  EXPECT_EQ(pictures[1], pictures[3]) << "frame 240, two runs";
}

}  // namespace
}  // namespace bv
