/*
 * Collects the whole UI as one triangle list on the CPU, then uploads it once and draws it in
 * order. draw() sorts widgets by kind and sends them through rect(), part(), radial(), text() and
 * picture(), which all end in vert() and tri(); vert() applies scale_, so that must be set before
 * anything is emitted. Each vertex carries its shape code and size in pixels, from which the
 * fragment programs work out soft edges. init() has to succeed, with the GL context current,
 * before the first draw().
 */
#include "engine/render/UiRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>

#include "core/GameObject.h"
#include "core/render/Animator.h"
#include "core/ui/UIButton.h"
#include "core/ui/UIImage.h"
#include "core/ui/UIScrollbar.h"
#include "core/ui/UISlider.h"
#include "core/ui/UIText.h"
#include "engine/render/AdOverlay.h"
#include "engine/render/AdViewer.h"
#include "engine/render/FontAtlas.h"
#include "engine/render/Mat4.h"
#include "engine/render/UiPointer.h"
#include "engine/render/Viewport.h"

namespace bv {

namespace {

// Positions arrive in viewport pixels and uProj takes them to clip space. vShape is flat because
// the code and size are the same for all corners of a triangle and must not be interpolated.
const char* kUiVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aShape;
uniform mat4 uProj;
out vec2 vUv;
out vec4 vColor;
flat out vec4 vShape;
void main() {
  vUv = aUv;
  vColor = aColor;
  vShape = aShape;
  gl_Position = uProj * vec4(aPos, 0.0, 1.0);
}
)";

// Shapes are signed distances in pixels, so edges stay one pixel soft at
// any size. One program per kind of shape (the prefix defines SHAPE, the
// arrows share one): a software rasteriser runs every branch of a shader
// for every pixel, so a line of text would pay for the star's distance.
const char* kUiFsBody = R"(
in vec2 vUv;
in vec4 vColor;
flat in vec4 vShape;
uniform sampler2D uFont;
out vec4 fragColor;
float sdStar5(vec2 p, float r, float rf) {
  const vec2 k1 = vec2(0.809016994375, -0.587785252292);
  const vec2 k2 = vec2(-k1.x, k1.y);
  p.x = abs(p.x);
  p -= 2.0 * max(dot(k1, p), 0.0) * k1;
  p -= 2.0 * max(dot(k2, p), 0.0) * k2;
  p.x = abs(p.x);
  p.y -= r;
  vec2 ba = rf * vec2(-k1.y, k1.x) - vec2(0, 1);
  float h = clamp(dot(p, ba) / dot(ba, ba), 0.0, r);
  return length(p - ba * h) * sign(p.y * ba.x - p.x * ba.y);
}
float sdTriangleRight(vec2 p, vec2 h) {
  // Tip at (+h.x, 0), base along x = -h.x.
  vec2 tip = vec2(h.x, 0.0);
  float d1 = dot(p - tip, normalize(vec2(h.y, 2.0 * h.x)));
  float d2 = dot(p - tip, normalize(vec2(h.y, -2.0 * h.x)));
  return max(max(d1, d2), -h.x - p.x);
}
void main() {
  vec4 c = vColor;
#if SHAPE == 1
  c.a *= texture(uFont, vUv).r;
#elif SHAPE >= 2
  vec2 size = vShape.yz;
  vec2 p = (vUv - 0.5) * size;
  float r = min(size.x, size.y) * 0.5;
#if SHAPE == 2
  float d = length(p) - r;
#elif SHAPE == 3
  float d = abs(length(p) - r * 0.84) - r * 0.16;
#elif SHAPE == 4
  float rr = min(r * 0.5, 18.0);
  vec2 q = abs(p) - (size * 0.5 - vec2(rr));
  float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - rr;
#elif SHAPE == 5
  float d = sdStar5(p, r, 0.45);
#else
  int code = int(vShape.x + 0.5);
  vec2 q = p;
  vec2 hs = size * 0.5;
  if (code == 7) q.x = -q.x;
  if (code == 8) { q = vec2(p.y, p.x); hs = hs.yx; }
  if (code == 9) { q = vec2(-p.y, p.x); hs = hs.yx; }
  float d = sdTriangleRight(q, hs);
#endif
  c.a *= clamp(0.5 - d, 0.0, 1.0);
#endif
  if (c.a <= 0.002) discard;
  fragColor = c;
}
)";

