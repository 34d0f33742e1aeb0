#include "ads/ADManagerForThisGame.h"

#include <string>

#include "core/GameObject.h"
#include "economy/LevelUpManager.h"
#include "economy/WinACarScene.h"
#include "stage/StageManager.h"

namespace bv {

void ADManagerForThisGame::ProcessThisGamesReward() {
  if (!isAdClosed) return;
  if (isRewardSuccess) grant(rewardIndex);
  // Every closed ad, rewarded or not, gives the time back.
  setTimeScale(1.0f);
}

void ADManagerForThisGame::grant(int rewardType) {
  // A missing reference is a scene error; say so instead of crashing.
  auto missing = [this](const char* what, int type) {
    log(std::string("Reward ") + std::to_string(type) + " not granted: no " + what + " is set");
  };
  switch (rewardType) {
    case SAVEME:
      if (StageManager* s = stageManager.get())
        s->SuccessFreeSaveMe();
      else
        missing("stageManager", rewardType);
      break;
    case FREECOIN:
      if (StageManager* s = stageManager.get())
        s->SuccessFreeCoin();
      else
        missing("stageManager", rewardType);
      break;
    case PRESENT:
      if (WinACarScene* w = winScene.get()) {
        w->WinNewCar(true);
        if (GameObject* button = w->winACarADButton.get()) button->setActive(false);
      } else {
        missing("winScene", rewardType);
      }
      break;
    case UPGRADE1:
    case UPGRADE2:
    case UPGRADE3:
      if (LevelUpManager* l = levelUpManager.get())
        l->LevelUpWithAD(rewardType - UPGRADE1);
      else
        missing("levelUpManager", rewardType);
      break;
    default:
      break;  // not a reward type: nothing to grant
  }
}

}  // namespace bv
