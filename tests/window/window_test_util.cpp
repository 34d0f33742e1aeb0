/*
 * Decodes PNGs through stb_image and compares their pixels for the window tests.
 */
#include "window_test_util.h"

#include <stb_image.h>

#include <cstdlib>
#include <set>

namespace bv::wintest {

Png loadPng(const std::string& path) {
  Png p;
  int n = 0;
  // Asking for 4 channels gives RGBA whatever the file holds, so the copy below ignores n.
  unsigned char* data = stbi_load(path.c_str(), &p.width, &p.height, &n, 4);
  if (!data) {
    p.width = p.height = 0;
    return p;
  }
  p.rgba.assign(data, data + static_cast<size_t>(p.width) * p.height * 4);
  stbi_image_free(data);
  return p;
}

bool near(const uint8_t* px, Color c, int tol) {
  auto ch = [](float v) { return static_cast<int>(std::lround(clamp01(v) * 255)); };
  return std::abs(px[0] - ch(c.r)) <= tol && std::abs(px[1] - ch(c.g)) <= tol && std::abs(px[2] - ch(c.b)) <= tol;
}

int distinctColours(const Png& img) {
  // Each key packs the top 3 bits of r, g and b: (255, 0, 32) gives 448 + 0 + 1 = 449.
  std::set<int> seen;
  for (size_t i = 0; i + 3 < img.rgba.size(); i += 4)
    seen.insert((img.rgba[i] >> 5) << 6 | (img.rgba[i + 1] >> 5) << 3 | (img.rgba[i + 2] >> 5));
  return static_cast<int>(seen.size());
}

}  // namespace bv::wintest
