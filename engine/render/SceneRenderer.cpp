#include "engine/render/SceneRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/render/Camera.h"
#include "core/render/Material.h"
#include "core/render/MeshFilter.h"
#include "core/render/MeshRenderer.h"
#include "core/render/SkinnedMeshRenderer.h"
#include "core/render/TextLabel3D.h"
#include "core/render/TrailRenderer.h"
#include "core/render/ParticleEffect.h"
#include "engine/render/FontAtlas.h"
#include "engine/render/ParticleSim.h"
#include "engine/render/SceneWalk.h"
#include "engine/render/Viewport.h"

namespace bv {

namespace {

// The mesh programs share their source; the prefix defines FOG_PER_PIXEL.
// Fog is exponential squared in the view depth. Most meshes are small, and
// across a small depth span the curve is close to a straight line, so the
// vertices work it out and the pixels only interpolate the fogged colour
// (a software rasteriser pays for every instruction of a pixel). A mesh
// spanning much of the fog's range (the ground) keeps it per pixel: view
// depth is affine in the position, so it interpolates exactly even across
// huge triangles where the curve would not, and only its square is used.
const char* kMeshVsBody = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 iRow0;
layout(location = 4) in vec4 iRow1;
layout(location = 5) in vec4 iRow2;
layout(location = 6) in vec3 iInvScaleSq;
layout(location = 7) in vec4 iColor;
layout(location = 8) in vec4 iEmission;
uniform mat4 uViewProj;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec3 uCamPos;
uniform vec3 uCamForward;
uniform float uFogDensity;
uniform vec3 uFogColor;
out vec4 vColor;
#if FOG_PER_PIXEL
out float vFog;  // view depth x density
#endif
void main() {
  vec4 p = vec4(aPos, 1.0);
  vec3 w = vec3(dot(iRow0, p), dot(iRow1, p), dot(iRow2, p));
  vec3 n = aNormal * iInvScaleSq;
  n = vec3(dot(iRow0.xyz, n), dot(iRow1.xyz, n), dot(iRow2.xyz, n));
  float len = length(n);
  n = len > 0.0 ? n / len : vec3(0.0, 1.0, 0.0);
  float diffuse = max(dot(n, uLightDir), 0.0);
  vec3 ambient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
  vec4 albedo = aColor * iColor;
  vec3 lit = albedo.rgb * (ambient + uLightColor * diffuse) + iEmission.rgb * iEmission.a;
  float fog = dot(w - uCamPos, uCamForward) * uFogDensity;
#if FOG_PER_PIXEL
  vFog = fog;
#else
  lit = mix(uFogColor, lit, exp(-fog * fog));
#endif
  vColor = vec4(lit, albedo.a);
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

const char* kMeshFsBody = R"(
in vec4 vColor;
#if FOG_PER_PIXEL
in float vFog;
uniform vec3 uFogColor;
#endif
out vec4 fragColor;
void main() {
#if FOG_PER_PIXEL
  fragColor = vec4(mix(uFogColor, vColor.rgb, exp(-vFog * vFog)), vColor.a);
#else
  fragColor = vColor;
#endif
}
)";

// Linear interpolation of exp(-(k d)^2) across a depth span L is off by at
// most (k L)^2 / 4 of the fog; a mesh of bounding radius r spans at most
// 2r, so up to k r = 0.08 the error stays under 0.0064 (below two steps of
// 255) and the vertices may fog it.
constexpr float kVertexFogLimit = 0.08f;

// Effects are small quads and short ribbon pieces, fogged at their vertices.
const char* kDynVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform vec3 uCamForward;
uniform float uFogDensity;
uniform vec3 uFogColor;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  float fog = dot(aPos - uCamPos, uCamForward) * uFogDensity;
  vColor = vec4(mix(uFogColor, aColor.rgb, exp(-fog * fog)), aColor.a);
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// One program per kind of effect (the prefix defines KIND): a software
// rasteriser runs every branch of a shader for every pixel, so a trail
// would pay for the labels' texture lookups. Blended only and never writing
// depth, so a see-through pixel needs no discard (which would keep the
// rasteriser from testing depth early).
const char* kDynFsBody = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uFont;
out vec4 fragColor;
void main() {
  vec4 c = vColor;
#if KIND == 1
  float r = length(vUv * 2.0 - 1.0);
  c.a *= 1.0 - smoothstep(0.45, 1.0, r);
#elif KIND == 2
  c.a *= texture(uFont, vUv).r;
#endif
  fragColor = c;
}
)";

// Trail pieces: a point is skipped while the trail bends less than half a
// degree there (cos^2 of it) and the piece stays this long, world units.
constexpr float kTrailStraight = 0.99992385f;
constexpr float kTrailPieceMax = 2.0f;

constexpr uint64_t kTransparentBit = 1ull << 63;
// Opaque sort keys: band (4 bits), fog per pixel (1), mesh id (26 bits),
// mirrored (1), depth (31).
constexpr int kBandShift = 59;
constexpr uint64_t kFogPerPixelBit = 1ull << 58;
constexpr uint32_t kMeshIdMask = (1u << 26) - 1;

// The distance band of a view depth: 0 up to 12 units, then one per
// doubling (12, 24, 48, ...), the last one open. Anything whose centre lies
// beyond the far plane (the ground, a long road) is drawn last.
uint32_t depthBand(float depth) {
  uint32_t band = 0;
  for (float edge = 12.0f; depth >= edge && band < 15; edge *= 2.0f) ++band;
  return band;
}

uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

Vec3 absv(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

float safeInvSq(float s) {
  const float a = std::fabs(s) < 1e-6f ? 1e-6f : std::fabs(s);
  return 1.0f / (a * a);
}

}  // namespace

SceneRenderer::~SceneRenderer() {
  if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
  if (dynVbo_) glDeleteBuffers(1, &dynVbo_);
  if (dynEbo_) glDeleteBuffers(1, &dynEbo_);
  if (dynVao_) glDeleteVertexArrays(1, &dynVao_);
}

bool SceneRenderer::init() {
  static const char* const kMeshNames[2] = {"mesh", "mesh-pixel-fog"};
  for (int k = 0; k < 2; ++k) {
    MeshProgram& m = meshPrograms_[k];
    const std::string vs = shaderVariant("FOG_PER_PIXEL", k, kMeshVsBody),
                      fs = shaderVariant("FOG_PER_PIXEL", k, kMeshFsBody);
    if (!m.shader.build(kMeshNames[k], vs.c_str(), fs.c_str())) return error_ = m.shader.error(), false;
    m.view.find(m.shader);
    m.light = m.shader.uniform("uLightDir");
    m.lightColor = m.shader.uniform("uLightColor");
    m.sky = m.shader.uniform("uAmbientSky");
    m.ground = m.shader.uniform("uAmbientGround");
  }
  static const char* const kKindNames[kDynKinds] = {"trails", "particles", "labels"};
  for (int k = 0; k < kDynKinds; ++k) {
    DynProgram& d = dynPrograms_[k];
    const std::string fs = shaderVariant("KIND", k, kDynFsBody);
    if (!d.shader.build(kKindNames[k], kDynVs, fs.c_str())) return error_ = d.shader.error(), false;
    d.view.find(d.shader);
    d.font = d.shader.uniform("uFont");
  }

  baseInstance_ = epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_base_instance");
  glGenBuffers(1, &instanceVbo_);
  glGenVertexArrays(1, &dynVao_);
  glGenBuffers(1, &dynVbo_);
  glGenBuffers(1, &dynEbo_);
  glBindVertexArray(dynVao_);
  glBindBuffer(GL_ARRAY_BUFFER, dynVbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, dynEbo_);  // kept by the vertex array
  const auto stride = static_cast<GLsizei>(sizeof(DynVertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(DynVertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(DynVertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(DynVertex, color)));
  glBindVertexArray(0);
  return true;
}

void SceneRenderer::ViewUniforms::find(const GlShader& s) {
  viewProj = s.uniform("uViewProj");
  cam = s.uniform("uCamPos");
  camForward = s.uniform("uCamForward");
  fogDensity = s.uniform("uFogDensity");
  fogColor = s.uniform("uFogColor");
}

void SceneRenderer::addInstance(const MeshCache::Entry* e, Vec3 pos, Quat rot, Vec3 s, const Material* mat,
                                const Mat4& view) {
  if (!e || e->indexCount == 0) return;
  const Mat4 m = Mat4::trs(pos, rot, s);
  const Vec3 center = m.transformPoint(e->bounds.center);
  const float radius = scale(absv(s), e->bounds.extents).length();
  if (!frustum_.sphereVisible(center, radius + 1e-3f)) {
    ++stats_.culled;
    return;
  }
  Instance in;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) in.row[r][c] = m.at(r, c);
  in.invScaleSq[0] = safeInvSq(s.x);
  in.invScaleSq[1] = safeInvSq(s.y);
  in.invScaleSq[2] = safeInvSq(s.z);
  // No material: a neutral grey, so a missing assignment is visible but not loud.
  const Color col = mat ? mat->color : Color{0.7f, 0.7f, 0.7f, 1};
  in.color[0] = col.r, in.color[1] = col.g, in.color[2] = col.b, in.color[3] = col.a;
  const bool glow = mat && mat->emissionOn;
  in.emission[0] = glow ? mat->emission.r : 0;
  in.emission[1] = glow ? mat->emission.g : 0;
  in.emission[2] = glow ? mat->emission.b : 0;
  in.emission[3] = glow ? 1.0f : 0.0f;
  const bool transparent = mat && mat->transparent;
  // A mirroring scale turns the winding around.
  const bool mirrored = s.x * s.y * s.z < 0;
  const bool fogPerPixel = fogDensity_ * radius > kVertexFogLimit;
  // Opaque: near to far by bands of distance, by mesh inside a band (one
  // draw call each), near to far inside that, so the depth test rejects
  // hidden pixels before they are shaded. Transparent: far to near across
  // everything.
  const float depth = std::max(0.0f, view.transformPoint(center).z);
  const uint32_t depthBits = floatBits(depth) >> 1;
  uint64_t key;
  if (transparent)
    key = kTransparentBit | (static_cast<uint64_t>(0x7FFFFFFFu - depthBits) << 1);
  else
    key = (static_cast<uint64_t>(depthBand(depth)) << kBandShift) | (fogPerPixel ? kFogPerPixelBit : 0) |
          (static_cast<uint64_t>(e->id & kMeshIdMask) << 32) | (mirrored ? 1ull << 31 : 0) | depthBits;
  items_.push_back({key, static_cast<uint32_t>(instances_.size()), e, mirrored, fogPerPixel});
  instances_.push_back(in);
}

void SceneRenderer::bindInstances(const MeshCache::Entry& e, size_t firstInstance) {
  if (baseInstance_ && e.instancesFrom == instanceVbo_) return;
  const auto stride = static_cast<GLsizei>(sizeof(Instance));
  const size_t base = baseInstance_ ? 0 : firstInstance * sizeof(Instance);
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  auto attrib = [&](GLuint loc, GLint n, size_t offset) {
    glEnableVertexAttribArray(loc);
    glVertexAttribPointer(loc, n, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + offset));
    glVertexAttribDivisor(loc, 1);
  };
  attrib(3, 4, offsetof(Instance, row));
  attrib(4, 4, offsetof(Instance, row) + 4 * sizeof(float));
  attrib(5, 4, offsetof(Instance, row) + 8 * sizeof(float));
  attrib(6, 3, offsetof(Instance, invScaleSq));
  attrib(7, 4, offsetof(Instance, color));
  attrib(8, 4, offsetof(Instance, emission));
  // The cache hands out entries as const; which buffer their array reads is
  // this renderer's bookkeeping.
  const_cast<MeshCache::Entry&>(e).instancesFrom = baseInstance_ ? instanceVbo_ : 0;
}

void SceneRenderer::drawItems(size_t from, size_t to) {
  size_t i = from;
  GLuint boundVao = 0;
  bool mirroredFace = false;
  int program = -1;
  glFrontFace(GL_CW);
  while (i < to) {
    const Item& first = items_[i];
    size_t j = i + 1;
    while (j < to && items_[j].mesh == first.mesh && items_[j].mirrored == first.mirrored &&
           items_[j].fogPerPixel == first.fogPerPixel)
      ++j;
    if (int p = first.fogPerPixel ? 1 : 0; p != program) {
      glUseProgram(meshPrograms_[p].shader.id());
      program = p;
    }
    const MeshCache::Entry* e = first.mesh;
    if (e->vao != boundVao) {
      glBindVertexArray(e->vao);
      boundVao = e->vao;
    }
    bindInstances(*e, i);
    if (items_[i].mirrored != mirroredFace) {
      mirroredFace = items_[i].mirrored;
      glFrontFace(mirroredFace ? GL_CCW : GL_CW);
    }
    const auto count = static_cast<GLsizei>(j - i);
    if (baseInstance_)
      glDrawElementsInstancedBaseInstance(GL_TRIANGLES, e->indexCount, GL_UNSIGNED_INT, nullptr, count,
                                          static_cast<GLuint>(i));
    else
      glDrawElementsInstanced(GL_TRIANGLES, e->indexCount, GL_UNSIGNED_INT, nullptr, count);
    ++stats_.drawCalls;
    stats_.triangles += e->indexCount / 3 * static_cast<int>(j - i);
    i = j;
  }
  glFrontFace(GL_CW);
}

void SceneRenderer::drawDyn(size_t fromIndex, size_t toIndex) {
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(toIndex - fromIndex), GL_UNSIGNED_INT,
                 reinterpret_cast<const void*>(fromIndex * sizeof(uint32_t)));
}

