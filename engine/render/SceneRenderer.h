// Draws the 3D scene through the main camera: lit meshes with their
// material colours, fog, trails as ribbons, particles as camera-facing
// quads and 3D text labels.
//
// Input is the frame's SceneWalk (only objects active in the hierarchy,
// enabled components). Meshes are drawn instanced: every visible renderer
// becomes one instance (its pose, material colour and emission) of its
// mesh's upload in the MeshCache; instances are sorted so one draw call
// covers all opaque renderers of a mesh, whatever their materials. Objects
// outside the camera's frustum are skipped. Transparent materials are drawn
// after the opaque pass, back to front, blended. Lighting is one
// directional light plus a sky/ground ambient; it is the same everywhere,
// so Renderer::probeAnchor changes nothing here. Fog is exponential squared
// per pixel, from World::renderSettings(). A skinned renderer has no bone
// weights to bend by, so its mesh is drawn rigidly at its root bone (or at
// its own object without one), which is where its bounds are.
//
// Every per-frame list keeps its capacity: after the first frames drawing
// allocates nothing on the CPU side.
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
  };
  struct DynVertex {
    float pos[3];
    float uv[2];
    float color[4];
    float mode;  // 0 plain, 1 soft disc, 2 font atlas
  };

  void addInstance(const MeshCache::Entry* e, Vec3 pos, Quat rot, Vec3 scale, const class Material* mat,
                   const Mat4& view);
  void drawItems(size_t from, size_t to);
  void buildTrails(const SceneWalk& walk, double now, Vec3 camPos);
  void buildParticles(const SceneWalk& walk, const ParticleSim& sim, Vec3 camRight, Vec3 camUp);
  void buildLabels(const SceneWalk& walk, FontAtlas& font, Vec3 camRight, Vec3 camUp);
  void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, const float uv[4], const Color& col, float mode);
  void pushVertex(Vec3 p, float u, float v, const Color& c, float mode);

  GlShader meshShader_, dynShader_;
  GLint uMeshViewProj_ = -1, uMeshCam_ = -1, uMeshFogDensity_ = -1, uMeshFogColor_ = -1, uMeshLight_ = -1,
        uMeshLightColor_ = -1, uMeshSky_ = -1, uMeshGround_ = -1;
  GLint uDynViewProj_ = -1, uDynCam_ = -1, uDynFogDensity_ = -1, uDynFogColor_ = -1, uDynFont_ = -1;
  GLuint instanceVbo_ = 0;
  size_t instanceCapacity_ = 0;
  GLuint dynVao_ = 0, dynVbo_ = 0;
  size_t dynCapacity_ = 0;
  MeshCache meshes_;
  Frustum frustum_;
  std::vector<Instance> instances_, sorted_;
  std::vector<Item> items_;
  std::vector<DynVertex> dyn_;
  Stats stats_;
  uint64_t frame_ = 0;
  std::string error_;
};

}  // namespace bv
