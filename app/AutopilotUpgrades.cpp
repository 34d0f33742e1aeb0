// The autopilot at the upgrade shop: before a run it spends its gold the way
// a careful player does: on what keeps the car going (armour, power), the
// cheapest first, and on bounty (longer, richer, harder levels) only once
// those are full.
#include <climits>

#include "app/Autopilot.h"
#include "core/GameObject.h"
#include "core/World.h"
#include "core/ui/UIButton.h"
#include "economy/LevelUpManager.h"
#include "stage/StageManager.h"
#include "ui/UIManager.h"

namespace bv {

bool Autopilot::pressUpgrade(UIManager* ui, uint64_t frame) {
  if (!ui || !UIManager::shown(ui->mainUI)) return false;
  StageManager* sm = StageManager::stageManager.get();
  LevelUpManager* shop = sm ? sm->levelupManager.get() : nullptr;
  if (!shop) shop = world_.findObjectOfType<LevelUpManager>();
  if (!shop) return false;

  UIButton* cheapest = nullptr;
  int cheapestPrice = INT_MAX;
  bool strengthLeft = false;  // an armour or power level still to buy
  for (int i : {int{LevelUpManager::WEIGHT}, int{LevelUpManager::ENERGY}})
    strengthLeft = strengthLeft || !shop->IsLeveUpMax(i);
  for (int i = 0; i < LevelUpManager::LEVELUP_COUNT; ++i) {
    if (i == LevelUpManager::FISHES && strengthLeft) continue;
    if (i >= static_cast<int>(shop->levelUpButtons.size())) break;
    UIButton* b = shop->levelUpButtons[static_cast<size_t>(i)].get();
    if (!b || !b->interactable || !b->isActiveAndEnabled() || !b->gameObject()->activeInHierarchy()) continue;
    if (shop->IsLeveUpMax(i) || !shop->HasLevelUpPrice(i)) continue;
    // Once the offer is armed the button asks for an advertisement instead
    // of taking gold; the autopilot only buys with gold.
    if (shop->offerArmed(i)) continue;
    const int price = shop->GetLevelUpPrice(i);
    if (price < cheapestPrice) {
      cheapestPrice = price;
      cheapest = b;
    }
  }
  if (!cheapest) return false;
  press(cheapest, frame);  // refused until the gap since the last press is over
  return true;
}

}  // namespace bv