// The program drawing a shape code: one each up to the star, then the arrows.
int programOf(float code) { return std::min(static_cast<int>(code + 0.5f), UiRenderer::kPrograms - 1); }

Color clamped(Color c) { return {clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(c.a)}; }
Color darker(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
Color withAlpha(Color c, float a) { return {c.r, c.g, c.b, c.a * a}; }

// The near-pop of the named UI animation at normalised time t (0..1).
struct Pop {
  // The defaults leave a widget as it is; rise is in reference pixels, upwards.
  float scale = 1, rise = 0, alpha = 1;
};
// Scale runs from 0.5 to 1.3 over the first 15% of the time and settles at 1 by 30%; the fade
// starts at 60%. At t 0.075 the scale is 0.9, at t 0.5 the rise is 45, and at t 0.8 the alpha is
// 0.5.
Pop nearPassPop(float t) {
  t = clamp01(t);
  Pop p;
  p.scale = t < 0.15f ? 0.5f + 0.8f * (t / 0.15f) : 1.3f - 0.3f * clamp01((t - 0.15f) / 0.15f);
  p.rise = 90.0f * t;
  p.alpha = t < 0.6f ? 1.0f : 1.0f - (t - 0.6f) / 0.4f;
  return p;
}

// Looks at the widget's own object and then its parent. The first active Animator decides, even
// when it is in another state, so an animated child shields itself from its parent's pop. `out` is
// written only when the result is true.
bool popOf(const Widget& w, Pop& out) {
  const Transform* t = &w.transform();
  for (int up = 0; up < 2 && t; ++up, t = t->parent()) {
    if (const Animator* a = t->gameObject()->getComponent<Animator>(); a && a->isActiveAndEnabled()) {
      if (a->currentState() == "NearPassAni") {
        out = nearPassPop(a->normalizedTime());
        return true;
      }
      return false;
    }
  }
  return false;
}

// Scales about the centre, so the widget grows evenly to all sides while it moves up. A 40 x 20
// rect at (100, 200) with scale 1.3 and rise 9 becomes 52 x 26 at (94, 206).
UIRect popped(const UIRect& r, const Pop& p) {
  const float cx = r.x + r.w * 0.5f, cy = r.y + r.h * 0.5f + p.rise;
  return {cx - r.w * 0.5f * p.scale, cy - r.h * 0.5f * p.scale, r.w * p.scale, r.h * p.scale};
}

}  // namespace

// A zero name means init() never created the object. The context that made them must still be
// current here.
UiRenderer::~UiRenderer() {
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
}

bool UiRenderer::init() {
  // k is the SHAPE value the body is compiled with. The last one, 6, takes the shader's final
  // #else branch, where the arrow's direction comes from the vertex's shape code instead.
  for (int k = 0; k < kPrograms; ++k) {
    Program& p = programs_[k];
    const std::string fs = shaderVariant("SHAPE", k, kUiFsBody);
    const std::string name = "ui-" + std::to_string(k);
    if (!p.shader.build(name.c_str(), kUiVs, fs.c_str())) return error_ = p.shader.error(), false;
    p.proj = p.shader.uniform("uProj");
    p.font = p.shader.uniform("uFont");
  }
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // The attribute numbers and component counts below must match the layout locations in kUiVs and
  // the fields of Vertex; a change to one needs the same change in the others.
  const auto stride = static_cast<GLsizei>(sizeof(Vertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, color)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, shape)));
  glBindVertexArray(0);
  return true;
}

UiRenderer::Shape UiRenderer::shapeOf(std::string_view s) {
  if (s == "circle") return Circle;
  if (s == "ring") return Ring;
  if (s == "rounded") return Rounded;
  if (s == "star") return Star;
  if (s == "arrow-right" || s == "arrowRight") return ArrowRight;
  if (s == "arrow-left" || s == "arrowLeft") return ArrowLeft;
  if (s == "arrow-up" || s == "arrowUp") return ArrowUp;
  if (s == "arrow-down" || s == "arrowDown") return ArrowDown;
  // The base shapes of the scene's pictures; picture() draws the rest.
  if (s == "coin") return Circle;
  if (s == "finger" || s == "adBadge" || s == "lock") return Rounded;
  return Plain;
}

