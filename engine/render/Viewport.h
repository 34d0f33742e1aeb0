// Where the portrait game screen sits in the window, and the pointer
// mapping between window pixels, game pixels and UI reference pixels.
//
// The game always sees a 540 x 960 portrait screen shape: the viewport is
// the largest rect of that aspect that fits in the window's drawable area,
// centred, with black bars around it (letterbox or pillarbox). The 3D scene
// and the UI are both drawn inside it; Input's screen size is its size and
// the pointer is given relative to its bottom-left corner, so game code
// works as on a phone of that resolution.
#pragma once

#include "core/Input.h"

namespace bv {

struct Viewport {
  int x = 0, y = 0;          // bottom-left corner in drawable pixels (GL convention)
  int width = 1, height = 1; // drawable pixels
  float refScale = 1.0f;     // drawable pixels per UI reference pixel

  // The largest centred 540:960 rect inside a drawable area of w x h
  // (sizes below 1 count as 1).
  static Viewport fit(int drawableW, int drawableH);

  // A drawable-pixel position with the origin top-left (as SDL reports it)
  // to game pixels, origin bottom-left of the viewport. Not clamped: a
  // pointer on a bar lies outside [0, width) x [0, height).
  Vec2 gameFromDrawableTopLeft(float px, float py, int drawableH) const;
  // Game pixels to UI reference pixels.
  Vec2 referenceFromGame(Vec2 g) const { return {g.x / refScale, g.y / refScale}; }
};

}  // namespace bv
