// The continue after a crash, by gold or by advertisement, and free gold.
#include "core/GameObject.h"
#include "core/Layers.h"
#include "core/World.h"
#include "core/audio/AudioSource.h"
#include "economy/Shop.h"
#include "stage/CourseObject.h"
#include "stage/NPCCar.h"
#include "stage/StageManager.h"
#include "ui/UIManager.h"
#include "vehicle/vehicleController.h"

namespace bv {

namespace {

bool hasObstacleChild(const GameObject& o) {
  const Transform& t = o.transform();
  for (int i = 0; i < t.childCount(); ++i)
    if (t.child(i)->gameObject()->layer() == layers::Obstacle) return true;
  return false;
}

}  // namespace

void StageManager::SaveMe() {
  if (GameObject* root = streamingRoot.get()) {
    // Only what the streaming pass switched on; further ahead stays as spawned.
    for (NPCCar* npc : root->getComponentsInChildren<NPCCar>())
      if (npc->gameObject() != root) world().destroy(npc->gameObject());
    for (CourseObject* co : root->getComponentsInChildren<CourseObject>()) {
      GameObject* o = co->gameObject();
      if (o == root) continue;
      if (o->layer() == layers::NPCCharacter || hasObstacleChild(*o)) world().destroy(o);
    }
  }
  if (vehicleController* c = car()) c->SaveMe();
  playOnce(saveMeSuccessSound);
}

void StageManager::SaveMeCoin() {
  // A continue that arrives after the game end ran would revive a finished run.
  if (gameEnded_) return;
  // -1: the continue by gold is used up for this run.
  if (saveMeNeedCoin < 0) return;
  Shop* s = shop.get();
  if (!s || !s->UseGold(saveMeNeedCoin)) return;
  SaveMe();
  saveMeCount = satAdd(saveMeCount, 1);
  saveMeNeedCoin = -1;
  if (UIManager* ui = uiManager.get()) ui->OnSaveMeCoin(saveMeNeedCoin);
}

void StageManager::SuccessFreeSaveMe() {
  if (gameEnded_) return;
  SaveMe();
  saveMeCount = satAdd(saveMeCount, 1);
  UIManager* ui = uiManager.get();
  if (ui) ui->OnSaveMeFree();
  playOnce(successSound);
  if (ui) ui->SelectUI(ui->inGameUI);
  world().time().setTimeScale(1);
}

void StageManager::SuccessFreeCoin() {
  if (Shop* s = shop.get()) s->GainGold(kFreeCoinGold);
  if (UIManager* ui = uiManager.get()) ui->OnFreeCoin();
  playOnce(successSound);
}

}  // namespace bv