// The casts run once per concrete class and the answer is cached under its type, so a class
// derived from UIText gets its own entry with Kind::Text. A widget matching none of the casts is
// drawn as a panel.
UiRenderer::Kind UiRenderer::kindOf(const Widget& w) {
  const std::type_index t(typeid(w));
  auto it = kinds_.find(t);
  if (it != kinds_.end()) return it->second;
  Kind k = Kind::Panel;
  if (dynamic_cast<const UIText*>(&w)) k = Kind::Text;
  else if (dynamic_cast<const UIImage*>(&w)) k = Kind::Image;
  else if (dynamic_cast<const UIButton*>(&w)) k = Kind::Button;
  else if (dynamic_cast<const UISlider*>(&w)) k = Kind::Slider;
  else if (dynamic_cast<const UIScrollbar*>(&w)) k = Kind::Scrollbar;
  kinds_.emplace(t, k);
  return k;
}

// Scales the position from reference to viewport pixels. wPx and hPx must already be scaled by the
// caller, since the shader measures its distances in pixels.
UiRenderer::Vertex UiRenderer::vert(float x, float y, float u, float v, Color c, Shape s, float wPx, float hPx) const {
  return {{x * scale_, y * scale_}, {u, v}, {c.r, c.g, c.b, c.a}, {static_cast<float>(s), wPx, hPx, 0}};
}

void UiRenderer::tri(const Vertex& a, const Vertex& b, const Vertex& c) {
  verts_.push_back(a);
  verts_.push_back(b);
  verts_.push_back(c);
}

// Cuts a shape without squeezing it, because the vertices carry the size of the full rect. A
// rounded bar 100 wide with u1 0.3 covers its first 30 units, round at the left and cut straight
// at the right. Empty rects and transparent colours emit nothing, so container panels cost no
// vertices.
void UiRenderer::part(const UIRect& f, float u0, float v0, float u1, float v1, Color c, Shape s) {
  if (f.w <= 0 || f.h <= 0 || c.a <= 0) return;
  const float wPx = f.w * scale_, hPx = f.h * scale_;
  const float x0 = f.x + f.w * u0, x1 = f.x + f.w * u1, y0 = f.y + f.h * v0, y1 = f.y + f.h * v1;
  const Vertex a = vert(x0, y0, u0, v0, c, s, wPx, hPx), b = vert(x1, y0, u1, v0, c, s, wPx, hPx),
               cc = vert(x1, y1, u1, v1, c, s, wPx, hPx), d = vert(x0, y1, u0, v1, c, s, wPx, hPx);
  tri(a, b, cc);
  tri(a, cc, d);
}

void UiRenderer::rect(const UIRect& r, Color c, Shape s) { part(r, 0, 0, 1, 1, c, s); }

// Draws a pie slice as a fan of triangles around the centre. The texture coordinates follow the
// position in the rect, so a ring or circle is cut by the slice and keeps its form.
void UiRenderer::radial(const UIRect& r, float amount, Color c, Shape s) {
  if (r.w <= 0 || r.h <= 0 || amount <= 0 || c.a <= 0) return;
  if (amount >= 1) return rect(r, c, s);
  const float wPx = r.w * scale_, hPx = r.h * scale_;
  const float cx = r.x + r.w * 0.5f, cy = r.y + r.h * 0.5f;
  // Points on the rect's edge, from the top going clockwise.
  auto edge = [&](float ang) {
    // Sine for x and cosine for y put angle 0 at the top and make it grow clockwise.
    const float dx = std::sin(ang), dy = std::cos(ang);
    const float tx = std::fabs(dx) > 1e-6f ? (r.w * 0.5f) / std::fabs(dx) : 1e9f;
    const float ty = std::fabs(dy) > 1e-6f ? (r.h * 0.5f) / std::fabs(dy) : 1e9f;
    const float t = std::min(tx, ty);
    const float x = cx + dx * t, y = cy + dy * t;
    return vert(x, y, (x - r.x) / r.w, (y - r.y) / r.h, c, s, wPx, hPx);
  };
  const Vertex center = vert(cx, cy, 0.5f, 0.5f, c, s, wPx, hPx);
  // A full turn has 64 slices, so amount 0.25 gives 16 over 90 degrees; a tiny amount still gets
  // one.
  const int steps = std::max(1, static_cast<int>(std::ceil(64 * amount)));
  const float total = amount * 2.0f * kPi;
  Vertex prev = edge(0);
  for (int i = 1; i <= steps; ++i) {
    const Vertex next = edge(total * static_cast<float>(i) / static_cast<float>(steps));
    tri(center, prev, next);
    prev = next;
  }
}