uint32_t SceneRenderer::pushVertex(Vec3 p, float u, float v, const Color& c) {
  dyn_.push_back({{p.x, p.y, p.z}, {u, v}, {c.r, c.g, c.b, c.a}});
  return static_cast<uint32_t>(dyn_.size() - 1);
}

void SceneRenderer::pushQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  dynIdx_.insert(dynIdx_.end(), {a, b, c, a, c, d});
}

void SceneRenderer::quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, const float uv[4], const Color& col) {
  // a b c d counter-clockwise from bottom-left; both faces are drawn (no culling here).
  const uint32_t ia = pushVertex(a, uv[0], uv[3], col), ib = pushVertex(b, uv[2], uv[3], col),
                 ic = pushVertex(c, uv[2], uv[1], col), id = pushVertex(d, uv[0], uv[1], col);
  pushQuad(ia, ib, ic, id);
}

void SceneRenderer::buildTrails(const SceneWalk& walk, double now, Vec3 camPos, Vec3 camForward) {
  for (const TrailRenderer* t : walk.trails) {
    const auto& pts = t->points();
    if (pts.empty()) continue;
    const size_t n = pts.size();
    const bool withHead = (t->headPosition() - pts.back().position).sqrLength() > 1e-8f;
    const size_t count = n + (withHead ? 1 : 0);
    if (count < 2) continue;
    auto at = [&](size_t i) { return i < n ? pts[i].position : t->headPosition(); };
    auto age = [&](size_t i) {
      if (i >= n || t->time <= 0) return 0.0f;
      return clamp01(static_cast<float>((now - pts[i].time) / t->time));
    };
    // Two vertices a point, shared by the pieces on either side of it (the
    // trail program reads no uv). A point on the straight line between its
    // neighbours adds nothing to the picture: a trail is sampled every few
    // centimetres, and a software GL pays dearly for every tiny triangle.
    // Pieces stay short, so colour and width still fade smoothly. Most of a
    // skid lies behind the camera: a piece wholly behind it is left out, and
    // a point gets its vertices only once a piece drawn needs them.
    struct Corner {
      Vec3 l, r;
      Color c;
      bool behind = false;
      bool made = false;
      uint32_t il = 0, ir = 0;
    };
    auto make = [&](Corner& k) {
      if (k.made) return;
      k.il = pushVertex(k.l, 0, 0, k.c);
      k.ir = pushVertex(k.r, 1, 0, k.c);
      k.made = true;
    };
    Corner prev;
    size_t last = 0;  // the latest point kept
    for (size_t i = 0; i < count; ++i) {
      const Vec3 p = at(i);
      if (i > 0 && i + 1 < count) {
        const Vec3 next = at(i + 1), from = at(last);
        const Vec3 d0 = p - from, d1 = next - p;
        const float d = dot(d0, d1);
        if (d > 0 && d * d >= kTrailStraight * d0.sqrLength() * d1.sqrLength() &&
            (next - from).sqrLength() <= kTrailPieceMax * kTrailPieceMax)
          continue;
      }
      last = i;
      const Vec3 tangent = at(std::min(i + 1, count - 1)) - at(i > 0 ? i - 1 : 0);
      Vec3 side = cross(tangent, camPos - p).normalized();
      // Age 0 is the newest end: start width and colour there.
      const float a = age(i);
      const float half = 0.5f * lerpUnclamped(t->startWidth, t->endWidth, a);
      const Color c{lerpUnclamped(t->startColor.r, t->endColor.r, a), lerpUnclamped(t->startColor.g, t->endColor.g, a),
                    lerpUnclamped(t->startColor.b, t->endColor.b, a), lerpUnclamped(t->startColor.a, t->endColor.a, a)};
      Corner cur{p - side * half, p + side * half, c, dot(p - camPos, camForward) < -half};
      if (i > 0 && !(prev.behind && cur.behind)) {
        make(prev);
        make(cur);
        pushQuad(prev.il, prev.ir, cur.ir, cur.il);
      }
      prev = cur;
    }
  }
}

