/*
 * Holds two fixed tables: the component fields a widget can fill, with the widget kind and
 * placement each one needs, and the operations a button can run, with a flag for those the scene
 * has to offer. Both are plain data; no name is looked up and no widget is connected here. Each
 * function builds its table on its first call and afterwards hands out a read-only reference to
 * the same table. The two tables do not depend on each other, so they can be asked for in either
 * order.
 */
#include "scene/SceneBindings.h"

namespace bv {

// A row stands for one complete name, index included, so "LevelUpManager.levelUpLV[0]", "[1]" and
// "[2]" are three separate bindings, not one binding to an array. The prefix keeps equal field
// names apart: GarageScene.speedBar and WinACarScene.speedBar are two rows. The vector accepts a
// repeated name without complaint, so keep names unique when adding rows.
const std::vector<BindingInfo>& sceneBindings() {
  using K = BindKind;
  // The third value may be left out, and topLevel then takes its default, false:
  // "UIManager.mainUI" is marked as a direct child of the canvas, "UIManager.finger" is not. Do
  // not infer the kind from the name: soCloseText and lockImage are Object and so take any widget,
  // while timerText needs a Text and timerImage an Image.
  static const std::vector<BindingInfo> kAll = {
      // The eight panels.
      {"UIManager.mainUI", K::Object, true},
      {"UIManager.inGameUI", K::Object, true},
      {"UIManager.pauseUI", K::Object, true},
      {"UIManager.saveMeUI", K::Object, true},
      {"UIManager.resultUI", K::Object, true},
      {"UIManager.garageUI", K::Object, true},
      {"UIManager.winACarUI", K::Object, true},
      {"UIManager.coinUI", K::Object, true},
      // Head-up display and result texts.
      {"UIManager.finger", K::Object},
      {"UIManager.score1", K::Text},
      {"UIManager.score2", K::Text},
      {"UIManager.coinText", K::Text},
      {"UIManager.bestScore1", K::Text},
      {"UIManager.bestScore2", K::Text},
      {"UIManager.newBestScore", K::Text},
      {"UIManager.currentLevel", K::Text},
      {"UIManager.nextLevel", K::Text},
      {"UIManager.levelSlider", K::Slider},
      {"UIManager.saveMeFreeButton", K::Object},
      {"UIManager.saveMeCoinButton", K::Object},
      {"UIManager.freeCoinButton", K::Object},
      {"UIManager.freeCoinButton2", K::Object},
      {"UIManager.saveMeCoinText", K::Text},
      {"UIManager.levelModeUI", K::Object},
      {"UIManager.endlessModeUI", K::Object},
      {"UIManager.stageClear", K::Object},
      {"UIManager.nextStageButton", K::Object},
      {"UIManager.resultButtonUI", K::Object},
      {"UIManager.energySlider", K::Slider},
      {"UIManager.testRoot", K::Object},
      {"UIManager.testStageText", K::Text},
      {"UIManager.testSlider", K::Slider},
      // Stage manager widgets.
      {"StageManager.pauseTimerText", K::Text},
      {"StageManager.soCloseText", K::Object},
      // Save-me countdown and in-game hints.
      {"SaveMeUI.timerImage", K::Image},
      {"SaveMeUI.timerText", K::Text},
      {"InGameUI.countNumber", K::Text},
      {"InGameUI.left", K::Image},
      {"InGameUI.right", K::Image},
      // Upgrades, one per track.
      {"LevelUpManager.levelUpButtons[0]", K::Button},
      {"LevelUpManager.levelUpButtons[1]", K::Button},
      {"LevelUpManager.levelUpButtons[2]", K::Button},
      {"LevelUpManager.levelUpADs[0]", K::Object},
      {"LevelUpManager.levelUpADs[1]", K::Object},
      {"LevelUpManager.levelUpADs[2]", K::Object},
      {"LevelUpManager.levelUpLV[0]", K::Text},
      {"LevelUpManager.levelUpLV[1]", K::Text},
      {"LevelUpManager.levelUpLV[2]", K::Text},
      {"LevelUpManager.levelUpPrice[0]", K::Text},
      {"LevelUpManager.levelUpPrice[1]", K::Text},
      {"LevelUpManager.levelUpPrice[2]", K::Text},
      {"LevelUpManager.testSlider[0]", K::Slider},
      {"LevelUpManager.testSlider[1]", K::Slider},
      {"LevelUpManager.testSlider[2]", K::Slider},
      // Garage.
      {"GarageScene.scrollbar", K::Scrollbar},
      {"GarageScene.speedBar", K::Slider},
      {"GarageScene.selectCar", K::Object},
      {"GarageScene.lockImage", K::Object},
      {"GarageScene.selectedCar", K::Object},
      {"GarageScene.rankStar1Image", K::Object},
      {"GarageScene.rankStar2Image", K::Object},
      {"GarageScene.rankStar3Image", K::Object},
      // Win-a-car.
      {"WinACarScene.speedBar", K::Slider},
      {"WinACarScene.winACarButton", K::Object},
      {"WinACarScene.winACarADButton", K::Object},
      {"WinACarScene.changeToNewCarDialog", K::Object},
      {"WinACarScene.rankStar1Image", K::Object},
      {"WinACarScene.rankStar2Image", K::Object},
      {"WinACarScene.rankStar3Image", K::Object},
      // Offline gold.
      {"OfflineGold.offlineUI", K::Object},
      {"OfflineGold.goldText", K::Text},
      {"OfflineGold.originalGoldButton", K::Object},
  };
  // The table is static, so the reference stays valid after the call, and the names are views of
  // string literals, so a copied row stays readable too.
  return kAll;
}

// A widget carries its action as one string, with no separate argument. That is why the track
// number is part of the name, as in "upgrade0" to "upgrade2", and left and right are two actions.
const std::vector<ActionInfo>& sceneActions() {
  // Write the flag in each row: ActionInfo gives it no default, and a row without it would get
  // false and make the action optional. Actions are listed by name, not by operation: "retry" and
  // "restart" both lead to StageManager.Restart, yet only "retry" must be present.
  static const std::vector<ActionInfo> kAll = {
      {"start", true},          // level run: BeginGame, in-game panel
      {"endless", true},        // endless run: PlayEndlessMode
      {"pause", true},          // StageManager.Pause
      {"resume", true},         // StageManager.Play, in-game panel
      {"restart", false},       // StageManager.Restart from the pause panel
      {"continueAd", true},     // rewarded ad for a continue
      {"continueGold", true},   // StageManager.SaveMeCoin
      {"noThanks", true},       // UIManager.NoThanks
      {"retry", true},          // StageManager.Restart
      {"nextLevel", true},      // OtherScenes.ChangeToStageScene
      {"garage", true},         // OtherScenes.ChangeToGarageScene
      {"winACar", true},        // OtherScenes.ChangeToWinACarScene
      {"coin", false},          // OtherScenes.ChangeToCoinScene
      {"back", true},           // leave a side screen: result panel after a run, else main
      {"previous", false},      // UIManager.BackToEXScene
      {"garageLeft", true},     // GarageScene.Left
      {"garageRight", true},    // GarageScene.Right
      {"garageSelect", true},   // GarageScene.SelectCurrentCar
      {"winCarGold", true},     // WinACarScene.WinNewCar(false), or the coin panel when gold is short
      {"winCarAd", true},       // rewarded ad for a present car
      {"winCarYes", true},      // WinACarScene.SelectCurrentCar
      {"winCarNo", true},       // WinACarScene.NoSelectCurrentCar
      {"upgrade0", true},       // LevelUpManager.LevelUp(0)
      {"upgrade1", true},       // LevelUpManager.LevelUp(1)
      {"upgrade2", true},       // LevelUpManager.LevelUp(2)
      {"freeGold", true},       // rewarded ad for free gold
      {"offlineDouble", true},  // OfflineGold.Gain2XGold
      {"offlineSingle", true},  // OfflineGold.GainOriginalGold
      {"testLevel", false},     // UIManager.OnStageChanged
  };
  return kAll;
}

}  // namespace bv
