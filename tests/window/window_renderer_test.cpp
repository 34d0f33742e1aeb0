// What the renderer draws, read back from captured frames: the front-face
// rule, batching, culling of hidden things, fog, trails and particles.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>

#include "core/GameObject.h"
#include "core/World.h"
#include "core/render/Camera.h"
#include "core/render/Material.h"
#include "core/render/Mesh.h"
#include "core/render/MeshFilter.h"
#include "core/render/MeshRenderer.h"
#include "core/render/ParticleEffect.h"
#include "core/render/TextLabel3D.h"
#include "core/render/TrailRenderer.h"
#include "core/render/Animator.h"
#include "core/ui/UIImage.h"
#include "engine/render/SceneRenderer.h"
#include "window_test_util.h"

namespace bv {
namespace {

using namespace wintest;

// A camera at z = -10 looking along +z at a black background.
struct Stage {
  World w;
  Stage() {
    GameObject* cam = w.createObject("Camera");
    cam->addComponent<Camera>()->clearColor = {0, 0, 0, 1};
    cam->transform().setPosition({0, 0, -10});
  }
  GameObject* add(const char* name, MeshPtr mesh, Color c, Vec3 pos, Vec3 scale = Vec3::one()) {
    GameObject* o = w.createObject(name);
    o->addComponent<MeshFilter>()->setSharedMesh(std::move(mesh));
    o->addComponent<MeshRenderer>()->setSharedMaterial(Material::make(name, c));
    o->transform().setPosition(pos);
    o->transform().setLocalScale(scale);
    return o;
  }
  // Runs `frames` frames, calling `before` (if given) with the frame's index
  // ahead of each, and returns the last one's picture.
  Png render(int frames = 1, SceneRenderer::Stats* stats = nullptr, const std::function<void(int)>& before = {}) {
    ScratchDir dir;
    WindowOptions o = testOptions(0);
    o.screenshotAt = {static_cast<uint64_t>(frames)};
    o.screenshotDir = dir.path();
    std::string error;
    auto fe = WindowFrontEnd::open(o, error);
    EXPECT_NE(fe, nullptr) << error;
    if (!fe) return {};
    for (int i = 0; i < frames; ++i) {
      if (before) before(i);
      fe->frame(w, nullptr);
    }
    if (stats) *stats = fe->scene().stats();
    return loadPng(dir.file("frame-" + std::string(6 - std::to_string(frames).size(), '0') + std::to_string(frames) + ".png"));
  }
};

const uint8_t* middle(const Png& p) { return p.at(p.width / 2, p.height / 2); }

// A yellow trail that keeps its points for 100 s, on an object of its own.
TrailRenderer* addYellowTrail(Stage& s, float width) {
  auto* trail = s.w.createObject("trail")->addComponent<TrailRenderer>();
  trail->startColor = trail->endColor = {1, 1, 0, 1};
  trail->startWidth = trail->endWidth = width;
  trail->time = 100;
  return trail;
}

int yellowPixels(const Png& p) {
  int n = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) n += p.at(x, y)[0] > 200 && p.at(x, y)[1] > 200 && p.at(x, y)[2] < 50;
  return n;
}
bool black(const uint8_t* c) { return c[0] < 8 && c[1] < 8 && c[2] < 8; }

// A square in the x-y plane, clockwise seen from -z (facing the camera).
MeshPtr facingSquare(bool reversed) {
  auto m = std::make_shared<Mesh>("square");
  m->setVertices({{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}});
  if (reversed) m->setTriangles({0, 2, 1, 0, 3, 2});
  else m->setTriangles({0, 1, 2, 0, 2, 3});
  m->recalculateNormals();
  m->recalculateBounds();
  return m;
}

TEST(SceneRenderer, DrawsFrontFacesAsTheMeshRuleSaysAndCullsBackFaces) {
  {
    Stage s;
    s.add("front", facingSquare(false), {1, 0, 0, 1}, {0, 0, 0}, {3, 3, 3});
    const Png p = s.render();
    ASSERT_TRUE(p.ok());
    EXPECT_GT(middle(p)[0], 100);  // lit red
    EXPECT_LT(middle(p)[1], 40);
  }
  {
    Stage s;
    s.add("back", facingSquare(true), {1, 0, 0, 1}, {0, 0, 0}, {3, 3, 3});
    EXPECT_TRUE(black(middle(s.render())));
  }
  {
    // A mirroring scale turns the winding around on screen; the front face
    // still shows (a mirrored car is seen from outside, not inside out).
    Stage s;
    s.add("mirrored", facingSquare(false), {1, 0, 0, 1}, {0, 0, 0}, {-3, 3, 3});
    EXPECT_GT(middle(s.render())[0], 100);
  }
  {
    Stage s;
    s.add("mirrored back", facingSquare(true), {1, 0, 0, 1}, {0, 0, 0}, {-3, 3, 3});
    EXPECT_TRUE(black(middle(s.render())));
  }
  {
    // The library's quad follows the same rule.
    Stage s;
    s.add("quad", Mesh::quad(6, 6), {0, 1, 0, 1}, {0, 0, 0});
    EXPECT_GT(middle(s.render())[1], 100);
  }
}

TEST(SceneRenderer, RenderersSharingAMeshShareOneUploadAndOneDrawCall) {
  Stage s;
  auto box = Mesh::box();
  std::vector<MaterialPtr> mats;
  for (int i = 0; i < 6; ++i) mats.push_back(Material::make("m", {0.2f * i, 0.5f, 1 - 0.15f * i, 1}));
  for (int i = 0; i < 60; ++i) {
    GameObject* o = s.add("box", box, {}, {static_cast<float>(i % 10) - 4.5f, static_cast<float>(i / 10) - 2.5f, 10});
    o->getComponent<MeshRenderer>()->setSharedMaterial(mats[static_cast<size_t>(i) % mats.size()]);
  }
  s.add("floor", Mesh::plane(20, 20), {0.5f, 0.5f, 0.5f, 1}, {0, -4, 10});
  // Hidden objects and disabled renderers are not drawn at all.
  s.add("hidden", box, {1, 1, 1, 1}, {0, 0, 5})->setActive(false);
  s.add("disabled", box, {1, 1, 1, 1}, {0, 0, 5})->getComponent<MeshRenderer>()->setEnabled(false);
  // Nor is what lies behind the camera.
  s.add("behind", box, {1, 1, 1, 1}, {0, 0, -30});
  SceneRenderer::Stats st;
  const Png p = s.render(2, &st);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(st.instances, 61);
  EXPECT_EQ(st.culled, 1);
  EXPECT_EQ(st.drawCalls, 2);
  EXPECT_GE(distinctColours(p), 6);
}

TEST(SceneRenderer, FogPullsFarThingsTowardTheFogColour) {
  auto draw = [](bool fog) {
    Stage s;
    s.add("far", Mesh::box(), {1, 0, 0, 1}, {0, 0, 190}, {40, 40, 1});
    s.w.renderSettings().fog = fog;
    s.w.renderSettings().fogDensity = 0.005f;
    s.w.renderSettings().fogColor[0] = 0.2f;
    s.w.renderSettings().fogColor[1] = 0.9f;
    s.w.renderSettings().fogColor[2] = 0.2f;
    const Png p = s.render();
    const uint8_t* c = middle(p);
    return std::array<int, 3>{c[0], c[1], c[2]};
  };
  const auto clear = draw(false), foggy = draw(true);
  EXPECT_LT(clear[1], 10);
  // exp(-(0.005 * 200)^2) = 0.37 of the box is left.
  EXPECT_GT(foggy[1], 120);
  EXPECT_LT(foggy[0], clear[0]);
}

TEST(SceneRenderer, SmallAndBigMeshesAreFoggedByTheSameCurve) {
  // Small meshes are fogged at their vertices, big ones per pixel; either
  // way the middle pixel, on the screen's axis at a known view depth, must
  // come out as exp(-(k d)^2) of the way from the fog colour to its clear
  // colour.
  struct Case {
    const char* name;
    MeshPtr mesh;
    Vec3 pos, scale;
    Quat rot;
    float depth;  // of the point under the middle pixel
  };
  const Case cases[] = {
      {"small box, front face", Mesh::box(), {0, 0, 110}, {12, 12, 1}, Quat::identity(), 119.5f},
      {"small plane, tilted", Mesh::plane(1, 1), {0, 0, 150}, {20, 1, 20}, Quat::euler(-60, 0, 0), 160},
      {"big wall, front face", Mesh::box(), {0, 0, 190}, {60, 60, 1}, Quat::identity(), 199.5f},
  };
  const float k = 0.005f;
  const float fog[3] = {0.2f, 0.9f, 0.2f};
  for (const Case& c : cases) {
    auto draw = [&](bool on) {
      Stage s;
      s.add("thing", c.mesh, {1, 0, 0, 1}, c.pos, c.scale)->transform().setRotation(c.rot);
      s.w.renderSettings().fog = on;
      s.w.renderSettings().fogDensity = k;
      for (int i = 0; i < 3; ++i) s.w.renderSettings().fogColor[i] = fog[i];
      const Png p = s.render();
      const uint8_t* m = middle(p);
      return std::array<int, 3>{m[0], m[1], m[2]};
    };
    const auto clear = draw(false), foggy = draw(true);
    ASSERT_GT(clear[0], 40) << c.name << ": the thing is under the middle pixel";
    const float left = std::exp(-(k * c.depth) * (k * c.depth));
    for (int i = 0; i < 3; ++i) {
      const float want = 255 * fog[i] + (clear[i] - 255 * fog[i]) * left;
      EXPECT_NEAR(foggy[i], want, 3) << c.name << ", channel " << i;
    }
  }
}

TEST(SceneRenderer, TrailsAndParticlesShowUp) {
  Stage s;
  Transform& t = addYellowTrail(s, 1.0f)->transform();
  GameObject* fx = s.w.createObject("sparks");
  auto* pe = fx->addComponent<ParticleEffect>();
  pe->color = {0, 1, 1, 1};
  pe->rate = 0;
  pe->burst = 50;
  pe->speed = 1;
  pe->size = 0.6f;
  pe->lifetime = 5;
  fx->transform().setPosition({3, 3, 0});
  // The trail is laid by moving its object over a few frames.
  SceneRenderer::Stats st;
  const Png p = s.render(12, &st, [&](int i) { t.setPosition({-4.0f + 0.5f * i, -3, 0}); });
  ASSERT_TRUE(p.ok());
  int cyan = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) cyan += p.at(x, y)[0] < 50 && p.at(x, y)[1] > 120 && p.at(x, y)[2] > 120;
  EXPECT_GT(yellowPixels(p), 1000);
  EXPECT_GT(cyan, 100);
  EXPECT_GT(st.dynamicVertices, 4 * 50);  // a quad of four vertices a particle
}