// Splits the text into lines, reports an overflow if there is an owner, then emits one quad per
// visible glyph. Line breaking measures in atlas pixels and placement works in reference pixels,
// with k as the factor between them.
void UiRenderer::text(std::string_view s, const UIRect& r, float sizeRef, TextAnchor anchor, Color c, FontAtlas& font,
                      const Widget* owner) {
  if (s.empty() || sizeRef <= 0 || c.a <= 0) return;
  const float k = sizeRef / static_cast<float>(FontAtlas::kPixelSize);  // reference px per atlas px
  const float maxW = r.w / k;                                         // atlas px
  // Lines: hard breaks at '\n', soft ones at spaces when a line would not fit.
  lines_.clear();
  // The bound includes s.size(), so a text ending in '\n' gets an empty last line that counts
  // towards the block's height.
  for (size_t a = 0; a <= s.size();) {
    size_t b = s.find('\n', a);
    if (b == std::string_view::npos) b = s.size();
    size_t start = a;
    while (true) {
      const std::string_view rest = s.substr(start, b - start);
      // A rest without spaces is taken whole even when too wide, which ends the loop and shows up
      // as an overflow below.
      if (font.measure(rest) <= maxW || rest.find(' ') == std::string_view::npos) {
        lines_.push_back({start, b});
        break;
      }
      // The longest run of words that fits (at least one word).
      size_t cut = std::string_view::npos;
      // The cut moves to later spaces while the words before them fit. If "one two three" has room
      // for "one two", cut goes from 3 to 7, the line is 0..7 and the next starts at 8, past the
      // space. The first space is accepted unmeasured, so each round makes progress.
      for (size_t sp = rest.find(' '); sp != std::string_view::npos; sp = rest.find(' ', sp + 1)) {
        if (cut != std::string_view::npos && font.measure(rest.substr(0, sp)) > maxW) break;
        cut = sp;
      }
      lines_.push_back({start, start + cut});
      start += cut + 1;
    }
    a = b + 1;
  }
  const float lineH = font.lineSkip() * k;
  const float blockH = lineH * static_cast<float>(lines_.size());
  // Texts without an owner, such as those of the ad and the sprites, are laid out the same way but
  // never reported.
  if (owner) {
    float widest = 0;
    for (const auto& [a, b] : lines_) widest = std::max(widest, font.measure(s.substr(a, b - a)) * k);
    // The glyph box of the last line, not its line gap; a little slack for
    // the space above capitals that digits and capitals never use.
    const float needH = lineH * static_cast<float>(lines_.size() - 1) + font.height() * k;
    // One unit of width and 15% of the font size in height are tolerated: at size 40, a text may
    // be 6 units taller than its rect.
    if (widest > r.w + 1.0f || needH > r.h + 0.15f * sizeRef) overflows_.push_back({owner, widest, needH});
  }
  // Relies on the order of TextAnchor: three columns from left to right in rows from top to
  // bottom. Value 5 gives column 2, right, and row 1, middle.
  const int ax = static_cast<int>(anchor) % 3, ay = static_cast<int>(anchor) / 3;
  // Top of the first line, reference px.
  const float top = ay == 0 ? r.y + r.h : (ay == 1 ? r.y + (r.h + blockH) * 0.5f : r.y + blockH);
  const Color col = clamped(c);
  for (size_t li = 0; li < lines_.size(); ++li) {
    const std::string_view line = s.substr(lines_[li].first, lines_[li].second - lines_[li].first);
    const float w = font.measure(line) * k;
    float pen = ax == 0 ? r.x : (ax == 1 ? r.x + (r.w - w) * 0.5f : r.x + r.w - w);
    // Half of the gap between lines goes above the glyphs, which keeps them centred within their
    // line.
    const float lineTop = top - lineH * static_cast<float>(li) - (font.lineSkip() - font.height()) * 0.5f * k;
    const char* p = line.data();
    const char* end = p + line.size();
    char32_t prev = 0;
    while (p < end) {
      // Moves p past the character it decodes, which is what brings this loop to its end.
      const char32_t cp = FontAtlas::nextCodePoint(p, end);
      pen += font.kerning(prev, cp) * k;
      const FontAtlas::Glyph& g = font.glyph(cp);
      // A glyph without width emits no quad but still advances the pen.
      if (g.width > 0) {
        const float x0 = pen + g.offsetX * k, x1 = x0 + g.width * k;
        const float y1 = lineTop, y0 = lineTop - g.height * k;
        // v0 belongs to the top edge and v1 to the bottom, as the atlas runs downwards while y
        // runs up. The shape size is 0 because the text program reads just the coordinates.
        const Vertex a = vert(x0, y0, g.u0, g.v1, col, Text, 0, 0), b = vert(x1, y0, g.u1, g.v1, col, Text, 0, 0),
                     cc = vert(x1, y1, g.u1, g.v0, col, Text, 0, 0), d = vert(x0, y1, g.u0, g.v0, col, Text, 0, 0);
        tri(a, b, cc);
        tri(a, cc, d);
      }
      pen += g.advance * k;
      prev = cp;
    }
  }
}

