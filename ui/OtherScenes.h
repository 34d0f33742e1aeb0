// Switches between the result panel and the side screens (garage,
// win-a-car, coin), showing the garage or win-a-car 3D stage with its panel
// and hiding both stages otherwise; and starts a fresh game scene. Its
// ChangeToResultScene only switches panels (the way back to a finished run).
#pragma once

#include "core/Component.h"
#include "core/Ref.h"

namespace bv {

class GameObject;
class UIManager;

class OtherScenes : public Comp<OtherScenes> {
 public:
  static constexpr const char* kGameScene = "GameScene";

  Ref<GameObject> winACarScene;  // the win-a-car stage (carries WinACarScene)
  Ref<GameObject> winACarUI;     // the win-a-car panel
  Ref<GameObject> garageScene;   // the garage stage (carries GarageScene)
  Ref<GameObject> garageUI;      // the garage panel
  Ref<GameObject> coinUI;        // the coin panel
  Ref<UIManager> uiManager;

  void ChangeToWinACarScene();
  void ChangeToGarageScene();
  void ChangeToCoinScene();
  void ChangeToResultScene();
  void ChangeToStageScene();

  void onStart() override;
  void visitRefs(RefVisitor& v) override {
    v(winACarScene);
    v(winACarUI);
    v(garageScene);
    v(garageUI);
    v(coinUI);
    v(uiManager);
  }
};

}  // namespace bv
