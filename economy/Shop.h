// The gold wallet and the car roster of the game scene.
//
// Stored gold lives in the settings store ("Gold") and every operation reads
// and writes it there (no cached copy); gold earned during a run is staged
// in currentGold until the stage manager's game end applies it. The roster
// is the children of carsRoot in their colour variants (economy/Roster.h);
// the "Car"+index keys say which entries are unlocked and "selectedCar"
// which one is the player's. On creation the selected entry is cloned into
// the scene and handed to the stage manager, streaming, the chase camera and
// the UI manager; every later swap destroys the previous car with its three
// rig root objects.
//
// Gold sums saturate at the 32-bit limits instead of overflowing.
#pragma once

#include <string>

#include "core/Component.h"
#include "core/Ref.h"

namespace bv {

class CarFollow;
class GameObject;
class StageManager;
class StreamingManager;
class UIManager;
class vehicleController;

class Shop : public Comp<Shop> {
 public:
  static constexpr int kDefaultGold = 200;

  Ref<GameObject> carsRoot;                // its children, in order, are the car templates
  Ref<StageManager> stageManager;          // receives the new player car
  Ref<StreamingManager> streamingManager;  // its playerCar follows the swap
  Ref<CarFollow> carFollow;                // its playerCar (the car object) follows the swap
  Ref<UIManager> uiManager;                // its playerCar follows the swap
  int selectedCar = 0;                     // roster index of the selected car

  // ---- gold ----
  void GainGold(int gainGold);
  void GainCurrentGold(int gainGold);
  // Stored gold; 0 when the key is missing (or there is no store).
  int GetGold() const;
  void SetGold(int gold);
  int GetCurrentGold() const { return currentGold; }
  void ApplyCurrentGold();
  // Spends `useGold` if that much is stored; false (and nothing spent) if not.
  // A negative amount is refused: spending must never add gold.
  bool UseGold(int useGold);

  // ---- roster ----
  // 1 when roster entry `index` is unlocked, 0 when locked or unknown.
  int IsCarUnlocked(int index) const;
  // Writes 1 unless it is there already (then false).
  bool UnlockCar(int index);
  // Selection only; the player car is swapped by ChangeCarToSelected.
  void SelectCar(int index);
  // Clones the selected entry into the scene as the player car. A selection
  // that matches no entry falls back to entry 0 and stores that.
  void ChangeCarToSelected();

  // Number of roster entries under carsRoot.
  int rosterSize() const;
  // The clone that is the scene's player car, or null.
  GameObject* currentCarObject() const { return currentCar.get(); }

  static std::string carKey(int index) { return "Car" + std::to_string(index); }

  void onCreate() override;
  void visitRefs(RefVisitor& v) override {
    v(carsRoot);
    v(stageManager);
    v(streamingManager);
    v(carFollow);
    v(uiManager);
    v(currentCar);
  }

 private:
  // Clones entry (template k, colour i) and hands it over; the old car goes.
  void swapIn(GameObject& tpl, int colour, int variants);
  void log(const std::string& line) const;

  int currentGold = 0;      // gold staged during the run
  Ref<GameObject> currentCar;  // the clone that is the player car
};

}  // namespace bv
