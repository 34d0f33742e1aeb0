// The window front end's frame at the phone's size (540 x 960) on whatever
// GL the machine has (llvmpipe here): about 300 meshes of a road scene with
// traffic, labels, a trail, smoke, fog and a HUD. One iteration is one
// whole window frame (events, the World's frame, the scene walk, drawing,
// the swap) plus glFinish, so the GPU's share is counted too. Runs on
// SDL's offscreen driver; llvmpipe's threads are LP_NUM_THREADS (2 unless
// set), the figure to compare with a 60 fps (16.7 ms) and a 120 fps goal.
#ifdef BRISVANE_HAS_WINDOW

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>
#include <string>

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
#include "core/ui/UIImage.h"
#include "core/ui/UISlider.h"
#include "core/ui/UIText.h"
#include "engine/platform/window/WindowFrontEnd.h"
#include "engine/render/SceneRenderer.h"

namespace {

using namespace bv;

// Drives along +z and wraps around, so poses change every frame.
struct Drive : Comp<Drive> {
  float speed = 10;  // world units per second
  void tick() override {
    Vec3 p = transform().position();
    p.z += speed * world().time().deltaTime();
    // Subtracting the length rather than resetting to 0 keeps the overshoot, so 400.1 becomes 0.1
    // and the spacing between objects of equal speed survives the wrap.
    if (p.z > 400) p.z -= 400;
    transform().setPosition(p);
  }
};

// The pose is local to parent; with a null parent it is the world pose. Mesh and material are
// shared between objects, so changing one of them later would show on everything that uses it.
GameObject* meshObj(World& w, Transform* parent, const MeshPtr& m, const MaterialPtr& mat, Vec3 pos, Vec3 scale) {
  GameObject* o = w.createObject("m", parent);
  o->addComponent<MeshFilter>()->setSharedMesh(m);
  o->addComponent<MeshRenderer>()->setSharedMaterial(mat);
  o->transform().setLocalPosition(pos);
  o->transform().setLocalScale(scale);
  return o;
}

struct RoadScene {
  World w;
  // Counts what goes through add() only: 2 planes, 40 marks, 110 side boxes, 40 roadside pieces
  // and 18 cars of 6 parts make 300. Labels, trail, smoke and HUD are not in it.
  int meshes = 0;
  GameObject* camera = nullptr;