void UiRenderer::picture(std::string_view sprite, const UIRect& r, Color c, FontAtlas& font) {
  if (sprite == "adBadge") {
    // The advertisement badge says what it is.
    text("AD", r, r.h * 0.62f, TextAnchor::MiddleCenter, withAlpha({1, 1, 1, 1}, c.a), font);
  } else if (sprite == "coin") {
    text("$", r, r.h * 0.7f, TextAnchor::MiddleCenter, darker(c, 0.62f), font);
  } else if (sprite == "finger") {
    // A hand pointing up, touching: a ring at the fingertip, the finger, the fist.
    const float d = std::min(r.w, r.h * 0.5f);
    // The ring's diameter is capped at half the height so that it stays round. The finger is drawn
    // over it and reaches down to 30% of the height, below the fist's top at 46%, so no gap opens
    // between them.
    rect({r.x + (r.w - d) * 0.5f, r.y + r.h - d, d, d}, withAlpha(c, 0.7f), Ring);
    const float fw = r.w * 0.3f;
    rect({r.x + (r.w - fw) * 0.5f, r.y + r.h * 0.3f, fw, r.h * 0.58f}, c, Rounded);
    rect({r.x + r.w * 0.15f, r.y, r.w * 0.7f, r.h * 0.46f}, c, Rounded);
  }
}

// Emits the ad through the same vertex list as the widgets, so its place in the order alone puts
// it on top of them.
void UiRenderer::drawAd(const AdOnScreen& ad, FontAtlas& font) {
  const UIRect screen = Widget::referenceScreen();
  rect(screen, {0.06f, 0.06f, 0.09f, 0.97f}, Plain);
  const UIRect card = AdOverlay::card();
  rect(card, {0.96f, 0.62f, 0.16f, 1}, Rounded);
  const bool rewarded = ad.rewarded;
  text(rewarded ? "Rewarded video" : "Advertisement", {card.x, card.y + card.h - 90, card.w, 70}, 40,
       TextAnchor::MiddleCenter, {0.1f, 0.08f, 0.05f, 1}, font);
  text("A simulated ad", {card.x, card.y + card.h * 0.5f - 40, card.w, 80}, 30, TextAnchor::MiddleCenter,
       {0.15f, 0.1f, 0.05f, 1}, font);
  text("Brisvane test network", {card.x, card.y + 20, card.w, 50}, 22, TextAnchor::MiddleCenter,
       {0.2f, 0.15f, 0.1f, 1}, font);

  // The countdown, top left.
  const UIRect cd = AdOverlay::countdown();
  rect(cd, {1, 1, 1, 0.9f}, Ring);
  char num[16];
  // Rounding up shows 1 while 0.2 seconds remain and 0 only when the time is over; a negative rest
  // counts as 0.
  const int secs = static_cast<int>(std::ceil(std::max(0.0f, ad.secondsRemaining)));
  std::snprintf(num, sizeof num, "%d", secs);
  text(num, cd, 34, TextAnchor::MiddleCenter, {1, 1, 1, 1}, font);
  std::string_view hint = rewarded ? (ad.rewardEarned ? "Reward earned" : "Watch to the end for the reward")
                                   : "The ad ends by itself";
  text(hint, {0, 180, 540, 60}, 26, TextAnchor::MiddleCenter, {0.9f, 0.9f, 0.9f, 1}, font);

  if (ad.closeButton) {
    // The same rect UiPointer tests for a press, so the drawn cross and its touch area move
    // together.
    const UIRect cb = AdOverlay::closeButton();
    rect(cb, {0.92f, 0.92f, 0.92f, 1}, Circle);
    text("\xC3\x97", cb, 52, TextAnchor::MiddleCenter, {0.1f, 0.1f, 0.1f, 1}, font);  // ×
  }
}

