/*
 * Builds one fixed picture in the given world and returns what is needed to check it. Camera and
 * meshes come first, then a 3D label, then a full-screen panel holding a title, a half-filled bar
 * and a button. Colours run from the DemoScene defaults into the objects, so pixels can be
 * compared with the same values that drew them. Clicks come back through a counter shared with the
 * button's handler.
 */
#include "demo_scene.h"

#include "core/GameObject.h"
#include "core/World.h"
#include "core/render/Camera.h"
#include "core/render/Material.h"
#include "core/render/Mesh.h"
#include "core/render/MeshFilter.h"
#include "core/render/MeshRenderer.h"
#include "core/render/TextLabel3D.h"
#include "core/ui/UIButton.h"
#include "core/ui/UIImage.h"
#include "core/ui/UIText.h"

namespace bv {

namespace {

// Each object gets its own material, while the mesh can be shared: only the by-value copy of the
// pointer is moved from.
GameObject* meshObject(World& w, const char* name, MeshPtr mesh, Color c, Vec3 pos, Vec3 scale = Vec3::one()) {
  GameObject* o = w.createObject(name);
  o->addComponent<MeshFilter>()->setSharedMesh(std::move(mesh));
  o->addComponent<MeshRenderer>()->setSharedMaterial(Material::make(name, c));
  o->transform().setPosition(pos);
  o->transform().setLocalScale(scale);
  return o;
}

}  // namespace

DemoScene buildDemoScene(World& w) {
  DemoScene d;
  GameObject* cam = w.createObject("Main Camera");
  auto* c = cam->addComponent<Camera>();
  c->clearColor = d.sky;
  cam->transform().setPosition({0, 6, -12});
  cam->transform().lookAt({0, 0, 10});
  d.camera = cam;

  meshObject(w, "Ground", Mesh::plane(60, 160), d.ground, {0, 0, 40});
  auto box = Mesh::box();
  // Each box centre is at half its y scale (1 for 2, 1.5 for 3), which rests a unit box on the
  // ground at y 0.
  meshObject(w, "Red", box, {0.85f, 0.15f, 0.10f, 1}, {-3, 1, 6}, {2, 2, 2});
  meshObject(w, "Blue", box, {0.15f, 0.30f, 0.90f, 1}, {3, 1, 8}, {2, 2, 2});
  meshObject(w, "Yellow", box, {0.95f, 0.85f, 0.10f, 1}, {0, 1.5f, 16}, {3, 3, 3});

  GameObject* label = w.createObject("Label");
  auto* l = label->addComponent<TextLabel3D>();
  // The literal is split because a hex escape swallows every hex digit after it; joined, the 2
  // would become part of the escape.
  l->setText("\xC3\x97" "2");  // ×2
  l->color = d.label;
  l->size = 2.0f;
  label->transform().setPosition({3, 4, 8});

  GameObject* panel = w.createObject("Panel");
  auto* pw = panel->addComponent<Widget>();
  pw->anchorMin = {0, 0};
  pw->anchorMax = {1, 1};
  pw->size = {0, 0};
  pw->color = {1, 1, 1, 0};  // a container, not a backdrop

  GameObject* title = w.createObject("Title", &panel->transform());
  auto* t = title->addComponent<UIText>();
  t->anchorMin = t->anchorMax = {0.5f, 1};
  t->pivot = {0.5f, 1};
  t->offset = {0, -20};
  t->size = {500, 80};
  t->setFontSize(48);
  t->setText("120+36$ \xC3\xB7" "3");
  t->color = {1, 1, 1, 1};

  GameObject* img = w.createObject("Bar", &panel->transform());
  auto* im = img->addComponent<UIImage>();
  im->anchorMin = im->anchorMax = {0.5f, 1};
  im->pivot = {0.5f, 1};
  im->offset = {0, -120};
  im->size = {400, 40};
  im->fill = UIImage::Fill::Horizontal;
  im->setFillAmount(0.5f);
  im->color = d.image;
  // Read only after anchors, pivot, offset and size are set; a later layout change would leave the
  // stored rectangle behind.
  d.imageRect = im->screenRect();

  GameObject* b = w.createObject("Button", &panel->transform());
  auto* btn = b->addComponent<UIButton>();
  btn->anchorMin = btn->anchorMax = {0.5f, 0};
  btn->pivot = {0.5f, 0};
  btn->offset = {0, 120};
  btn->size = {240, 90};
  btn->color = d.button;
  // The handler keeps its own shared_ptr to the counter, because `d` is a local that is returned.
  auto clicks = d.clicks;
  btn->onClick.add([clicks] { ++*clicks; });
  d.buttonRect = btn->screenRect();
  d.buttonObject = b;
  GameObject* bl = w.createObject("ButtonLabel", &b->transform());
  auto* blt = bl->addComponent<UIText>();
  blt->anchorMin = {0, 0};
  blt->anchorMax = {1, 1};
  blt->size = {0, 0};
  blt->setText("GO");
  blt->setFontSize(40);
  return d;
}

// `button` must carry a UIButton, as DemoScene::buttonObject does.
void setButtonInteractable(GameObject* button, bool on) { button->getComponent<UIButton>()->interactable = on; }

}  // namespace bv
