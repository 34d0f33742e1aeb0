/*
 * Turns app focus changes into a gold offer: losing focus or ending the scene stamps the clock,
 * and regaining focus runs CheckEarnGold, which may open the panel. The two Gain methods then
 * close it and pay earnGold, single or doubled, through Shop.
 */
#include "economy/OfflineGold.h"

#include <cstdint>

#include "core/GameObject.h"
#include "core/Math.h"
#include "core/World.h"
#include "core/ui/UIText.h"
#include "economy/Shop.h"
#include "economy/TimeStamp.h"

namespace bv {

void OfflineGold::onStart() {
  if (originalGoldButton) originalGoldButton->setActive(false);
}

void OfflineGold::tick() {
  // Tested before this frame's time is added, so the button shows one tick after the sum passes
  // the delay.
  if (time > kSingleButtonDelay && originalGoldButton) originalGoldButton->setActive(true);
  time += world().time().deltaTime();
}

void OfflineGold::onAppFocus(bool focused) {
  if (!focused) {
    if (timeStamp) timeStamp->Record();
  } else {
    CheckEarnGold();
  }
}

void OfflineGold::onDestroy() {
  if (timeStamp) timeStamp->Record();
}

void OfflineGold::CheckEarnGold() {
  if (!timeStamp) return;
  currentTimeStampUnit = timeStamp->GetCurrentTimeStampUnit();
  recordedTimeStampUnit = timeStamp->GetRecordTimeStampUnit();
  // In 64 bits: stamps near both 32-bit limits must not overflow. A clock
  // set back gives a negative difference: no offer, and the record stays.
  const int64_t away = int64_t{currentTimeStampUnit} - int64_t{recordedTimeStampUnit};
  if (away < kUnitsAway) return;
  if (earnGold > 0) {
    if (offlineUI) offlineUI->setActive(true);
    if (goldText) goldText->setText(std::to_string(satMul(earnGold, 2)));
  }
  // Restarts the count even when earnGold is 0, so a second focus gain cannot offer the same gap
  // again.
  timeStamp->Record();
}

void OfflineGold::Gain2XGold() {
  if (offlineUI) offlineUI->setActive(false);
  if (shop) shop->GainGold(satMul(earnGold, 2));
}

void OfflineGold::GainOriginalGold() {
  if (offlineUI) offlineUI->setActive(false);
  if (shop) shop->GainGold(earnGold);
}

}  // namespace bv
