// A button. The UI front end calls click() when the pointer is released on
// it; the scene wires its handlers to game operations.
#pragma once

#include "core/ui/HandlerList.h"
#include "core/ui/Widget.h"

namespace bv {

class UIButton : public Comp<UIButton, Widget> {
 public:
  bool interactable = true;  // a button that is not ignores clicks

  // Runs the click handlers, in the order added. Nothing (false) when not
  // interactable, disabled, or its object is not active in the hierarchy.
  bool click();

  HandlerList<> onClick;
};

}  // namespace bv
