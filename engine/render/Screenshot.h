// Frame capture: the drawn viewport read back from OpenGL and written as a
// PNG with stb_image_write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bv {

struct Viewport;

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // OpenGL order: bottom row first

  // The pixel at x, y counted from the bottom-left, RGBA.
  const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Reads the viewport of the frame just drawn (before the buffer swap).
void readViewport(const Viewport& vp, Image& out);
// Writes `img` top row first (the file is upright); false with `error` set.
bool writePng(const std::string& path, const Image& img, std::string& error);

}  // namespace bv