TEST(SceneRenderer, AStraightTrailIsDrawnInLongPiecesABentOneKeepsEveryPoint) {
  // 41 points 0.2 apart: straight, they make pieces of up to 2 units (and
  // the same ribbon on the screen); zig-zagging, every point is a corner.
  auto draw = [](bool zigzag, int* yellow) {
    Stage s;
    TrailRenderer* trail = addYellowTrail(s, 0.6f);
    trail->minVertexDistance = 0.05f;
    SceneRenderer::Stats st;
    const Png p = s.render(41, &st, [&](int i) {
      trail->transform().setPosition({-4.0f + 0.2f * i, zigzag && i % 2 ? 0.3f : 0.0f, 0});
    });
    *yellow = yellowPixels(p);
    return st.dynamicVertices;
  };
  int straightYellow = 0, bentYellow = 0;
  const int straight = draw(false, &straightYellow), bent = draw(true, &bentYellow);
  EXPECT_EQ(bent, 2 * 41);
  EXPECT_GE(straight, 2 * 5);  // 8 units in pieces of at most 2
  EXPECT_LE(straight, 2 * 6);
  EXPECT_GT(straightYellow, 1000);
  EXPECT_GT(bentYellow, 1000);
}

TEST(SceneRenderer, TheStretchOfATrailBehindTheCameraGetsNoVertices) {
  // A straight trail from 30 units behind the camera (z = -10) to 10 in
  // front of it: pieces of 2 units, of which only the ones reaching in
  // front of the camera are drawn, and the part in view still shows.
  Stage s;
  Transform& t = addYellowTrail(s, 0.6f)->transform();
  SceneRenderer::Stats st;
  const Png p = s.render(41, &st, [&](int i) { t.setPosition({0, -1, -40.0f + i}); });
  ASSERT_TRUE(p.ok());
  // Kept points every 2 units from z = -40 to 0; from z = -12 on they are drawn.
  EXPECT_EQ(st.dynamicVertices, 2 * 7);
  EXPECT_GT(yellowPixels(p), 1000);
}

