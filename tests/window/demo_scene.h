// A small demo scene for the window tests: a green ground, coloured boxes,
// a camera, a UI panel with a text, a half-filled image and a button, and a
// 3D label. Built in its own file because the UI widget headers and the
// SDK set's headers cannot meet in one file (both define bv::HandlerList).
#pragma once

#include <memory>

#include "core/Math.h"
#include "core/ui/Widget.h"

namespace bv {

class World;
class GameObject;

struct DemoScene {
  std::shared_ptr<int> clicks = std::make_shared<int>(0);  // button clicks
  UIRect buttonRect;  // reference pixels
  UIRect imageRect;   // the whole image; its left half is filled
  Color ground{0.25f, 0.65f, 0.20f, 1};
  Color sky{0.45f, 0.65f, 0.90f, 1};
  Color button{0.90f, 0.10f, 0.60f, 1};
  Color image{1.00f, 0.50f, 0.00f, 1};
  Color label{0.00f, 1.00f, 1.00f, 1};
  GameObject* buttonObject = nullptr;
  GameObject* camera = nullptr;
};

DemoScene buildDemoScene(World& w);
void setButtonInteractable(GameObject* button, bool on);

}  // namespace bv
