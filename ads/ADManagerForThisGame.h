// The game's ad manager: ADManager plus the mapping from the requested
// reward type to the operation that grants it (a continue, free gold, a
// present car or an upgrade level). The save-me, free-gold and present
// controls call RequestReward with 0, 1 and 2 (scene wiring); the upgrade
// screen calls it with 3 + track.
#pragma once

#include "ads/ADManager.h"

namespace bv {

class LevelUpManager;
class StageManager;
class WinACarScene;

class ADManagerForThisGame : public Comp<ADManagerForThisGame, ADManager> {
 public:
  enum RewardType : int { SAVEME = 0, FREECOIN = 1, PRESENT = 2, UPGRADE1 = 3, UPGRADE2 = 4, UPGRADE3 = 5 };

  Ref<StageManager> stageManager;      // continues and free gold
  Ref<WinACarScene> winScene;          // the present box
  Ref<LevelUpManager> levelUpManager;  // upgrade levels

  // After a closed ad: grants the reward of rewardIndex when it was earned,
  // then sets the time scale to 1 (rewarded or not, interstitials too).
  void ProcessThisGamesReward() override;

  void visitRefs(RefVisitor& v) override {
    ADManager::visitRefs(v);
    v(stageManager);
    v(winScene);
    v(levelUpManager);
  }

 private:
  void grant(int rewardType);
};

}  // namespace bv
