// Glyphs of one TrueType font, rendered by SDL2_ttf into one texture atlas
// on first use, for every text the front end draws (UI texts, 3D labels,
// the advertisement overlay).
//
// Glyphs are rendered once at a fixed pixel size (kPixelSize) and scaled
// when drawn; the atlas has mipmaps, so small text stays smooth, or nearest
// filtering when the scene asks for a point-filtered font. Text is UTF-8;
// a code point the font lacks is drawn as U+FFFD (or '?'); malformed bytes
// count as U+FFFD, as core/render/Utf8.h decodes them. Changing texts cost
// no allocation once their glyphs are in the atlas. Needs a current GL
// context; SDL_ttf is initialised here.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct _TTF_Font;

namespace bv {

class FontAtlas {
 public:
  static constexpr int kPixelSize = 48;   // glyph size in the atlas, pixels
  static constexpr int kAtlasSize = 1024;  // texture width and height, pixels
  static constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

  struct Glyph {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // atlas coordinates, v0 at the glyph's top
    float width = 0, height = 0;           // pixels at kPixelSize
    float offsetX = 0;                      // left edge from the pen, pixels
    float advance = 0;                      // pen movement, pixels
  };

  FontAtlas() = default;
  ~FontAtlas();
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;

  // False with a message in `error` when the font cannot be opened.
  bool open(const std::string& path, std::string& error);

  const Glyph& glyph(char32_t c);
  // Extra pen movement between two glyphs, pixels at kPixelSize.
  float kerning(char32_t prev, char32_t cur) const;
  float lineSkip() const { return lineSkip_; }  // pixels between baselines
  float height() const { return height_; }      // glyph box height, pixels
  // Width of one line (no newlines in it), pixels at kPixelSize.
  float measure(std::string_view line);

  void setPointFiltering(bool on);
  // Binds the atlas to the current texture unit, refreshing mipmaps first
  // if glyphs were added.
  void bind();
  size_t glyphCount() const { return glyphs_.size(); }

  // Decodes the next code point of [p, end) and moves p past it; malformed
  // bytes give U+FFFD and advance by one byte.
  static char32_t nextCodePoint(const char*& p, const char* end);

 private:
  const Glyph& add(char32_t c);
  void reset();

  _TTF_Font* font_ = nullptr;
  GLuint tex_ = 0;
  bool mipsDirty_ = false;
  bool pointFilter_ = false;
  bool filterSet_ = false;  // the texture has the filter of pointFilter_
  float lineSkip_ = 0, height_ = 0;
  int penX_ = 0, penY_ = 0, rowH_ = 0;  // shelf packer
  std::unordered_map<char32_t, Glyph> glyphs_;
  Glyph ascii_[128];
  bool asciiReady_[128] = {};
  void uploadMips();
  std::vector<uint8_t> image_;        // the atlas as uploaded (level 0)
  std::vector<uint8_t> mipA_, mipB_;  // levels being averaged, alternately

};

}  // namespace bv
