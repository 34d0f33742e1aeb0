// The save-me countdown on the save-me panel: runs down countTime seconds of
// scaled time while the panel is shown, shows the number of the current
// second, fills the timer image within each second and ticks the panel's
// own sound source at every new number. The UI manager restarts it (Init)
// at every opening and polls IsTimeOver.
#pragma once

#include "core/Component.h"
#include "core/Ref.h"

namespace bv {

class AudioSource;
class UIImage;
class UIText;

class SaveMeUI : public Comp<SaveMeUI> {
 public:
  Ref<UIImage> timerImage;  // fill 0..1 within the current second
  Ref<UIText> timerText;    // remaining whole seconds
  float countTime = 1;      // seconds of the countdown

  // Arms the countdown with countTime.
  void Init() { time = countTime; }
  // The remaining time dropped below zero.
  bool IsTimeOver() const { return time < 0; }

  float remaining() const { return time; }

  void tick() override;
  void visitRefs(RefVisitor& v) override {
    v(timerImage);
    v(timerText);
  }

 private:
  float time = 0;        // remaining seconds
  int curTimeInt = -1;   // number shown in the previous frame
};

}  // namespace bv
