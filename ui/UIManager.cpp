/*
 * Drives the panel flow once per frame and takes the button and stage events that switch panels.
 * SelectUI is the hub: it records the current and previous panel, zeroes currentStateTime and
 * restarts the save-me countdown, and the later steps of the tick rely on these values. In the
 * tick, the car's state is copied first, then tested for the way to the result panel, and the game
 * end waits there on currentStateTime. Scene references are treated as optional, so a missing
 * text, button or manager skips its part of the work.
 */
#include "ui/UIManager.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <type_traits>

#include "core/GameObject.h"
#include "core/Math.h"
#include "core/World.h"
#include "core/audio/AudioSource.h"
#include "core/sdk/ILog.h"
#include "core/store/ISettingsStore.h"
#include "core/ui/UISlider.h"
#include "core/ui/UIText.h"
#include "economy/Shop.h"
#include "stage/StageManager.h"
#include "ui/RewardTime.h"
#include "ui/SaveMeUI.h"

namespace bv {

namespace {

// An unset reference is skipped, so callers need no check of their own.
void setShown(const Ref<GameObject>& o, bool on) {
  if (o) o->setActive(on);
}

// Switches the object that carries the text, since a UIText is shown or hidden through its object.
void setTextShown(const Ref<UIText>& t, bool on) {
  if (t) t->gameObject()->setActive(on);
}

void setText(const Ref<UIText>& t, std::string_view s) {
  if (t) t->setText(s);
}

// Text built on the stack from numbers and short pieces, the way
// std::to_string and operator+ would have built it. The longest line made
// here, two 32-bit numbers with "+" and "$", is 23 characters.
class Line {
 public:
  // Copies at most the room left in buf_, so a piece that is too long is cut off instead of
  // running over the end.
  Line& add(std::string_view s) {
    const size_t k = std::min(s.size(), sizeof buf_ - n_);
    s.copy(buf_ + n_, k);
    n_ += k;
    return *this;
  }
  template <class Number>
    requires std::is_arithmetic_v<Number>
  Line& add(Number v) {
    // to_chars returns the end of what it wrote, which gives the new length. If the number does
    // not fit, that end is the end of the buffer, so later pieces add nothing.
    n_ = static_cast<size_t>(std::to_chars(buf_ + n_, buf_ + sizeof buf_, v).ptr - buf_);
    return *this;
  }
  // Points into this object's buffer and holds only while the Line lives. A temporary Line may be
  // passed straight to setText, because it lasts until that call is over.
  std::string_view view() const { return {buf_, n_}; }

