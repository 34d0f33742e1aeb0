// brisvane runs headless without the window libraries and hands windowed
// play to brisvane-window with the same arguments; without brisvane-window
// beside it, it says so and touches nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "window_test_util.h"

namespace bv {
namespace {

using namespace wintest;
namespace fs = std::filesystem;

TEST(WindowLaunch, HeadlessExecutableLoadsNoWindowLibraryAndHandsTheWindowOver) {
  ASSERT_TRUE(fs::exists(brisvane())) << "build the brisvane target: " << brisvane();
  ASSERT_TRUE(fs::exists(builtExecutable("brisvane-window"))) << "build the brisvane-window target";
  const RunOutcome libs = runBuilt("/usr/bin/ldd", "'" + brisvane().string() + "'");
  ASSERT_EQ(libs.exitCode, 0) << libs.output;
  for (const char* lib : {"libSDL2", "libopenal", "libepoxy", "libGL"})
    EXPECT_EQ(libs.output.find(lib), std::string::npos) << lib << " is loaded by brisvane:\n" << libs.output;

  // Only the window executable reads --window: its message proves the arguments went over.
  ScratchDir dir;
  const RunOutcome r = runBuilt(brisvane(), "play --no-sound --window 5 --data '" + dir.file("data") + "'");
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_NE(r.output.find("brisvane: --window must be WxH, e.g. 540x960, got '5'"), std::string::npos) << r.output;
}

TEST(WindowLaunch, WithoutTheWindowExecutableWindowedPlaySaysSoAndTouchesNothing) {
  ScratchDir dir;
  const fs::path lone = dir.file("bin/brisvane");
  fs::create_directories(lone.parent_path());
  fs::copy_file(brisvane(), lone);
  const std::string data = dir.file("data");
  const RunOutcome r = runBuilt(lone, "play --data '" + data + "'");
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_EQ(r.output, "brisvane: this build has no window (" + lone.parent_path().string() +
                          "/brisvane-window is missing); use --headless --autopilot, or build with BRISVANE_WINDOW=ON\n");
  EXPECT_FALSE(fs::exists(data));
  // Headless play from the same lone executable still works.
  const RunOutcome h = runBuilt(lone, "play --headless --autopilot --max-seconds 2 --json --data '" + data + "'");
  EXPECT_EQ(h.exitCode, 0) << h.output;
  EXPECT_NE(h.output.find("\"result\":"), std::string::npos) << h.output;
}

}  // namespace
}  // namespace bv