  RoadScene() {
    auto box = Mesh::box();
    auto wheel = Mesh::cylinder(0.4f, 0.3f, 12);
    auto plane = Mesh::plane(1, 1);
    MaterialPtr mats[8];
    // The steps keep each channel within 0 to 1: the last colour, i = 7, is 0.86, 0.31, 0.45.
    for (int i = 0; i < 8; ++i)
      mats[i] = Material::make("c" + std::to_string(i), {0.3f + 0.08f * i, 0.8f - 0.07f * i, 0.4f + 0.05f * (i % 3), 1});
    auto road = Material::make("road", {0.25f, 0.25f, 0.28f, 1});
    auto mark = Material::make("mark", {0.95f, 0.95f, 0.9f, 1});
    auto grass = Material::make("grass", {0.3f, 0.6f, 0.25f, 1});
    auto black = Material::make("tyre", {0.1f, 0.1f, 0.1f, 1});

    auto add = [&](Transform* parent, const MeshPtr& m, const MaterialPtr& mat, Vec3 p, Vec3 s) {
      ++meshes;
      return meshObj(w, parent, m, mat, p, s);
    };
    // The grass lies 0.01 below the road, because two planes at the same height would flicker
    // against each other in the depth test.
    add(nullptr, plane, grass, {0, -0.01f, 200}, {200, 1, 420});
    add(nullptr, plane, road, {0, 0, 200}, {12, 1, 420});
    for (int i = 0; i < 40; ++i) add(nullptr, box, mark, {0, 0.01f, i * 10.0f}, {0.2f, 0.02f, 3});
    for (int i = 0; i < 110; ++i) {
      const float side = i % 2 ? 1.0f : -1.0f;
      // Heights run from 4 to 16 in a fixed scatter, the same on each run. For i = 3 the box is 11
      // high at x = 12, z = 7.5; the integer i / 2 gives both sides of the road the same z, and h
      // / 2 stands the box on the ground.
      const float h = 4.0f + static_cast<float>((i * 37) % 13);
      add(nullptr, box, mats[i % 8], {side * (12 + (i % 3) * 2.0f), h / 2, (i / 2) * 7.5f}, {6, h, 6});
    }
    for (int i = 0; i < 20; ++i) {
      add(nullptr, wheel, mats[2], {(i % 2 ? 8.0f : -8.0f), 1.5f, i * 20.0f + 5}, {3, 8, 3});
      add(nullptr, box, grass, {(i % 2 ? 8.0f : -8.0f), 4.0f, i * 20.0f + 5}, {2.5f, 2.5f, 2.5f});
    }
    for (int i = 0; i < 18; ++i) {
      GameObject* car = w.createObject("car");
      // The car object has no mesh itself: Drive moves this root and the six parts and the label
      // follow as children, so one moving pose changes a small hierarchy each frame.
      car->transform().setPosition({(i % 3 - 1) * 3.5f, 0, i * 20.0f + 10});
      car->addComponent<Drive>()->speed = 6.0f + (i % 4);
      Transform* ct = &car->transform();
      add(ct, box, mats[(i * 3) % 8], {0, 0.8f, 0}, {1.8f, 0.8f, 4});
      add(ct, box, mats[(i * 5) % 8], {0, 1.5f, -0.3f}, {1.6f, 0.6f, 2});
      for (int k = 0; k < 4; ++k) add(ct, wheel, black, {k % 2 ? 0.9f : -0.9f, 0.4f, k < 2 ? 1.3f : -1.3f}, Vec3::one());
      if (i % 2 == 0) {
        GameObject* l = w.createObject("label", ct);
        auto* t = l->addComponent<TextLabel3D>();
        // The literal is split because a hex escape takes in every hex digit that follows, so the
        // 2 would otherwise become part of the \x97 escape. The two bytes are the UTF-8
        // multiplication sign.
        t->setText(i % 4 ? "+120$" : "\xC3\x97" "2");
        t->color = {1, 0.9f, 0.2f, 1};
        t->size = 1.2f;
        l->transform().setLocalPosition({0, 4, -6});
      }
    }
    camera = w.createObject("camera");
    camera->addComponent<Camera>()->setClipPlanes(0.3f, 400);
    camera->transform().setPosition({0, 7, -12});
    camera->transform().lookAt({0, 0, 20});
    camera->addComponent<Drive>()->speed = 8;

    GameObject* skid = w.createObject("skid");
    skid->transform().setPosition({1, 0.05f, 2});
    skid->addComponent<TrailRenderer>()->startColor = {0.1f, 0.1f, 0.1f, 0.8f};
    // The same speed as the camera keeps the trail 14 units ahead of it and in view, except for
    // the 1.75 seconds when the trail has wrapped and the camera has not.
    skid->addComponent<Drive>()->speed = 8;
    GameObject* smoke = w.createObject("smoke");
    auto* pe = smoke->addComponent<ParticleEffect>();
    pe->rate = 60;
    pe->size = 0.8f;
    pe->lifetime = 1.5f;
    pe->speed = 1.5f;
    pe->color = {0.8f, 0.8f, 0.8f, 0.6f};
    pe->gravity = -0.1f;
    smoke->transform().setParent(&skid->transform(), false);

    w.renderSettings().fog = true;
    w.renderSettings().fogDensity = 0.004f;

    GameObject* hud = w.createObject("hud");
    auto* panel = hud->addComponent<Widget>();
    panel->anchorMin = {0, 0};
    panel->anchorMax = {1, 1};
    panel->size = {0, 0};
    panel->color.a = 0;  // a clear frame: the HUD's texts and buttons draw, not a white sheet
    GameObject* score = w.createObject("score", &hud->transform());
    auto* st = score->addComponent<UIText>();
    st->anchorMin = st->anchorMax = {0.5f, 1};
    st->offset = {0, -60};
    st->size = {500, 80};
    st->setFontSize(44);
    st->setText("1250+36$");
    GameObject* bar = w.createObject("energy", &hud->transform());
    auto* sl = bar->addComponent<UISlider>();
    sl->anchorMin = sl->anchorMax = {0.5f, 1};
    sl->offset = {0, -130};
    sl->size = {400, 24};
    sl->setValue(0.7f);
    sl->raycastTarget = false;
    for (int i = 0; i < 2; ++i) {
      GameObject* hint = w.createObject("hint", &hud->transform());
      auto* im = hint->addComponent<UIImage>();
      im->sprite = i ? "arrow-right" : "arrow-left";
      im->anchorMin = im->anchorMax = {i ? 0.8f : 0.2f, 0.2f};
      im->size = {90, 90};
      im->color = {1, 1, 1, 0.7f};
    }
  }
};

void BM_WindowFrame540x960(benchmark::State& state) {
  // The final 0 leaves a value from the environment in force. This has to come before the window
  // opens, since llvmpipe reads the variable when it starts up.
  setenv("LP_NUM_THREADS", "2", 0);
  // Static because the benchmark library may call this function several times while it settles the
  // iteration count; the window and scene are built once and later calls carry on from where the
  // traffic stood. Declared in this order, the front end is destroyed before the World it draws.
  static std::unique_ptr<RoadScene> scene;
  static std::unique_ptr<WindowFrontEnd> fe;
  if (!fe) {
    scene = std::make_unique<RoadScene>();
    WindowOptions o;
    o.offscreen = true;
    o.sound = false;
    // With vsync on, the swap would wait for the display and the figure would show the refresh
    // rate instead of the cost.
    o.vsync = false;
    // Game time per frame is fixed, so a slow machine moves the scene as far per frame as a fast
    // one: a car at speed 6 goes 0.1 units.
    o.fixedFrameSeconds = 1.0f / 60.0f;
    std::string error;
    fe = WindowFrontEnd::open(o, error);
    if (!fe) {
      state.SkipWithError(error.c_str());
      return;
    }
    for (int i = 0; i < 30; ++i) fe->frame(scene->w, nullptr);  // warm caches and glyphs
    // Drains the drawing queued by the warm-up, which the first timed frame would otherwise pay
    // for.
    fe->finish();
  }
  for (auto _ : state) {
    fe->frame(scene->w, nullptr);
    fe->finish();
  }
  const SceneRenderer::Stats& st = fe->scene().stats();
  state.counters["meshes"] = scene->meshes;
  state.counters["drawn"] = st.instances;
  state.counters["drawCalls"] = st.drawCalls;
  // The rate divides by the measured time, so 180 frames in 3 seconds read as 60.
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

// Wall time is needed because llvmpipe draws on threads of its own, whose work the main thread's
// CPU time would miss.
BENCHMARK(BM_WindowFrame540x960)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

#endif  // BRISVANE_HAS_WINDOW
