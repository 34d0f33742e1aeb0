/*
 * Sums scaled frame time and writes it to both hints as a falling alpha.
 */
#include "ui/InGameUI.h"

#include "core/GameObject.h"
#include "core/World.h"
#include "core/ui/UIImage.h"
#include "core/ui/UIText.h"

namespace bv {

void InGameUI::BeginGame(bool isCounting) {
  if (countNumber) countNumber->gameObject()->setActive(isCounting);
  curTime = 0;
}

void InGameUI::tick() {
  curTime += world().time().deltaTime();
  // Not clamped: it keeps falling below 0 after 5 s.
  const float alpha = 1.0f - curTime / kFadeSeconds;
  if (left) left->color.a = alpha;
  // Without a left hint the right one keeps its own r, g and b and only fades.
  if (right) {
    Color c = left ? left->color : right->color;
    c.a = alpha;
    right->color = c;
  }
}

}  // namespace bv
