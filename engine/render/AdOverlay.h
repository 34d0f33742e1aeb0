// The simulated full-screen advertisement as the player sees it: where its
// parts sit on the reference screen (540 x 960, origin bottom-left). The UI
// renderer draws it and the pointer router hit-tests its close button from
// the same numbers.
#pragma once

#include "core/ui/Widget.h"

namespace bv {

struct AdOverlay {
  // The close button, top right.
  static UIRect closeButton() { return {540.0f - 16.0f - 72.0f, 960.0f - 16.0f - 72.0f, 72.0f, 72.0f}; }
  // The countdown ring, top left.
  static UIRect countdown() { return {16.0f, 960.0f - 16.0f - 72.0f, 72.0f, 72.0f}; }
  // The advertised product's card in the middle.
  static UIRect card() { return {50.0f, 300.0f, 440.0f, 360.0f}; }
};

}  // namespace bv
