// A text label in the 3D scene (the "+100", "×2" pop-ups over traffic).
//
// Plain data: the renderer draws `text` (UTF-8) at the object's world pose,
// facing the camera when `billboard`, `size` world units per line, centred by
// `anchor`. Game code clones a template label, sets its text, moves and hides
// it.
#pragma once

#include <string>

#include "core/Component.h"
#include "core/Math.h"
#include "core/render/TextAnchor.h"

namespace bv {

class TextLabel3D : public Comp<TextLabel3D> {
 public:
  const std::string& text() const { return text_; }
  void setText(std::string t);
  // What the renderer draws: text set, visible, enabled, object shown.
  bool isDrawn() const;

  Color color;                               // RGBA
  float size = 1.0f;                         // line height, world units
  TextAnchor anchor = TextAnchor::MiddleCenter;
  bool billboard = true;                     // turns to face the camera
  bool visible = true;

 private:
  std::string text_;
};

}  // namespace bv
