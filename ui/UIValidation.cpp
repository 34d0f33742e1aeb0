/*
 * Collects readable messages about missing or mismatched references and bad values in the UI
 * components, changing nothing. Each validator checks one component, goes on after a failure and
 * returns its messages together, so an empty list means that its checks passed. The required
 * helper reports an unset reference, and its result guards the checks that would dereference it.
 */
#include "ui/UIValidation.h"

#include <charconv>
#include <cmath>

#include "core/GameObject.h"
#include "core/Validation.h"
#include "core/ui/UIImage.h"
#include "core/ui/UISlider.h"
#include "core/ui/UIText.h"
#include "economy/GarageScene.h"
#include "economy/WinACarScene.h"
#include "ui/InGameUI.h"
#include "ui/OtherScenes.h"
#include "ui/SaveMeUI.h"
#include "ui/UIManager.h"

namespace bv {

namespace {

using Errors = std::vector<std::string>;

using check::num;
using check::required;

}  // namespace

Errors validateUIManager(const UIManager& ui, const std::string& where) {
  Errors e;
  const struct {
    const Ref<GameObject>* panel;
    const char* field;
  } panels[] = {{&ui.mainUI, "mainUI"},     {&ui.inGameUI, "inGameUI"},   {&ui.pauseUI, "pauseUI"},
                {&ui.saveMeUI, "saveMeUI"}, {&ui.resultUI, "resultUI"},   {&ui.garageUI, "garageUI"},
                {&ui.winACarUI, "winACarUI"}, {&ui.coinUI, "coinUI"}};
  // Each panel is compared with those before it, so a pair is reported once, under the later name:
  // if mainUI and pauseUI are the same object, the message is for pauseUI. Unset panels are
  // reported as missing and not compared.
  for (size_t i = 0; i < std::size(panels); ++i) {
    if (!required(e, *panels[i].panel, where, panels[i].field)) continue;
    for (size_t j = 0; j < i; ++j)
      if (*panels[j].panel == *panels[i].panel)
        e.push_back(where + "." + panels[i].field + " must be its own panel, got the same as " + panels[j].field);
  }
  // An unset saveMeUI was reported in the loop, so only a set one is searched for its countdown.
  if (ui.saveMeUI && !ui.saveMeUI->getComponent<SaveMeUI>())
    e.push_back(where + ".saveMeUI must carry a SaveMeUI countdown");
  required(e, ui.resultButtonUI, where, "resultButtonUI");
  required(e, ui.score1, where, "score1");
  required(e, ui.score2, where, "score2");
  required(e, ui.coinText, where, "coinText");
  required(e, ui.energySlider, where, "energySlider");
  return e;
}

Errors validateSaveMeUI(const SaveMeUI& saveMe, const std::string& where) {
  Errors e;
  required(e, saveMe.timerImage, where, "timerImage");
  required(e, saveMe.timerText, where, "timerText");
  // The finite test is needed for NaN, which compares false with <= 0 and would pass.
  if (!std::isfinite(saveMe.countTime) || saveMe.countTime <= 0)
    e.push_back(where + ".countTime must be > 0, got " + num(saveMe.countTime));
  return e;
}

Errors validateInGameUI(const InGameUI& inGame, const std::string& where) {
  Errors e;
  required(e, inGame.left, where, "left");
  required(e, inGame.right, where, "right");
  return e;
}

Errors validateOtherScenes(const OtherScenes& other, const std::string& where) {
  Errors e;
  // The component is looked up only when required found the reference set.
  if (required(e, other.winACarScene, where, "winACarScene") && !other.winACarScene->getComponent<WinACarScene>())
    e.push_back(where + ".winACarScene must carry a WinACarScene");
  if (required(e, other.garageScene, where, "garageScene") && !other.garageScene->getComponent<GarageScene>())
    e.push_back(where + ".garageScene must carry a GarageScene");
  // Without a UI manager there is nothing to compare with: theirs stays null below, and the three
  // panels are checked for presence alone.
  const bool hasUi = required(e, other.uiManager, where, "uiManager");
  const struct {
    const Ref<GameObject>* mine;
    const Ref<GameObject>* theirs;
    const char* field;
  } panels[] = {{&other.winACarUI, hasUi ? &other.uiManager->winACarUI : nullptr, "winACarUI"},
                {&other.garageUI, hasUi ? &other.uiManager->garageUI : nullptr, "garageUI"},
                {&other.coinUI, hasUi ? &other.uiManager->coinUI : nullptr, "coinUI"}};
  for (const auto& p : panels)
    if (required(e, *p.mine, where, p.field) && p.theirs && !(*p.mine == *p.theirs))
      e.push_back(where + "." + p.field + " must be the UI manager's " + p.field);
  return e;
}

}  // namespace bv
