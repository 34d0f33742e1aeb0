// Draws the UI over the 3D scene: the widgets of the shown panels in
// hierarchy order (later ones on top), then the simulated advertisement
// when one is up.
//
// Layout is in 540 x 960 reference pixels (core/ui/Widget.h) scaled to the
// viewport. What each widget looks like:
//  - a plain Widget (a panel or an empty rect): a plain rect in its colour,
//    so a panel with alpha 0 is only a container (the scene's default) and
//    a tinted one is a backdrop.
//  - UIImage: its sprite (below) or a plain rect, tinted by its colour
//    (components clamped to 0..1); a fill other than None draws only
//    fillAmount of it: Horizontal from the left, Vertical from the bottom,
//    Radial360 clockwise from the top.
//  - UIText: its text in its colour at fontSize reference pixels, aligned by
//    `alignment` in its rect, wrapped at spaces to the rect's width; lines
//    split at '\n'.
//  - UIButton: a rounded rect in its colour; greyed (x 0.78, alpha x 0.5)
//    when not interactable, darker while pressed. Its label is a child UIText.
//  - UISlider: a dark track and the part up to its value in its colour; a
//    knob when it takes drags (raycastTarget).
//  - UIScrollbar: a dark track and the handle (handleSize of the bar at its
//    value) in its colour.
// Built-in sprite names: "circle", "ring", "rounded", "star", "arrow-left",
// "arrow-right", "arrow-up", "arrow-down"; the scene's pictures "coin" (a
// circle with "$"), "finger" (a hand touching), "lock" (rounded) and
// "adBadge" (rounded, "AD" on it); any other name (or none) is a plain rect.
// A widget whose object (or its parent) has an Animator in the state
// "NearPassAni" pops: it grows in, rises and fades over the state's length
// (the near-pass pop-up).
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/Math.h"
#include "core/render/TextAnchor.h"
#include "engine/render/GlShader.h"
#include "engine/render/SceneWalk.h"

namespace bv {

class World;
class FontAtlas;
class UiPointer;
struct Viewport;
struct AdOnScreen;

class UiRenderer {
 public:
  UiRenderer() = default;
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;
  ~UiRenderer();

  bool init();
  const std::string& error() const { return error_; }

  // `pointer` (may be null) shows a held button pressed; `ad` (may be
  // null) is the advertisement on screen now.
  void draw(const SceneWalk& walk, const Viewport& vp, FontAtlas& font, const UiPointer* pointer, const AdOnScreen* ad);

  int vertexCount() const { return static_cast<int>(verts_.size()); }

  // A text of the last draw that does not fit its rect: a word wider than
  // the rect (it cannot wrap) or more lines than its height holds.
  struct Overflow {
    const Widget* widget;
    float needW, needH;  // reference pixels the text takes
  };
  const std::vector<Overflow>& overflows() const { return overflows_; }

  // Shape codes of the fragment shader.
  enum Shape : int { Plain = 0, Text = 1, Circle, Ring, Rounded, Star, ArrowRight, ArrowLeft, ArrowUp, ArrowDown };
  static Shape shapeOf(std::string_view sprite);
  // Fragment programs: one per shape code up to Star, one for the arrows.
  static constexpr int kPrograms = Star + 2;

 private:
  struct Vertex {
    float pos[2];    // viewport pixels, origin bottom-left
    float uv[2];     // atlas coordinates (text) or 0..1 across the shape
    float color[4];
    float shape[4];  // code, shape width px, shape height px, unused
  };
  enum class Kind : uint8_t { Panel, Text, Image, Button, Slider, Scrollbar };
  Kind kindOf(const Widget& w);

  // Reference-pixel rect into viewport pixels.
  void rect(const UIRect& r, Color c, Shape s);
  // A sub-rect of a shape: uv0..uv1 of the full shape rect `full`.
  void part(const UIRect& full, float u0, float v0, float u1, float v1, Color c, Shape s);
  void radial(const UIRect& r, float amount, Color c, Shape s);
  // `owner` (may be null) is the widget the text belongs to, for overflows().
  void text(std::string_view s, const UIRect& r, float sizeRef, TextAnchor a, Color c, FontAtlas& font,
            const Widget* owner = nullptr);
  // What a named picture adds over (or instead of) its shape.
  void picture(std::string_view sprite, const UIRect& r, Color c, FontAtlas& font);
  void drawAd(const AdOnScreen& ad, FontAtlas& font);
  void tri(const Vertex& a, const Vertex& b, const Vertex& c);
  Vertex vert(float xRef, float yRef, float u, float v, Color c, Shape s, float wPx, float hPx) const;

  struct Program {
    GlShader shader;
    GLint proj = -1, font = -1;
  };
  Program programs_[kPrograms];
  GLuint vao_ = 0, vbo_ = 0;
  size_t capacity_ = 0;
  std::vector<Vertex> verts_;
  std::vector<std::pair<size_t, size_t>> lines_;  // scratch for text layout
  std::vector<Overflow> overflows_;
  std::unordered_map<std::type_index, Kind> kinds_;
  float scale_ = 1;  // viewport pixels per reference pixel
  std::string error_;
};

}  // namespace bv
