// Routes the primary pointer between the UI and the game.
//
// The rule: a press belongs to whoever it starts on, until it is released.
//  - While the simulated advertisement is up it covers the screen and takes
//    every press; a release on its close button (pressed there too) closes
//    it early (no reward), a tap elsewhere on it counts as a click on the ad.
//    A press the game held when the ad opened is released for the game.
//  - Otherwise the topmost widget under the press that is a raycast target
//    is found (drawing order: later on top), and from it the nearest object
//    up its parents (itself first) that carries an interactable button, a
//    scroll bar or a slider that is a raycast target. If there is one, the
//    press is the UI's: a button is clicked when the press is released over
//    that same button; a scroll bar or slider follows the pointer while held.
//  - Every other press (on empty screen, on a panel, text or image, or on a
//    greyed button) is the game's, which sees it as the driving finger.
// The game never sees a press the UI took: for its whole length the pointer
// reads as up, so no driving pressed/held/released edges come from it.
#pragma once

#include "core/Input.h"
#include "core/Ref.h"
#include "engine/render/SceneWalk.h"

namespace bv {

class World;
class AdViewer;
class UIButton;
class UIScrollbar;
class UISlider;

class UiPointer {
 public:
  // Blocked: a press that began before the ad opened; nobody gets it.
  enum class Owner { None, Game, Button, Scrollbar, Slider, Ad, AdClose, Blocked };

  // One frame's primary pointer in UI reference pixels. Returns whether the
  // game should see the pointer held this frame. `ads` may be null.
  bool route(World& w, AdViewer* ads, bool down, Vec2 refPos);

  Owner owner() const { return owner_; }
  // The button under a UI press, for drawing it pressed; null otherwise.
  UIButton* pressedButton() const;

 private:
  // The widget handler at `p` in the current scene, as the rule above says.
  void pick(World& w, Vec2 p, UIButton*& button, UIScrollbar*& bar, UISlider*& slider);
  static void dragSlider(UISlider& s, Vec2 p);

  Owner owner_ = Owner::None;
  bool wasDown_ = false;
  Ref<UIButton> button_;
  Ref<UIScrollbar> bar_;
  Ref<UISlider> slider_;
  SceneWalk walk_;
};

}  // namespace bv
