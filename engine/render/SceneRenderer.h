// Draws the 3D scene through the main camera: lit meshes with their
// material colours, fog, trails as ribbons, particles as camera-facing
// quads and 3D text labels.
//
// Input is the frame's SceneWalk (only objects active in the hierarchy,
// enabled components). Meshes are drawn instanced: every visible renderer
// becomes one instance (its pose, material colour and emission) of its
// mesh's upload in the MeshCache. Objects outside the camera's frustum are
// skipped. Opaque instances go near to far in a few bands of distance and,
// inside a band, by mesh (one draw call per mesh and band, whatever the
// materials): a software rasteriser pays for every pixel it shades, and
// near things drawn first hide the ground and the road under them before
// they are shaded; the bands keep the draw calls few. Transparent materials
// are drawn after the opaque pass, back to front, blended. Lighting is one
// directional light plus a sky/ground ambient; it is the same everywhere,
// so Renderer::probeAnchor changes nothing here. Fog is exponential squared
// in the view depth, from World::renderSettings(): worked out at the
// vertices of small meshes and per pixel on big ones, where the curve
// would bend across a triangle. 3D labels are drawn last, over the scene (a
// pop-up inside a car still reads), far ones first. A skinned renderer has
// no bone weights to bend by, so its mesh is drawn rigidly at its root bone
// (or at its own object without one), which is where its bounds are.
//
// Every per-frame list keeps its capacity: after the first frames drawing
// allocates nothing on the CPU side, and meshes are uploaded only when
// they change (MeshCache).
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/Math.h"
#include "engine/render/GlShader.h"
#include "engine/render/Mat4.h"
#include "engine/render/MeshCache.h"

namespace bv {

class World;
class Camera;
class SceneWalk;
class FontAtlas;
class ParticleSim;
struct Viewport;

struct SceneLighting {
  Vec3 towardLight{-0.40f, 0.85f, -0.35f};  // direction to the sun, normalised when used
  Color light{0.72f, 0.70f, 0.66f, 1};      // sun colour and strength
  Color ambientSky{0.52f, 0.56f, 0.64f, 1};  // ambient on faces pointing up
  Color ambientGround{0.30f, 0.29f, 0.28f, 1};  // ... and pointing down
};

class SceneRenderer {
 public:
  struct Stats {
    int instances = 0;  // meshes drawn
    int culled = 0;     // meshes outside the frustum
    int drawCalls = 0;  // mesh draw calls
    int triangles = 0;  // mesh triangles drawn
    int dynamicVertices = 0;  // trails, particles and labels
  };

  SceneRenderer() = default;
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;
  ~SceneRenderer();

  // Needs a current GL 3.3 core context; false with error() set on failure.
  bool init();
  const std::string& error() const { return error_; }

  // Clears the viewport to the camera's colour (black without a main
  // camera, and then draws nothing) and draws the scene into it.
  void draw(World& w, const SceneWalk& walk, const Viewport& vp, FontAtlas& font, const ParticleSim& particles);

  SceneLighting lighting;
  const Stats& stats() const { return stats_; }
  MeshCache& meshes() { return meshes_; }

 private:
  struct Instance {
    float row[3][4];      // the model matrix's top three rows
    float invScaleSq[3];  // turns local normals into world normals with the rows
    float color[4];
    float emission[4];    // rgb, a = 1 when on
  };
  struct Item {
    uint64_t key;
    uint32_t instance;
    const MeshCache::Entry* mesh;
    bool mirrored;
    bool fogPerPixel;
  };
  struct LabelAt {
    const class TextLabel3D* label;
    float depth;     // view depth, world units
    uint32_t order;  // in the walk
  };
  struct DynVertex {
    float pos[3];
    float uv[2];  // across a particle's disc, or in the font atlas
    float color[4];
  };
  // The effects' programs: trails plain, particles as soft discs, labels
  // from the font atlas.
  enum DynKind { kTrails = 0, kParticles = 1, kLabels = 2, kDynKinds = 3 };
  // The camera and fog uniforms every program has.
  struct ViewUniforms {
    GLint viewProj = -1, cam = -1, camForward = -1, fogDensity = -1, fogColor = -1;
    void find(const GlShader& s);
  };
  struct DynProgram {
    GlShader shader;
    ViewUniforms view;
    GLint font = -1;
  };
  // Meshes: fogged at the vertices [0] or, for the few big ones, per pixel [1].
  struct MeshProgram {
    GlShader shader;
    ViewUniforms view;
    GLint light = -1, lightColor = -1, sky = -1, ground = -1;
  };

  void addInstance(const MeshCache::Entry* e, Vec3 pos, Quat rot, Vec3 scale, const class Material* mat,
                   const Mat4& view);
  void drawItems(size_t from, size_t to);
  // Points a mesh's vertex array at the instance buffer (once per array when
  // base instances are available; before every draw otherwise).
  void bindInstances(const MeshCache::Entry& e, size_t firstInstance);
  void buildTrails(const SceneWalk& walk, double now, Vec3 camPos, Vec3 camForward);
  void buildParticles(const SceneWalk& walk, const ParticleSim& sim, Vec3 camRight, Vec3 camUp);
  void buildLabels(const SceneWalk& walk, FontAtlas& font, Vec3 camPos, Vec3 camForward, Vec3 camRight, Vec3 camUp);
  void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, const float uv[4], const Color& col);
  uint32_t pushVertex(Vec3 p, float u, float v, const Color& c);  // its index
  void pushQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);  // two triangles a b c, a c d
  // Draws the effect triangles of indices [fromIndex, toIndex).
  void drawDyn(size_t fromIndex, size_t toIndex);

  MeshProgram meshPrograms_[2];
  DynProgram dynPrograms_[kDynKinds];
  float fogDensity_ = 0;  // this frame's, 0 without fog
  bool baseInstance_ = false;  // glDrawElementsInstancedBaseInstance is there (GL 4.2 or ARB_base_instance)
  GLuint instanceVbo_ = 0;
  size_t instanceCapacity_ = 0;
  GLuint dynVao_ = 0, dynVbo_ = 0, dynEbo_ = 0;
  size_t dynCapacity_ = 0, dynIdxCapacity_ = 0;
  MeshCache meshes_;
  Frustum frustum_;
  std::vector<Instance> instances_, sorted_;
  std::vector<Item> items_;
  std::vector<DynVertex> dyn_;
  std::vector<uint32_t> dynIdx_;  // effect triangles: vertices shared within a ribbon or a quad
  std::vector<LabelAt> labelOrder_;
  Stats stats_;
  uint64_t frame_ = 0;
  std::string error_;
};

}  // namespace bv
