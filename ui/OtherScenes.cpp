/*
 * Each panel switch sets which 3D stage is active and has the UIManager select the matching panel.
 * An unset stage or manager just skips its step.
 */
#include "ui/OtherScenes.h"

#include "core/GameObject.h"
#include "core/World.h"
#include "economy/GarageScene.h"
#include "economy/WinACarScene.h"
#include "ui/UIManager.h"

namespace bv {

namespace {
void setShown(const Ref<GameObject>& o, bool on) {
  if (o) o->setActive(on);
}
}  // namespace

void OtherScenes::onStart() {
  setShown(winACarScene, false);
  setShown(garageScene, false);
}

void OtherScenes::ChangeToWinACarScene() {
  setShown(winACarScene, true);
  setShown(garageScene, false);
  // Init runs on every visit, once the stage is active but before its panel is selected.
  if (winACarScene)
    if (auto* screen = winACarScene->getComponent<WinACarScene>()) screen->Init();
  if (uiManager) uiManager->SelectUI(winACarUI);
}

void OtherScenes::ChangeToGarageScene() {
  setShown(winACarScene, false);
  setShown(garageScene, true);
  if (uiManager) uiManager->SelectUI(garageUI);
  // Here Init comes after the panel is selected, the reverse of the win-a-car order.
  if (garageScene)
    if (auto* garage = garageScene->getComponent<GarageScene>()) garage->Init();
}

void OtherScenes::ChangeToCoinScene() {
  setShown(winACarScene, false);
  setShown(garageScene, false);
  if (uiManager) uiManager->SelectUI(coinUI);
}

void OtherScenes::ChangeToResultScene() {
  setShown(winACarScene, false);
  setShown(garageScene, false);
  // The result panel is the manager's own reference, not one held here.
  if (uiManager) uiManager->SelectUI(uiManager->resultUI);
}

void OtherScenes::ChangeToStageScene() { world().loadScene(kGameScene); }

}  // namespace bv