void UiRenderer::draw(const SceneWalk& walk, const Viewport& vp, FontAtlas& font, const UiPointer* pointer,
                      const AdOnScreen* ad) {
  // The lists are cleared here and not at the end, so vertexCount() and overflows() describe this
  // draw until the next one.
  verts_.clear();
  overflows_.clear();
  scale_ = vp.refScale;
  const UIButton* pressed = pointer ? pointer->pressedButton() : nullptr;
  for (const SceneWalk::WidgetEntry& e : walk.widgets) {
    const Widget& w = *e.widget;
    UIRect r = e.rect;
    float alpha = 1;
    float textScale = 1;
    Pop pop;
    if (popOf(w, pop)) {
      r = popped(r, pop);
      alpha = pop.alpha;
      // Font size and rect grow by the same factor, so the wrapping stays the same throughout the
      // pop.
      textScale = pop.scale;
    }
    Color c = withAlpha(clamped(w.color), alpha);
    switch (kindOf(w)) {
      case Kind::Panel:
        // A coloured panel is a backdrop (a dimmed modal screen, a strip);
        // the scene's panels are see-through unless given a colour.
        rect(r, c, Plain);
        break;
      case Kind::Text: {
        const auto& t = static_cast<const UIText&>(w);
        text(t.text(), r, static_cast<float>(t.fontSize()) * textScale, t.alignment, c, font, &w);
        break;
      }
      case Kind::Image: {
        const auto& im = static_cast<const UIImage&>(w);
        const Shape s = shapeOf(im.sprite);
        // The fill is applied by the calls below, after the shape is chosen: a partly filled
        // circle is a cut circle, not a smaller one.
        const float f = im.fillAmount();
        // The hand is all picture; other sprites draw their shape first.
        if (im.sprite != "finger") {
          switch (im.fill) {
            case UIImage::Fill::None: rect(r, c, s); break;
            case UIImage::Fill::Horizontal: part(r, 0, 0, f, 1, c, s); break;
            case UIImage::Fill::Vertical: part(r, 0, 0, 1, f, c, s); break;
            case UIImage::Fill::Radial360: radial(r, f, c, s); break;
          }
        }
        picture(im.sprite, r, c, font);
        break;
      }
      case Kind::Button: {
        const auto& b = static_cast<const UIButton&>(w);
        // The interactable test comes first, so a greyed button is never darkened as pressed too.
        if (!b.interactable) c = {c.r * 0.78f, c.g * 0.78f, c.b * 0.78f, c.a * 0.5f};
        else if (&b == pressed) c = darker(c, 0.78f);
        rect(r, c, Rounded);
        break;
      }
      case Kind::Slider: {
        const auto& s = static_cast<const UISlider&>(w);
        const float t = clamp01(s.normalizedValue());
        rect(r, {c.r * 0.3f, c.g * 0.3f, c.b * 0.3f, c.a * 0.8f}, Rounded);
        part(r, 0, 0, t, 1, c, Rounded);
        if (s.raycastTarget) {
          // The knob is 1.4 times the track's height and centred on the value, so it reaches past
          // the track at both ends. With a 200 x 20 track and t 0.25, it is 28 across and centred
          // 50 from the left.
          const float d = r.h * 1.4f;
          rect({r.x + r.w * t - d * 0.5f, r.y + r.h * 0.5f - d * 0.5f, d, d}, withAlpha({1, 1, 1, 1}, alpha), Circle);
        }
        break;
      }
      case Kind::Scrollbar: {
        const auto& s = static_cast<const UIScrollbar&>(w);
        rect(r, {c.r * 0.3f, c.g * 0.3f, c.b * 0.3f, c.a * 0.8f}, Rounded);
        // The handle travels over what its own size leaves free, so it stays inside the track.
        // With size 0.25 and value 1, start is 0.75 and the handle covers 0.75..1.
        const float h = clamp01(s.handleSize()), start = clamp01(s.value()) * (1 - h);
        float a0 = start, a1 = start + h;
        using D = UIScrollbar::Direction;
        // These directions count from the opposite end, so the span is mirrored: 0.75..1 becomes
        // 0..0.25.
        if (s.direction == D::RightToLeft || s.direction == D::TopToBottom) {
          a0 = 1 - (start + h);
          a1 = 1 - start;
        }
        if (s.direction == D::LeftToRight || s.direction == D::RightToLeft)
          rect({r.x + r.w * a0, r.y, r.w * (a1 - a0), r.h}, c, Rounded);
        else
          rect({r.x, r.y + r.h * a0, r.w, r.h * (a1 - a0)}, c, Rounded);
        break;
      }
    }
  }
  // Comes after the widgets because later triangles cover earlier ones.
  if (ad) drawAd(*ad, font);
  // Leaves before any GL state is touched when there is nothing to draw.
  if (verts_.empty()) return;

  glViewport(vp.x, vp.y, vp.width, vp.height);
  glEnable(GL_SCISSOR_TEST);
  glScissor(vp.x, vp.y, vp.width, vp.height);
  // All UI vertices have z 0 and are layered by draw order, so a depth test would only get in the
  // way.
  glDisable(GL_DEPTH_TEST);
  // Rect triangles wind counter-clockwise and the radial fan clockwise, so culling would drop one
  // of the two.
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // The alpha channel uses a source factor of one, so an opaque target stays opaque: alpha 0.5
  // over 1 gives 0.5 + 0.5 = 1, where the colour factors would leave 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  const Mat4 proj = Mat4::ortho(static_cast<float>(vp.width), static_cast<float>(vp.height));
  // Uniform values belong to a program, so each one needs the projection set, and again on each
  // draw as the viewport may have changed size. The font sampler reads texture unit 0.
  for (const Program& p : programs_) {
    glUseProgram(p.shader.id());
    glUniformMatrix4fv(p.proj, 1, GL_FALSE, proj.m);
    glUniform1i(p.font, 0);
  }
  // Unit 0 has to be active before the atlas is bound, to match the sampler value set above.
  glActiveTexture(GL_TEXTURE0);
  font.bind();
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  const size_t bytes = verts_.size() * sizeof(Vertex);
  // Grows to at least double and never shrinks, so a slowly growing UI seldom changes the size:
  // from 4000 bytes, a need of 4800 leads to 8000.
  if (bytes > capacity_) capacity_ = std::max(bytes, capacity_ * 2);
  // Passing null gives the buffer fresh storage, so the driver need not wait for earlier draws
  // still reading the old contents.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), verts_.data());
  // In order (the blending needs it), one draw per run of one program.
  for (size_t i = 0; i < verts_.size();) {
    const int k = programOf(verts_[i].shape[0]);
    // Steps by whole triangles, whose three vertices share a shape code. Two rounded rects
    // followed by ten visible glyphs make two draws, of 12 and 60 vertices.
    size_t j = i + 3;
    while (j < verts_.size() && programOf(verts_[j].shape[0]) == k) j += 3;
    glUseProgram(programs_[k].shader.id());
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(i), static_cast<GLsizei>(j - i));
    i = j;
  }
  // Blending and scissoring are switched off again, but depth test and culling stay disabled, so a
  // 3D pass that follows must enable what it needs.
  glBindVertexArray(0);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
}

}  // namespace bv
