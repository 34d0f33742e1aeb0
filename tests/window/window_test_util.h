// Shared bits of the window tests: a scratch directory, PNG loading, colour
// checks and the options every test window starts from.
#pragma once

#include <stdlib.h>

#include <cmath>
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
