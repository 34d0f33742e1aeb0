// The in-game panel's steering hints: they fade out over the first 5 s the
// panel is shown (alpha = 1 - t / 5, not clamped; the front end clamps when
// drawing), the right one always in the left one's colour. It can also show
// the count-down number.
#pragma once

#include "core/Component.h"
#include "core/Ref.h"

namespace bv {

class UIImage;
class UIText;

class InGameUI : public Comp<InGameUI> {
 public:
  static constexpr float kFadeSeconds = 5.0f;

  Ref<UIText> countNumber;  // the count-down number
  Ref<UIImage> left;        // left steering hint
  Ref<UIImage> right;       // right steering hint

  // Shows the count-down number or hides it, and restarts the fade. Nothing
  // in the game's own flow calls it; a panel animation or a control may.
  void BeginGame(bool isCounting);

  float elapsed() const { return curTime; }

  void tick() override;
  void visitRefs(RefVisitor& v) override {
    v(countNumber);
    v(left);
    v(right);
  }

 private:
  float curTime = 0;  // scaled seconds since the fade began
};

}  // namespace bv
