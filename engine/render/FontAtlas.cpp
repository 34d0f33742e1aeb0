/*
 * Rasterises glyphs with SDL_ttf on first use and packs them into one single-channel texture.
 * glyph() answers from its caches or calls add(), which draws, places and uploads the glyph; when
 * the texture is full, reset() empties it and the caches together. Each change marks the mip
 * levels stale, and bind() rebuilds them, so the glyphs of a draw should be requested before
 * bind().
 */
#include "engine/render/FontAtlas.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

namespace bv {

namespace {

constexpr int kPad = 3;  // pixels between glyphs, so mipmaps do not bleed
constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

// Needs the GL context still current, so the atlas has to go before the window.
FontAtlas::~FontAtlas() {
  if (tex_) glDeleteTextures(1, &tex_);
  if (font_) TTF_CloseFont(font_);
}

bool FontAtlas::open(const std::string& path, std::string& error) {
  if (!TTF_WasInit() && TTF_Init() != 0) {
    error = std::string("text: SDL_ttf did not start: ") + TTF_GetError();
    return false;
  }
  font_ = TTF_OpenFont(path.c_str(), kPixelSize);
  if (!font_) {
    error = "text: cannot open the font " + path + ": " + TTF_GetError();
    return false;
  }
  TTF_SetFontHinting(font_, TTF_HINTING_LIGHT);
  lineSkip_ = static_cast<float>(TTF_FontLineSkip(font_));
  height_ = static_cast<float>(TTF_FontHeight(font_));
  glGenTextures(1, &tex_);
  reset();
  return true;
}

// The caches and the pixels must be emptied together, as a cached glyph's texture coordinates
// would otherwise point at other glyphs. Glyphs fetched earlier are stale afterwards.
void FontAtlas::reset() {
  glyphs_.clear();
  std::fill(std::begin(asciiReady_), std::end(asciiReady_), false);
  penX_ = kPad;
  penY_ = kPad;
  rowH_ = 0;
  glBindTexture(GL_TEXTURE_2D, tex_);
  image_.assign(static_cast<size_t>(kAtlasSize) * kAtlasSize, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSize, kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE, image_.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  setPointFiltering(pointFilter_);
  mipsDirty_ = true;
}

void FontAtlas::setPointFiltering(bool on) {
  // filterSet_ lets the first call with a texture through even when the value is unchanged. Before
  // that the choice is only stored, and reset() applies it.
  if (on == pointFilter_ && filterSet_) return;
  pointFilter_ = on;
  if (!tex_) return;
  filterSet_ = true;
  glBindTexture(GL_TEXTURE_2D, tex_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, on ? GL_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, on ? GL_NEAREST : GL_LINEAR);
}

void FontAtlas::bind() {
  glBindTexture(GL_TEXTURE_2D, tex_);
  // However many glyphs were added since the last bind, the levels are rebuilt once.
  if (mipsDirty_) {
    uploadMips();
    mipsDirty_ = false;
  }
}

// Each level averages 2 x 2 pixels of the one above, from the copy kept
// here. Not glGenerateMipmap: on a software GL (llvmpipe), the first draw
// of each frame that samples a texture whose levels it generated waits
// until all drawing queued before it is done, so the CPU stood idle in the
// middle of every frame.
void FontAtlas::uploadMips() {
  const uint8_t* above = image_.data();
  int n = kAtlasSize;
  // The smallest levels have rows of 2 and 1 bytes, while GL's default expects rows padded to 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int level = 1; n > 1; ++level) {
    const int m = n / 2;
    // The two buffers take turns because `above` points into the previous level's: level 2 is
    // written to mipB_ while reading mipA_.
    std::vector<uint8_t>& out = level % 2 ? mipA_ : mipB_;
    out.resize(static_cast<size_t>(m) * m);
    for (int y = 0; y < m; ++y) {
      const uint8_t* r0 = above + static_cast<size_t>(2 * y) * n;
      const uint8_t* r1 = r0 + n;
      // The + 2 rounds to nearest: 255, 0, 0, 0 gives 257 / 4 = 64, where plain division would
      // give 63.
      for (int x = 0; x < m; ++x)
        out[static_cast<size_t>(y) * m + x] =
            static_cast<uint8_t>((r0[2 * x] + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1] + 2) / 4);
    }
    glTexImage2D(GL_TEXTURE_2D, level, GL_R8, m, m, 0, GL_RED, GL_UNSIGNED_BYTE, out.data());
    above = out.data();
    n = m;
  }
}

// The reference is good only until the next call that may add a glyph, since that can reset the
// atlas.
const FontAtlas::Glyph& FontAtlas::glyph(char32_t c) {
  if (c < 128 && asciiReady_[c]) return ascii_[c];
  if (c >= 128) {
    auto it = glyphs_.find(c);
    if (it != glyphs_.end()) return it->second;
  }
  return add(c);
}

const FontAtlas::Glyph& FontAtlas::add(char32_t c) {
  char32_t drawn = c;
  // Falls back to U+FFFD and then to '?', but the result is stored under `c`, so a missing
  // character is not looked up in the font each time.
  if (!font_ || !TTF_GlyphIsProvided32(font_, drawn)) drawn = kReplacement;
  if (font_ && !TTF_GlyphIsProvided32(font_, drawn)) drawn = '?';

  Glyph g;
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  if (font_ && TTF_GlyphMetrics32(font_, drawn, &minx, &maxx, &miny, &maxy, &advance) == 0)
    g.advance = static_cast<float>(advance);
  SDL_Surface* s = nullptr;
  if (font_ && drawn != ' ') s = TTF_RenderGlyph32_Blended(font_, drawn, SDL_Color{255, 255, 255, 255});
  SDL_Surface* rgba = s ? SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
  if (s) SDL_FreeSurface(s);
  if (rgba && rgba->w > 0 && rgba->h > 0) {
    const int w = rgba->w, h = rgba->h;
    // Glyphs fill rows from left to right; a new row starts below the tallest glyph of the current
    // one.
    if (penX_ + w + kPad > kAtlasSize) {
      penX_ = kPad;
      penY_ += rowH_ + kPad;
      rowH_ = 0;
    }
    if (penY_ + h + kPad > kAtlasSize) {
      // Full: start again; glyphs still in use come back on demand. A glyph
      // that does not fit even an empty atlas is drawn as a blank.
      SDL_FreeSurface(rgba);
      const bool wasEmpty = penX_ == kPad && penY_ == kPad;
      reset();
      if (wasEmpty || w + 2 * kPad > kAtlasSize) {
        glyphs_[c] = g;
        return glyphs_[c];
      }
      // Repeats at most once: after the reset the pen is at the start, so the glyph either fits or
      // takes the blank branch above.
      return add(c);
    }
    SDL_LockSurface(rgba);
    for (int y = 0; y < h; ++y) {
      const auto* row = static_cast<const uint32_t*>(rgba->pixels) + static_cast<ptrdiff_t>(y) * (rgba->pitch / 4);
      uint8_t* to = image_.data() + static_cast<size_t>(penY_ + y) * kAtlasSize + penX_;
      // The text is drawn in white, so only the alpha, the top byte of ARGB8888, carries the
      // shape: 0x80FFFFFF gives 0x80.
      for (int x = 0; x < w; ++x) to[x] = static_cast<uint8_t>(row[x] >> 24);
    }
    SDL_UnlockSurface(rgba);
    glBindTexture(GL_TEXTURE_2D, tex_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Makes GL step a full atlas row between the glyph's lines in image_. It is set back to 0
    // because other uploads, such as the mip levels, have tightly packed rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, kAtlasSize);
    glTexSubImage2D(GL_TEXTURE_2D, 0, penX_, penY_, w, h, GL_RED, GL_UNSIGNED_BYTE,
                    image_.data() + static_cast<size_t>(penY_) * kAtlasSize + penX_);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    mipsDirty_ = true;
    const float inv = 1.0f / kAtlasSize;
    g.u0 = penX_ * inv;
    g.v0 = penY_ * inv;
    g.u1 = (penX_ + w) * inv;
    g.v1 = (penY_ + h) * inv;
    g.width = static_cast<float>(w);
    g.height = static_cast<float>(h);
    // Only a negative left bearing is kept: -2 stays -2, 3 becomes 0.
    g.offsetX = static_cast<float>(std::min(0, minx));
    penX_ += w + kPad;
    rowH_ = std::max(rowH_, h);
  }
  if (rgba) SDL_FreeSurface(rgba);
  if (c < 128) {
    ascii_[c] = g;
    asciiReady_[c] = true;
    return ascii_[c];
  }
  return glyphs_[c] = g;
}

float FontAtlas::kerning(char32_t prev, char32_t cur) const {
  // A `prev` of 0 marks the start of a line, where there is no pair to kern.
  if (!font_ || !prev) return 0;
  return static_cast<float>(TTF_GetFontKerningSizeGlyphs32(font_, prev, cur));
}

// Not const, because measuring adds missing glyphs to the atlas and may even reset it.
float FontAtlas::measure(std::string_view line) {
  const char* p = line.data();
  const char* end = p + line.size();
  float w = 0;
  char32_t prev = 0;
  while (p < end) {
    const char32_t c = nextCodePoint(p, end);
    w += kerning(prev, c) + glyph(c).advance;
    prev = c;
  }
  return w;
}

// Needs p < end. Moves p by at least one byte even on bad input, so loops over a string end. E2 82
// AC starts with 0x2, becomes 0x82 and ends as 0x20AC.
char32_t FontAtlas::nextCodePoint(const char*& p, const char* end) {
  const auto b0 = static_cast<unsigned char>(*p);
  if (b0 < 0x80) {
    ++p;
    return b0;
  }
  int len = 0;
  char32_t cp = 0, min = 0;
  // `min` is the smallest code point that needs this length, which exposes overlong forms: C0 AF
  // decodes to 0x2F, below 0x80, and is replaced.
  if ((b0 & 0xE0) == 0xC0) len = 2, cp = b0 & 0x1F, min = 0x80;
  else if ((b0 & 0xF0) == 0xE0) len = 3, cp = b0 & 0x0F, min = 0x800;
  else if ((b0 & 0xF8) == 0xF0) len = 4, cp = b0 & 0x07, min = 0x10000;
  else {
    ++p;
    return kReplacement;
  }
  // A cut-off or broken sequence counts once, with the continuation bytes it had.
  for (int i = 1; i < len; ++i) {
    if (p + i >= end || (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) {
      p += i;
      return kReplacement;
    }
    cp = (cp << 6) | (static_cast<unsigned char>(p[i]) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    p += len;
    return kReplacement;
  }
  p += len;
  return cp;
}

}  // namespace bv
