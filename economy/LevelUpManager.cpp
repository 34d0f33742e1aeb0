#include "economy/LevelUpManager.h"

#include <charconv>
#include <string_view>

#include "ads/ADManagerForThisGame.h"
#include "core/GameObject.h"
#include "core/Math.h"
#include "core/World.h"
#include "core/sdk/ILog.h"
#include "core/sdk/IVibration.h"
#include "core/store/ISettingsStore.h"
#include "core/ui/UIButton.h"
#include "core/ui/UISlider.h"
#include "core/ui/UIText.h"
#include "economy/Shop.h"

namespace bv {

namespace {

template <class T>
T* at(const std::vector<Ref<T>>& list, int i) {
  return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)].get() : nullptr;
}

int at(const std::vector<int>& list, int i) {
  return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)] : 0;
}

void setText(UIText* t, std::string_view s) {
  if (t) t->setText(s);
}

// prefix + n in decimal (as std::to_string writes it), built on the stack.
void showNumber(UIText* t, std::string_view prefix, int n) {
  if (!t) return;
  char buf[32];
  prefix.copy(buf, prefix.size());
  const auto r = std::to_chars(buf + prefix.size(), buf + sizeof buf, n);
  setText(t, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

// True when the object's own flag actually changed (its hooks may have run).
bool setShown(GameObject* o, bool on) {
  if (!o || o->activeSelf() == on) return false;
  o->setActive(on);
  return true;
}

void setInteractable(UIButton* b, bool on) {
  if (b) b->interactable = on;
}

}  // namespace

void LevelUpManager::log(const std::string& line) const {
  if (auto* l = world().services().log) l->line(line);
}

// ---- queries ----------------------------------------------------------------

const std::string& LevelUpManager::storedKey(int index) {
  // Built once: the tick reads every track's level each frame.
  static const std::array<std::string, LEVELUP_COUNT> keys = {levelKey(0), levelKey(1), levelKey(2)};
  return keys[static_cast<size_t>(index)];
}

int LevelUpManager::GetLevelUpLV(int index) const {
  if (!valid(index)) return 0;
  auto* s = world().services().store;
  return s ? s->get(storedKey(index)) : 0;
}

int LevelUpManager::priceAt(int index, int level) const {
  const int base = at(levelUpBasePrices, index);
  if (level < 2) return base;
  return satAdd(base, satMul(at(levelUpAddPrices, index), level - 1));
}

int LevelUpManager::GetLevelUpPrice(int index) const { return priceAt(index, GetLevelUpLV(index)); }

bool LevelUpManager::IsLeveUpMax(int index) const {
  if (!valid(index)) return true;
  return GetLevelUpLV(index) > at(levelUpMax, index);
}

bool LevelUpManager::HasLevelUpPrice(int index) const {
  return shop && shop->GetGold() >= GetLevelUpPrice(index);
}

float LevelUpManager::GetLevelUpLVRatio(int index) const {
  const int level = GetLevelUpLV(index);
  const int max = at(levelUpMax, index);
  // A maximum below 1 is bad scene data: any level counts as full, never a
  // division by zero.
  if (max < 1) return level > 0 ? 1.0f : 0.0f;
  return clamp01(static_cast<float>(level) / static_cast<float>(max));
}

bool LevelUpManager::rewardAdReady() const { return adManager && adManager->IsRewardAdEnable(); }

// ---- operations -------------------------------------------------------------

void LevelUpManager::writeLevel(int index, int level) {
  if (auto* s = world().services().store) s->set(storedKey(index), level);
}

void LevelUpManager::LevelUp(int index) {
  if (!valid(index)) {
    log("LevelUpManager: no upgrade track " + std::to_string(index));
    return;
  }
  if (IsLeveUpMax(index)) return;
  if (levelUpADTime[index]) {
    // The level comes with LevelUpWithAD if the advertisement finishes.
    if (adManager) adManager->RequestReward(index + 3);
    return;
  }
  if (!shop || !shop->UseGold(GetLevelUpPrice(index))) return;
  writeLevel(index, satAdd(GetLevelUpLV(index), 1));
  levelUpCount[index] = satAdd(levelUpCount[index], 1);
  if (auto* v = world().services().vibration) v->vibrate();
}

void LevelUpManager::LevelUpWithAD(int index) {
  if (!valid(index)) {
    log("LevelUpManager: no upgrade track " + std::to_string(index));
    return;
  }
  if (IsLeveUpMax(index)) return;
  levelUpADDone[index] = true;
  writeLevel(index, satAdd(GetLevelUpLV(index), 1));
}

void LevelUpManager::TestSliderChanged(int index) {
  UISlider* slider = at(testSlider, index);
  if (!valid(index) || !slider) {
    log("LevelUpManager: no test slider for track " + std::to_string(index));
    return;
  }
  writeLevel(index, truncToInt(slider->value()));
}

// ---- hooks ------------------------------------------------------------------

void LevelUpManager::onStart() {
  if (auto* s = world().services().store)
    for (int i = 0; i < LEVELUP_COUNT; ++i)
      if (!s->has(storedKey(i))) s->set(storedKey(i), 1);
  for (int i = 0; i < LEVELUP_COUNT; ++i) {
    levelUpCount[i] = 0;
    levelUpADDone[i] = false;
    setShown(at(levelUpADs, i), false);
  }
  adManager = world().findObjectOfType<ADManagerForThisGame>();
}

void LevelUpManager::tick() {
  // The stored gold and whether a rewarded ad could be shown are asked once
  // and reused while nothing ran that could change them: labels and button
  // flags are plain data, but a marker really shown or hidden runs its
  // object's hooks and a slider bound that moves runs its handlers, so after
  // either both are asked again. (Ad readiness otherwise moves only with the
  // SDK's events, delivered before the frame ticks, or with a load or show.)
  struct Asked {
    int adReady = -1;  // -1: not asked since the last such call
    int gold = 0;
    bool goldKnown = false;
    void forget() {
      adReady = -1;
      goldKnown = false;
    }
  } asked;
  auto adReadyNow = [&] {
    if (asked.adReady < 0) asked.adReady = rewardAdReady() ? 1 : 0;
    return asked.adReady == 1;
  };
  auto goldNow = [&] {
    if (!asked.goldKnown) {
      asked.gold = shop->GetGold();
      asked.goldKnown = true;
    }
    return asked.gold;
  };
  for (int i = 0; i < LEVELUP_COUNT; ++i) {
    UIButton* button = at(levelUpButtons, i);
    GameObject* marker = at(levelUpADs, i);
    // Read once: nothing up to the affordability test can write the store.
    const int level = GetLevelUpLV(i);
    const int price = priceAt(i, level);

    // Each label and the button get their final value for this tick; the
    // values a track at its maximum would have shown first are never seen.
    if (level > at(levelUpMax, i)) {
      setText(at(levelUpLV, i), "Lv.MAX");
      setText(at(levelUpPrice, i), "");
      setInteractable(button, false);
      if (setShown(marker, false)) asked.forget();
      continue;
    }
    showNumber(at(levelUpLV, i), "Lv.", level);
    showNumber(at(levelUpPrice, i), "", price);
    setInteractable(button, true);

    const bool affordable = shop && goldNow() >= price;
    if (levelUpCount[i] >= enableUpgradeCount || !affordable) levelUpADTime[i] = true;

    if (levelUpADTime[i] && !levelUpADDone[i] && adReadyNow()) {
      if (setShown(marker, true)) asked.forget();  // pressable even when the gold is short
    } else if (!affordable || levelUpADDone[i]) {
      setInteractable(button, false);
      if (setShown(marker, false)) asked.forget();
    }

    if (UISlider* slider = at(testSlider, i)) {
      const float top = static_cast<float>(at(levelUpMax, i));
      if (!(slider->maxValue() == top)) asked.forget();
      slider->setMaxValue(top);
    }
  }
}

}  // namespace bv
