// Offline gold: a fixed reward for coming back after 20 units (minutes by
// default) or more away.
//
// The time is recorded (TimeStamp) at every focus loss and when the scene
// ends; each focus gain compares the current stamp with the record, both
// converted into units first. The panel shows twice the amount, which its
// main control grants; the single amount's control appears 2 s after start.
// The offer is not stored: closing the game with the panel up loses it.
#pragma once

#include "core/Component.h"
#include "core/Ref.h"

namespace bv {

class GameObject;
class Shop;
class TimeStamp;
class UIText;

class OfflineGold : public Comp<OfflineGold> {
 public:
  static constexpr int kUnitsAway = 20;          // units away that earn the offer
  static constexpr float kSingleButtonDelay = 2;  // seconds before the single-amount control

  Ref<TimeStamp> timeStamp;        // the clock
  int currentTimeStampUnit = 0;    // current stamp in units, from the last check
  int recordedTimeStampUnit = 0;   // recorded stamp in units, from the last check
  int earnGold = 0;                // single amount of the offer
  Ref<GameObject> offlineUI;       // the offline-gold panel
  Ref<UIText> goldText;            // shows the doubled amount
  Ref<Shop> shop;                  // gold wallet
  Ref<GameObject> originalGoldButton;  // takes the single amount

  void CheckEarnGold();
  void Gain2XGold();
  void GainOriginalGold();

  void onStart() override;
  void tick() override;
  void onAppFocus(bool focused) override;
  void onDestroy() override;
  void visitRefs(RefVisitor& v) override {
    v(timeStamp);
    v(offlineUI);
    v(goldText);
    v(shop);
    v(originalGoldButton);
  }

 private:
  float time = 0;  // scaled seconds since the first tick
};

}  // namespace bv