TEST(SceneRenderer, FogFollowsTheDepthAcrossAGroundOfTwoHugeTriangles) {
  // A camera 2 units over a 20 km plane looking down the road: the ground
  // at the bottom of the screen is a few units away and clear; towards the
  // horizon it is fogged. A fog worked out at the plane's far-off corners
  // and spread over the triangles would fog the near ground too.
  Stage s;
  GameObject* cam = s.w.findObjectOfType<Camera>()->gameObject();
  cam->transform().setPositionAndRotation({0, 2, 0}, Quat::euler(20, 0, 0));
  s.add("ground", Mesh::plane(20000, 20000), {0, 1, 0, 1}, {0, 0, 0});
  s.w.renderSettings().fog = true;
  s.w.renderSettings().fogDensity = 0.02f;
  s.w.renderSettings().fogColor[0] = 1;
  s.w.renderSettings().fogColor[1] = 0;
  s.w.renderSettings().fogColor[2] = 1;
  const Png p = s.render();
  ASSERT_TRUE(p.ok());
  const uint8_t* nearGround = p.at(p.width / 2, p.height - 3);
  EXPECT_GT(nearGround[1], 120) << "green, near";
  EXPECT_LT(nearGround[0], 40);
  // The ground just under the horizon, some 100 units off, is mostly fog.
  int foggedRow = -1;
  for (int y = p.height - 1; y >= 0; --y)
    if (p.at(p.width / 2, y)[0] > 200 && p.at(p.width / 2, y)[2] > 200) {
      foggedRow = y;
      break;
    }
  EXPECT_GT(foggedRow, 0) << "fog shows towards the horizon";
}

