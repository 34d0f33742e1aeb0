/*
 * Turns the pointer's state into presses, drags and releases, and settles who owns a press at the
 * moment it starts. route() compares `down` with the value of the previous call, so it has to run
 * each frame, also while nothing is held. A press asks pick() for a handler; later frames go to
 * the stored owner, and the release clears it. Handlers are kept as Refs and fetched again on use,
 * with a null result skipped.
 */
#include "engine/render/UiPointer.h"

#include "core/GameObject.h"
#include "core/World.h"
#include "core/ui/UIButton.h"
#include "core/ui/UIScrollbar.h"
#include "core/ui/UISlider.h"
#include "engine/render/AdOverlay.h"
#include "engine/render/AdViewer.h"

namespace bv {

UIButton* UiPointer::pressedButton() const { return owner_ == Owner::Button ? button_.get() : nullptr; }

void UiPointer::pick(World& w, Vec2 p, UIButton*& button, UIScrollbar*& bar, UISlider*& slider) {
  button = nullptr;
  bar = nullptr;
  slider = nullptr;
  walk_.collect(w);
  const Widget* top = nullptr;
  // The list is in drawing order, so walking it backwards meets the topmost widget first; one with
  // raycastTarget off lets the press through to what lies below.
  for (auto it = walk_.widgets.rbegin(); it != walk_.widgets.rend(); ++it) {
    const Widget* wd = it->widget;
    if (wd->raycastTarget && it->rect.contains(p)) {
      top = wd;
      break;
    }
  }
  if (!top) return;
  // Starting at the hit widget itself and climbing lets a label pass its press to the button that
  // holds it.
  for (const Transform* t = &top->transform(); t; t = t->parent()) {
    const GameObject* o = t->gameObject();
    if (auto* b = o->getComponent<UIButton>(); b && b->enabled()) {
      if (b->interactable) button = b;
      return;  // a greyed button ends the search: the press is the game's
    }
    if (auto* s = o->getComponent<UIScrollbar>(); s && s->enabled() && s->raycastTarget) {
      bar = s;
      return;
    }
    if (auto* s = o->getComponent<UISlider>(); s && s->enabled() && s->raycastTarget) {
      slider = s;
      return;
    }
  }
}

void UiPointer::dragSlider(UISlider& s, Vec2 p) {
  const UIRect r = s.screenRect();
  if (r.w <= 0) return;
  // With r.x 100 and r.w 200, a pointer at 150 gives t 0.25, so a 0..10 slider is set to 2.5;
  // outside the rect it stays at the nearer end.
  const float t = clamp01((p.x - r.x) / r.w);
  s.setValue(s.minValue() + (s.maxValue() - s.minValue()) * t);
}

bool UiPointer::route(World& w, AdViewer* ads, bool down, Vec2 p) {
  const bool pressed = down && !wasDown_;
  const bool released = !down && wasDown_;
  wasDown_ = down;
  AdOnScreen ad;
  // adUp implies a non-null `ads`, so the calls through it below need no check of their own.
  const bool adUp = ads && ads->showing(ad);

  if (pressed) {
    button_.reset();
    bar_.reset();
    slider_.reset();
    if (adUp) {
      owner_ = AdOverlay::closeButton().contains(p) && ad.closeButton ? Owner::AdClose : Owner::Ad;
    } else {
      UIButton* b;
      UIScrollbar* s;
      UISlider* sl;
      pick(w, p, b, s, sl);
      if (b) {
        owner_ = Owner::Button;
        button_ = b;
      } else if (s && s->beginDrag(s->alongFromPoint(p))) {
        owner_ = Owner::Scrollbar;
        bar_ = s;
      } else if (sl) {
        owner_ = Owner::Slider;
        slider_ = sl;
        dragSlider(*sl, p);
      } else {
        owner_ = Owner::Game;
      }
    }
  } else if (down) {
    if (owner_ == Owner::Scrollbar) {
      if (UIScrollbar* s = bar_.get()) s->dragTo(s->alongFromPoint(p));
    } else if (owner_ == Owner::Slider) {
      if (UISlider* s = slider_.get()) dragSlider(*s, p);
    }
  } else if (released) {
    switch (owner_) {
      case Owner::Button:
        if (UIButton* b = button_.get()) {
          UIButton* now;
          UIScrollbar* s;
          UISlider* sl;
          // Picking again at the release cancels the click if the pointer slid off, or if the
          // button was greyed or covered meanwhile.
          pick(w, p, now, s, sl);
          if (now == b) b->click();
        }
        break;
      case Owner::Scrollbar:
        if (UIScrollbar* s = bar_.get()) s->endDrag();
        break;
      case Owner::AdClose:
        if (adUp && AdOverlay::closeButton().contains(p)) ads->closeNow();
        break;
      case Owner::Ad:
        if (adUp && !AdOverlay::closeButton().contains(p)) ads->clickAd();
        break;
      default: break;
    }
    owner_ = Owner::None;
    button_.reset();
    bar_.reset();
    slider_.reset();
  }
  // An ad covers everything: a press that began under it before it opened
  // ends for the game and for the UI (a held scroll bar lets go).
  if (adUp && owner_ != Owner::None && owner_ != Owner::Ad && owner_ != Owner::AdClose && owner_ != Owner::Blocked) {
    if (UIScrollbar* s = bar_.get(); s && owner_ == Owner::Scrollbar) s->endDrag();
    // Blocked lasts until the release, so an ad that closes during the hold does not hand the old
    // press back to the game.
    owner_ = Owner::Blocked;
    button_.reset();
    bar_.reset();
    slider_.reset();
  }
  return down && owner_ == Owner::Game;
}

}  // namespace bv