void SceneRenderer::buildParticles(const SceneWalk& walk, const ParticleSim& sim, Vec3 right, Vec3 up) {
  static const float kUv[4] = {0, 0, 1, 1};
  for (const ParticleEffect* e : walk.particles) {
    const float half = e->size * 0.5f;
    const Vec3 rx = right * half, uy = up * half;
    const float life = e->lifetime > 0 ? e->lifetime : 1.0f;
    for (const ParticleSim::Particle& p : sim.particlesOf(*e)) {
      Color c = e->color;
      c.a = clamp01(c.a) * clamp01(1.0f - p.age / life);
      quad(p.pos - rx - uy, p.pos + rx - uy, p.pos + rx + uy, p.pos - rx + uy, kUv, c);
    }
  }
}

void SceneRenderer::buildLabels(const SceneWalk& walk, FontAtlas& font, Vec3 camPos, Vec3 camForward, Vec3 camRight,
                                Vec3 camUp) {
  // Far ones first: drawn over the scene, a near label covers a far one.
  labelOrder_.clear();
  for (const TextLabel3D* l : walk.labels)
    if (l->isDrawn())
      labelOrder_.push_back({l, dot(l->transform().position() - camPos, camForward),
                             static_cast<uint32_t>(labelOrder_.size())});
  // Equal depths keep the walk's order (a plain sort allocates nothing).
  std::sort(labelOrder_.begin(), labelOrder_.end(), [](const LabelAt& a, const LabelAt& b) {
    return a.depth != b.depth ? a.depth > b.depth : a.order < b.order;
  });
  for (const LabelAt& at : labelOrder_) {
    const TextLabel3D* l = at.label;
    if (at.depth <= 0) continue;  // behind the camera
    const std::string& s = l->text();
    const Transform& t = l->transform();
    const Vec3 ls = t.lossyScale();
    const Vec3 right = (l->billboard ? camRight : t.right()) * ls.x;
    const Vec3 up = (l->billboard ? camUp : t.up()) * ls.y;
    const float k = l->size / font.lineSkip();  // world units per atlas pixel
    // Block size in atlas pixels.
    float blockW = 0;
    int lines = 0;
    for (size_t a = 0; a <= s.size();) {
      size_t b = s.find('\n', a);
      if (b == std::string::npos) b = s.size();
      blockW = std::max(blockW, font.measure(std::string_view(s).substr(a, b - a)));
      ++lines;
      a = b + 1;
    }
    const float blockH = font.lineSkip() * static_cast<float>(lines);
    const int ax = static_cast<int>(l->anchor) % 3, ay = static_cast<int>(l->anchor) / 3;
    // Offset of the block's top-left from the label's point, atlas pixels (x right, y up).
    const float left = -blockW * 0.5f * static_cast<float>(ax);
    const float top = blockH * 0.5f * static_cast<float>(ay);
    const Vec3 origin = t.position();
    Color col = l->color;
    col.a = clamp01(col.a);
    int line = 0;
    for (size_t a = 0; a <= s.size(); ++line) {
      size_t b = s.find('\n', a);
      if (b == std::string::npos) b = s.size();
      const std::string_view text = std::string_view(s).substr(a, b - a);
      const float w = font.measure(text);
      float pen = left + (blockW - w) * 0.5f * static_cast<float>(ax);
      const float lineTop = top - font.lineSkip() * static_cast<float>(line);
      const char* p = text.data();
      const char* end = p + text.size();
      char32_t prev = 0;
      while (p < end) {
        const char32_t c = FontAtlas::nextCodePoint(p, end);
        pen += font.kerning(prev, c);
        const FontAtlas::Glyph& g = font.glyph(c);
        if (g.width > 0) {
          const float x0 = pen + g.offsetX, x1 = x0 + g.width;
          const float y1 = lineTop, y0 = lineTop - g.height;
          auto P = [&](float x, float y) { return origin + right * (x * k) + up * (y * k); };
          const float uv[4] = {g.u0, g.v0, g.u1, g.v1};
          quad(P(x0, y0), P(x1, y0), P(x1, y1), P(x0, y1), uv, col);
        }
        pen += g.advance;
        prev = c;
      }
      a = b + 1;
    }
  }
}