 private:
  char buf_[64];
  size_t n_ = 0;
};

}  // namespace

bool UIManager::shown(const Ref<GameObject>& panel) { return panel && panel->activeSelf(); }

void UIManager::log(const std::string& line) const {
  if (auto* l = world().services().log) l->line(line);
}

// Adds a source when the object has none, so the handlers below use the result without a null
// check.
AudioSource* UIManager::sound() {
  auto* s = getComponent<AudioSource>();
  return s ? s : gameObject()->addComponent<AudioSource>();
}

void UIManager::visitRefs(RefVisitor& v) {
  v(mainUI);
  v(inGameUI);
  v(pauseUI);
  v(saveMeUI);
  v(resultUI);
  v(garageUI);
  v(winACarUI);
  v(coinUI);
  v(playerCar);
  v(finger);
  v(score1);
  v(score2);
  v(coinText);
  v(bestScore1);
  v(bestScore2);
  v(newBestScore);
  v(currentLevel);
  v(nextLevel);
  v(levelSlider);
  v(stageManager);
  v(selectedUI);
  v(exSelectedUI);
  v(saveMeFreeButton);
  v(saveMeCoinButton);
  v(freeCoinButton);
  v(freeCoinButton2);
  v(saveMeCoinText);
  v(shop);
  v(levelModeUI);
  v(endlessModeUI);
  v(stageClear);
  v(nextStageButton);
  v(resultButtonUI);
  v(energySlider);
  v(testRoot);
  v(testStageText);
  v(testSlider);
}

// ---- start ------------------------------------------------------------------

void UIManager::onStart() {
  setShown(testRoot, false);
  shop = world().findObjectOfType<Shop>();
  SelectUI(mainUI);
  // If the search finds nothing, a reference that was already set stays in place.
  if (auto* car = world().findObjectOfType<vehicleController>()) playerCar = car;
  if (auto* sm = world().findObjectOfType<StageManager>()) stageManager = sm;
  setTextShown(newBestScore, false);
  // A cool-down started in an earlier run still holds the free-gold controls back.
  if (RewardTime::Instance(world()).coolingDown(world().time().realtimeSinceStartup())) {
    setShown(freeCoinButton, false);
    setShown(freeCoinButton2, false);
    freeCoinResting_ = true;
  }
}

// ---- panels -----------------------------------------------------------------

void UIManager::SelectUI(Ref<GameObject> selectUI) {
  // Both the finger hint and the game-end delay count from this reset, so reopening a panel starts
  // them afresh.
  currentStateTime = 0;
  // The old panel has to be saved before selectedUI is overwritten. The parameter is a copy for
  // the same reason: BackToEXScene passes exSelectedUI itself, which this line changes before the
  // argument is read.
  exSelectedUI = selectedUI;
  selectedUI = selectUI;
  // Hiding the eight panels before showing the chosen one leaves a single panel on, whichever was
  // open before. An empty argument leaves them hidden.
  for (const Ref<GameObject>* panel : {&mainUI, &inGameUI, &pauseUI, &saveMeUI, &resultUI, &garageUI, &winACarUI, &coinUI})
    setShown(*panel, false);
  setShown(selectUI, true);
  // Runs at every opening, so coming back from the coin panel gives the full countTime again.
  if (selectUI && selectUI == saveMeUI)
    if (auto* countdown = selectUI->getComponent<SaveMeUI>()) countdown->Init();
}

void UIManager::ChangeToResultScene() {
  SelectUI(resultUI);
  setTextShown(score1, false);
  // A run that ended without a finish, or without a car, marks the score for a reset; after a
  // finish the flag is left as it was.
  if (!playerCar || !playerCar->isFinish) StageManager::isResetScore = true;
  // Hidden until the game end shows them; once it has run, they stay, so a
  // return to this panel never leaves the run without a way on.
  setShown(resultButtonUI, isGameEnd);
  // From here on resultTriggers no longer reacts to a dead car.
  resultReached_ = true;
}

void UIManager::BackToEXScene() {
  // Going back swaps the two references, so a second call returns to the panel just left. With no
  // earlier panel nothing happens.
  if (exSelectedUI) SelectUI(exSelectedUI);
}

void UIManager::NoThanks() { ChangeToResultScene(); }

void UIManager::OnNeedCoin() { SelectUI(coinUI); }

// ---- frame tick -------------------------------------------------------------

void UIManager::tick() {
  // A float as plain decimal text, as short as it reads back exactly ("3", "3.7").
  if (testSlider) setText(testStageText, Line().add(testSlider->value()).view());
  // The hint goes after two seconds on the in-game panel; the time spent on other panels does not
  // count, as each switch restarts the clock.
  if (selectedUI && selectedUI == inGameUI && currentStateTime > kFingerHintSeconds) setShown(finger, false);
  // Has to come before resultTriggers, which reads the state copied here; a second death is then
  // handled in the same tick.
  followCarState();
  resultTriggers();
  gameEndOnce();
  refreshTexts();
  freeCoinCoolDown();
  // Advanced last, so a panel opened in this tick is still at time 0 when gameEndOnce tests the
  // delay.
  currentStateTime += world().time().deltaTime();
}

void UIManager::followCarState() {
  if (!playerCar) return;
  const vehicleController::State now = playerCar->currentState;
  // Only a change of state is acted on. The save-me offer is therefore decided once, in the tick
  // in which Dead is first seen, and is not reconsidered while the car stays dead.
  if (now == state) return;
  state = now;
  // A scene without a stage manager counts as one where no continue was used.
  const int continues = stageManager ? stageManager->saveMeCount : 0;
  if (state == vehicleController::State::Dead && !shown(resultUI) && !shown(saveMeUI) && !shown(winACarUI) &&
      !shown(coinUI) && continues == 0)
    SelectUI(saveMeUI);
}

void UIManager::resultTriggers() {
  // The countdown is asked only while its panel is shown: once expired, its time stays negative
  // until the next Init, and it would otherwise keep forcing the result panel open.
  bool timeOver = false;
  if (shown(saveMeUI))
    if (const SaveMeUI* countdown = saveMeUI->getComponent<SaveMeUI>()) timeOver = countdown->IsTimeOver();
  const int continues = stageManager ? stageManager->saveMeCount : 0;
  // Dead again after a continue. Once the result panel has been reached, the
  // side screens opened from it are left alone.
  const bool deadAgain =
      state == vehicleController::State::Dead && !shown(resultUI) && continues >= 1 && !resultReached_;
  if (timeOver || deadAgain) ChangeToResultScene();
}

void UIManager::gameEndOnce() {
  // Leaving the result panel before the delay is over and returning restarts the wait, because
  // SelectUI zeroes currentStateTime.
  if (isGameEnd || !shown(resultUI) || currentStateTime <= kGameEndDelay) return;
  bool newBest = false;
  if (stageManager) {
    stageManager->ShowInterstitial();
    newBest = stageManager->GameEnd();
  }
  if (newBest) setTextShown(newBestScore, true);
  setShown(resultButtonUI, true);
  // Set even without a stage manager. It blocks a second game end and tells ChangeToResultScene to
  // show the result controls at once.
  isGameEnd = true;
}

void UIManager::refreshTexts() {
  if (energySlider && playerCar) {
    // The maximum goes first, so the energy is set against the range of the current car, which a
    // swap may have changed.
    energySlider->setMaxValue(playerCar->maxEnergy);
    energySlider->setValue(playerCar->energy);
  }
  const int distance = stageManager ? stageManager->distanceScore : 0;
  Line score;
  score.add(StageManager::score);
  // With a score of 120 and a distance of 35 the line reads "120+35$"; after a finish, or at
  // distance 0, it is "120$".
  if (distance > 0 && !(playerCar && playerCar->isFinish)) score.add("+").add(distance);
  score.add("$");
  setText(score1, score.view());
  setText(score2, score.view());
  auto* store = world().services().store;
  static const std::string bestKey = "BestScore2";  // made once, not at every read
  Line best;
  // Without a settings store the best score is shown as 0.
  best.add(store ? store->get(bestKey) : 0);
  setText(bestScore1, best.view());
  setText(bestScore2, best.view());
  setText(coinText, Line().add(shop ? shop->GetGold() : 0).add("$").view());
}

void UIManager::freeCoinCoolDown() {
  // The flag spares the cool-down query on frames where no controls are waiting to return.
  if (!freeCoinResting_) return;
  if (RewardTime::Instance(world()).coolingDown(world().time().realtimeSinceStartup())) return;
  setShown(freeCoinButton, true);
  setShown(freeCoinButton2, true);
  freeCoinResting_ = false;
}

// ---- run events -------------------------------------------------------------

void UIManager::ShowGameOverEffect() {
  // Further calls do nothing, so the sounds play once for this manager.
  if (gameOverEffect) return;
  if (gameOverSE) sound()->playOneShot(gameOverSE);
  if (gameOverSE2) sound()->playOneShot(gameOverSE2);
  if (stageManager) setShown(stageManager->endLineEffect, true);
  gameOverEffect = true;
}

void UIManager::PlayEndlessMode() {
  if (stageManager) {
    // Set before BeginGame, so the mode is already known while the game begins.
    stageManager->isEndless = true;
    stageManager->BeginGame();
  }
  SelectUI(inGameUI);
  setShown(levelModeUI, false);
  setShown(endlessModeUI, true);
  if (stageManager) setShown(stageManager->endLine, false);
  // Cleared after BeginGame, so whatever score it leaves behind is discarded.
  StageManager::score = 0;
  StageManager::isResetScore = true;
}

void UIManager::OnSaveMeFree() {
  sound()->stop();
  SelectUI(inGameUI);
  // Nothing in this class shows the button again, so the free continue is offered once.
  setShown(saveMeFreeButton, false);
}

void UIManager::OnSaveMeCoin(int newNeedCoin) {
  sound()->stop();
  SelectUI(inGameUI);
  setText(saveMeCoinText, std::to_string(newNeedCoin));
  // A price of -1 withdraws the continue by gold; other values are shown as the next price.
  if (newNeedCoin == -1) setShown(saveMeCoinButton, false);
}

void UIManager::OnFreeCoin() {
  sound()->stop();
  setShown(freeCoinButton, false);
  setShown(freeCoinButton2, false);
  // Real time is used, so pausing or slowing the game does not stretch the wait. Taken at 1000 s,
  // the reward sets the end to 1150 s.
  RewardTime::Instance(world()).rewardTime =
      static_cast<float>(world().time().realtimeSinceStartup()) + RewardTime::kCoolDownSeconds;
  // Lets freeCoinCoolDown bring the controls back later.
  freeCoinResting_ = true;
}

void UIManager::OnStageChanged() {
  if (!testSlider) {
    log("UIManager: no test slider; level unchanged");
    return;
  }
  // A slider at 3.7 stores level 3. The value is written before Restart, so the restarted stage
  // can read it.
  if (auto* store = world().services().store) store->set("Level", truncToInt(testSlider->value()));
  if (stageManager) stageManager->Restart();
}

}  // namespace bv
