// Shared bits of the window tests: a scratch directory, PNG loading, colour
// checks and the options every test window starts from.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/ScratchDir.h"
#include "core/Math.h"
#include "core/ui/Widget.h"
#include "engine/platform/window/WindowFrontEnd.h"

namespace bv::wintest {

struct ScratchDir : test::ScratchDir {
  ScratchDir() : test::ScratchDir("window-test") {}
};

// An executable built beside the test binaries (build/NAME next to build/tests/).
inline std::filesystem::path builtExecutable(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self.parent_path().parent_path() / name;
}
inline std::filesystem::path brisvane() { return builtExecutable("brisvane"); }

struct RunOutcome {
  int exitCode = -1;
  std::string output;  // standard output and error together
};

// Runs EXE ARGS on SDL's offscreen driver. No leak report from the child in
// a sanitizer build: the GL driver keeps memory to the end on purpose
// (lsan_suppressions.cpp), and the game's own leaks are checked in-process
// by the app tests.
inline RunOutcome runBuilt(const std::filesystem::path& exe, const std::string& args) {
  const std::string cmd = "SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0 '" + exe.string() + "' " + args + " 2>&1";
  RunOutcome r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
  const int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A PNG as a player sees it: top row first.
struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  bool ok() const { return width > 0; }
  const uint8_t* at(int x, int yFromTop) const { return &rgba[(static_cast<size_t>(yFromTop) * width + x) * 4]; }
  // The pixel under a reference-pixel point (origin bottom-left).
  const uint8_t* atRef(Vec2 p) const {
    const float s = static_cast<float>(width) / Widget::kReferenceWidth;
    int x = static_cast<int>(p.x * s), y = height - 1 - static_cast<int>(p.y * s);
    x = x < 0 ? 0 : (x >= width ? width - 1 : x);
    y = y < 0 ? 0 : (y >= height ? height - 1 : y);
    return at(x, y);
  }
};
Png loadPng(const std::string& path);

// Within `tol` of the colour on each of r, g, b (0..255).
bool near(const uint8_t* px, Color c, int tol = 4);
// Colours that differ after keeping 3 bits a channel.
int distinctColours(const Png& img);

// A test window: offscreen, fixed 1/60 s frames, no sound unless asked.
inline WindowOptions testOptions(uint64_t frames) {
  WindowOptions o;
  o.offscreen = true;
  o.frames = frames;
  o.fixedFrameSeconds = 1.0f / 60.0f;
  o.sound = false;
  o.vsync = false;
  return o;
}

}  // namespace bv::wintest
