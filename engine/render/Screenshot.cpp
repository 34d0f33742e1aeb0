/*
 * Copies a viewport's pixels from the back buffer into an RGBA image and writes such an image as a
 * PNG. readViewport() needs a current GL context and must run before the buffers are swapped;
 * writePng() makes no GL calls.
 */
#include "engine/render/Screenshot.h"

#include <epoxy/gl.h>
#include <stb_image_write.h>

#include <cerrno>
#include <cstring>

#include "engine/render/Viewport.h"

namespace bv {

void readViewport(const Viewport& vp, Image& out) {
  out.width = vp.width;
  out.height = vp.height;
  out.rgba.resize(static_cast<size_t>(vp.width) * vp.height * 4);
  // Rows must follow each other without padding, as writePng() passes a stride of width * 4.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(vp.x, vp.y, vp.width, vp.height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
  // Captures are opaque pictures, whatever alpha the blending left.
  for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
}

bool writePng(const std::string& path, const Image& img, std::string& error) {
  if (img.width <= 0 || img.height <= 0) {
    error = "screenshot: nothing drawn yet";
    return false;
  }
  // GL rows are bottom first; the file wants the top first.
  stbi_flip_vertically_on_write(1);
  // Cleared so that an earlier call's errno is not reported as this failure's reason.
  errno = 0;
  const int ok = stbi_write_png(path.c_str(), img.width, img.height, 4, img.rgba.data(), img.width * 4);
  stbi_flip_vertically_on_write(0);
  if (!ok) {
    error = "screenshot: cannot write " + path + (errno ? std::string(": ") + std::strerror(errno) : std::string());
    return false;
  }
  return true;
}

}  // namespace bv
