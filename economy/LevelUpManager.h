// The upgrade shop: three tracks whose stored levels ("LevelUp0..2") the
// player raises with gold, or by a rewarded advertisement once the track's
// offer is armed (after enableUpgradeCount gold upgrades in this scene, or as
// soon as the gold is short). Each level gives a ratio in [0, 1] that the
// stage manager feeds into the run. The frame tick refreshes labels, buttons
// and advertisement markers. Per-scene counts and flags start afresh at every
// scene load; the levels persist.
//
// Per-track lists are scene data and expected to hold three entries each
// (validateLevelUpManager); a short list never crashes the tick: the missing
// widget is simply not touched and a missing number reads as 0.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/Component.h"
#include "core/Ref.h"

namespace bv {

class ADManagerForThisGame;
class GameObject;
class Shop;
class UIButton;
class UISlider;
class UIText;

class LevelUpManager : public Comp<LevelUpManager> {
 public:
  enum LevelUpType : int { FISHES = 0, WEIGHT = 1, ENERGY = 2, LEVELUP_COUNT = 3 };

  std::vector<Ref<UIButton>> levelUpButtons;  // upgrade button per track
  std::vector<Ref<GameObject>> levelUpADs;    // upgrade-by-advertisement marker per track
  std::vector<Ref<UIText>> levelUpLV;         // level label per track
  std::vector<Ref<UIText>> levelUpPrice;      // price label per track
  std::vector<Ref<UISlider>> testSlider;      // test control: sets a track's level
  std::vector<int> levelUpBasePrices;         // gold, first upgrade
  std::vector<int> levelUpAddPrices;          // gold added per level
  std::vector<int> levelUpMax;                // highest numbered level
  Ref<Shop> shop;                             // gold wallet

  static std::string levelKey(int index) { return "LevelUp" + std::to_string(index); }

  // Stored level of the track (0 when missing or unknown).
  int GetLevelUpLV(int index) const;
  // Gold for the next upgrade; saturates rather than overflowing.
  int GetLevelUpPrice(int index) const;
  // Level above levelUpMax (an unknown track counts as at its maximum).
  bool IsLeveUpMax(int index) const;
  bool HasLevelUpPrice(int index) const;
  // min(level / levelUpMax, 1), kept within [0, 1]; 1 for a maximum below 1.
  float GetLevelUpLVRatio(int index) const;
  void LevelUp(int index);
  void LevelUpWithAD(int index);
  void TestSliderChanged(int index);

  // Read-only views of the per-scene state, for the screens and tests.
  bool offerArmed(int index) const { return valid(index) && levelUpADTime[index]; }
  bool adUpgradeDone(int index) const { return valid(index) && levelUpADDone[index]; }
  int goldUpgradesThisScene(int index) const { return valid(index) ? levelUpCount[index] : 0; }

  void onStart() override;
  void tick() override;
  void visitRefs(RefVisitor& v) override {
    v(levelUpButtons);
    v(levelUpADs);
    v(levelUpLV);
    v(levelUpPrice);
    v(testSlider);
    v(shop);
    v(adManager);
  }

 private:
  static bool valid(int index) { return index >= 0 && index < LEVELUP_COUNT; }
  // levelKey(index) of a valid index, made once.
  static const std::string& storedKey(int index);
  // GetLevelUpPrice for a level already read.
  int priceAt(int index, int level) const;
  void writeLevel(int index, int level);
  bool rewardAdReady() const;
  void log(const std::string& line) const;

  std::array<int, LEVELUP_COUNT> levelUpCount{};     // gold upgrades in this scene
  std::array<bool, LEVELUP_COUNT> levelUpADTime{};   // advertisement offer armed
  std::array<bool, LEVELUP_COUNT> levelUpADDone{};   // advertisement upgrade granted
  Ref<ADManagerForThisGame> adManager;               // found on start
  int enableUpgradeCount = 2;  // gold upgrades per track and scene before the offer
};

}  // namespace bv
