/*
 * Counts the armed time down by the scaled frame time and derives text, image fill and tick sound
 * from one number.
 */
#include "ui/SaveMeUI.h"

#include "core/Math.h"
#include "core/World.h"
#include "core/audio/AudioSource.h"
#include "core/ui/UIImage.h"
#include "core/ui/UIText.h"

namespace bv {

void SaveMeUI::tick() {
  time -= world().time().deltaTime();
  // Number of the current second: 5 for [4, 5), 1 for (-1, 1).
  const int n = satAdd(truncToInt(time), 1);
  if (timerText) timerText->setText(std::to_string(n));
  // At 4.3 s left, n is 5 and the fill 0.7.
  if (timerImage) timerImage->setFillAmount(static_cast<float>(n) - time);
  if (n != curTimeInt) {
    if (auto* tickSound = getComponent<AudioSource>()) tickSound->play();
    curTimeInt = n;
  }
}

}  // namespace bv