void SceneRenderer::draw(World& w, const SceneWalk& walk, const Viewport& vp, FontAtlas& font,
                         const ParticleSim& particles) {
  stats_ = {};
  ++frame_;
  glViewport(vp.x, vp.y, vp.width, vp.height);
  glEnable(GL_SCISSOR_TEST);
  glScissor(vp.x, vp.y, vp.width, vp.height);
  Camera* cam = Camera::main(w);
  if (!cam) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  const Color cc = cam->clearColor;
  glClearColor(cc.r, cc.g, cc.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  const Transform& ct = cam->transform();
  const Vec3 camPos = ct.position();
  const Quat camRot = ct.rotation();
  const Mat4 view = Mat4::view(camPos, camRot);
  const float aspect = static_cast<float>(vp.width) / static_cast<float>(vp.height);
  const Mat4 proj = Mat4::perspective(cam->fieldOfView(), aspect, cam->nearClip(), cam->farClip());
  const Mat4 viewProj = proj * view;
  frustum_ = Frustum::fromViewProj(viewProj);

  const RenderSettings& rs = w.renderSettings();
  fogDensity_ = rs.fog ? std::max(0.0f, rs.fogDensity) : 0.0f;

  // Instances.
  instances_.clear();
  items_.clear();
  for (MeshRenderer* r : walk.meshRenderers) {
    const MeshFilter* f = r->meshFilter();
    if (!f) continue;
    const MeshCache::Entry* e = meshes_.get(f->sharedMesh());
    const Transform& t = r->transform();
    addInstance(e, t.position(), t.rotation(), t.lossyScale(), r->sharedMaterial().get(), view);
  }
  for (SkinnedMeshRenderer* r : walk.skinnedRenderers) {
    const MeshCache::Entry* e = meshes_.get(r->sharedMesh());
    const GameObject* rootObj = r->rootBone.get();
    const Transform& t = rootObj ? rootObj->transform() : r->transform();
    addInstance(e, t.position(), t.rotation(), t.lossyScale(), r->sharedMaterial().get(), view);
  }
  std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
  sorted_.resize(instances_.size());
  for (size_t i = 0; i < items_.size(); ++i) sorted_[i] = instances_[items_[i].instance];
  stats_.instances = static_cast<int>(items_.size());
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  const size_t bytes = sorted_.size() * sizeof(Instance);
  if (bytes > instanceCapacity_) {
    instanceCapacity_ = std::max(bytes, instanceCapacity_ * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr, GL_STREAM_DRAW);
  } else {
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr, GL_STREAM_DRAW);  // orphan
  }
  if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), sorted_.data());
  size_t firstTransparent = 0;
  while (firstTransparent < items_.size() && !(items_[firstTransparent].key & kTransparentBit)) ++firstTransparent;

  // Dynamic geometry: trails (drawn before transparent meshes), then
  // particles and labels (after them).
  dyn_.clear();
  dynIdx_.clear();
  const Vec3 camForward = camRot * Vec3::forward();
  buildTrails(walk, w.time().time(), camPos, camForward);
  const size_t trailEnd = dynIdx_.size();
  const Vec3 camRight = camRot * Vec3::right(), camUp = camRot * Vec3::up();
  buildParticles(walk, particles, camRight, camUp);
  const size_t particleEnd = dynIdx_.size();
  buildLabels(walk, font, camPos, camForward, camRight, camUp);
  const size_t labelEnd = dynIdx_.size();
  stats_.dynamicVertices = static_cast<int>(dyn_.size());
  if (labelEnd) {
    glBindVertexArray(dynVao_);
    const size_t ibytes = labelEnd * sizeof(uint32_t);
    if (ibytes > dynIdxCapacity_) dynIdxCapacity_ = std::max(ibytes, dynIdxCapacity_ * 2);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(dynIdxCapacity_), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ibytes), dynIdx_.data());
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, dynVbo_);
    const size_t dbytes = dyn_.size() * sizeof(DynVertex);
    if (dbytes > dynCapacity_) dynCapacity_ = std::max(dbytes, dynCapacity_ * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(dynCapacity_), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(dbytes), dyn_.data());
  }

  const Vec3 toLight = lighting.towardLight.normalized();

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  glDisable(GL_BLEND);
  // Of the program in use.
  auto setView = [&](const ViewUniforms& u) {
    glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, viewProj.m);
    glUniform3f(u.cam, camPos.x, camPos.y, camPos.z);
    glUniform3f(u.camForward, camForward.x, camForward.y, camForward.z);
    glUniform1f(u.fogDensity, fogDensity_);
    glUniform3f(u.fogColor, rs.fogColor[0], rs.fogColor[1], rs.fogColor[2]);
  };
  for (const MeshProgram& m : meshPrograms_) {
    glUseProgram(m.shader.id());
    setView(m.view);
    glUniform3f(m.light, toLight.x, toLight.y, toLight.z);
    glUniform3f(m.lightColor, lighting.light.r, lighting.light.g, lighting.light.b);
    glUniform3f(m.sky, lighting.ambientSky.r, lighting.ambientSky.g, lighting.ambientSky.b);
    glUniform3f(m.ground, lighting.ambientGround.r, lighting.ambientGround.g, lighting.ambientGround.b);
  }
  drawItems(0, firstTransparent);

  // Everything after this is blended and leaves the depth buffer alone.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  auto useDyn = [&](int kind) {
    const DynProgram& d = dynPrograms_[kind];
    glUseProgram(d.shader.id());
    setView(d.view);
    if (kind == kLabels) {
      glUniform1i(d.font, 0);
      glActiveTexture(GL_TEXTURE0);
      font.setPointFiltering(rs.pointFilteredFont);
      font.bind();
    }
    glBindVertexArray(dynVao_);
    glDisable(GL_CULL_FACE);
  };
  if (trailEnd > 0) {
    useDyn(kTrails);
    drawDyn(0, trailEnd);
  }
  if (firstTransparent < items_.size()) {
    glEnable(GL_CULL_FACE);
    drawItems(firstTransparent, items_.size());
  }
  if (particleEnd > trailEnd) {
    useDyn(kParticles);
    drawDyn(trailEnd, particleEnd);
  }
  if (labelEnd > particleEnd) {
    useDyn(kLabels);
    glDisable(GL_DEPTH_TEST);
    drawDyn(particleEnd, labelEnd);
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glBindVertexArray(0);
  if (frame_ % 120 == 0) meshes_.sweep();
}

}  // namespace bv