TEST(SceneRenderer, ALabelStillReadsWhenItsPointIsInsideOrBehindAMesh) {
  Stage s;
  s.add("wall", Mesh::box(), {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0}, {6, 6, 1});
  GameObject* o = s.w.createObject("label");
  auto* l = o->addComponent<TextLabel3D>();
  l->setText("88");
  l->color = {0, 1, 1, 1};
  l->size = 2.0f;
  o->transform().setPosition({0, 0, 2});  // behind the wall, seen from z = -10
  const Png p = s.render();
  ASSERT_TRUE(p.ok());
  int cyan = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) cyan += p.at(x, y)[0] < 60 && p.at(x, y)[1] > 200 && p.at(x, y)[2] > 200;
  EXPECT_GT(cyan, 200);
}

TEST(SceneRenderer, NearThingsGoFirstInAFewBatchesNotOneDrawEach) {
  // Forty things of two meshes, taking turns from 5 to 300 units away:
  // drawn near to far in bands of distance, one draw call per mesh and
  // band (not one per thing), and the picture is the one the depth test
  // gives (the near box in front).
  Stage s;
  auto box = Mesh::box();
  auto square = facingSquare(false);
  for (int i = 0; i < 40; ++i) {
    const float z = 5.0f + 7.5f * static_cast<float>(i);
    s.add("far", i % 2 ? box : square, {0, 0, 1, 1}, {(i % 2 ? 1.0f : -1.0f) * 0.2f * z, 0, z});
  }
  s.add("near", box, {1, 0, 0, 1}, {0, 0, -5}, {2, 2, 0.5f});
  SceneRenderer::Stats st;
  const Png p = s.render(1, &st);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(st.instances, 41);
  EXPECT_GE(st.drawCalls, 2);
  EXPECT_LE(st.drawCalls, 12);
  EXPECT_GT(middle(p)[0], 100);
  EXPECT_LT(middle(p)[2], 40);
}

TEST(UiRenderer, TheNearPassPopUpRisesAndFadesWithItsAnimation) {
  auto brightest = [](bool animated, float t) {
    Stage s;
    GameObject* o = s.w.createObject("popup");
    auto* im = o->addComponent<UIImage>();
    im->size = {200, 100};  // centred on the screen
    im->color = {1, 0, 0, 1};
    if (animated) {
      auto* a = o->addComponent<Animator>();
      a->addState("Idle", 1.0f);
      a->addState("NearPassAni", 2.0f, false);
      a->play("NearPassAni", t);
    }
    const Png p = s.render();
    int best = 0;
    long sumY = 0, n = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        if (p.at(x, y)[0] > 8 && p.at(x, y)[1] < 8) {
          best = std::max<int>(best, p.at(x, y)[0]);
          sumY += y;
          ++n;
        }
    return std::pair<int, double>{best, n ? static_cast<double>(sumY) / n : -1.0};
  };
  const auto plain = brightest(false, 0), late = brightest(true, 0.9f);
  EXPECT_EQ(plain.first, 255);
  EXPECT_NEAR(plain.second, 480, 2);  // the middle row, counted from the top
  // Near its end it is a quarter as bright and has risen (smaller y from the top).
  EXPECT_NEAR(late.first, 64, 8);
  EXPECT_LT(late.second, plain.second - 50);
}

}  // namespace
}  // namespace bv
