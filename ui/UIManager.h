// The eight top-level panels of the game scene and the flow between them.
//
// Exactly one panel is shown; every switch goes through SelectUI. The frame
// tick follows the player car's state into the save-me offer (once, while no
// continue was used), moves to the result panel when the countdown runs out
// or the car dies again after a continue, performs the run's game end once
// (interstitial, gold, best score) more than 0.4 s after the result panel
// opened, and refreshes the energy bar and the score, best-score and gold
// texts. Continue and free-gold outcomes arrive from the stage manager.
//
// Beyond the plain flow: a new best score is announced on the result panel;
// the free-gold controls return once the 150 s cool-down (RewardTime) is
// over, also across scene loads; and once the result panel has been reached
// the side screens opened from it stay usable and the result controls stay
// available after the game end, so a run always has a way on.
#pragma once

#include <memory>
#include <string>

#include "core/Component.h"
#include "core/Ref.h"
#include "vehicle/vehicleController.h"

namespace bv {

class AudioClip;
class AudioSource;
class GameObject;
class Shop;
class StageManager;
class UISlider;
class UIText;

class UIManager : public Comp<UIManager> {
 public:
  static constexpr float kFingerHintSeconds = 2.0f;  // on the in-game panel
  static constexpr float kGameEndDelay = 0.4f;       // scaled seconds on the result panel

  Ref<GameObject> mainUI;      // title panel; selected on start
  Ref<GameObject> inGameUI;    // head-up display during a run
  Ref<GameObject> pauseUI;
  Ref<GameObject> saveMeUI;    // carries the SaveMeUI countdown
  Ref<GameObject> resultUI;
  Ref<GameObject> garageUI;
  Ref<GameObject> winACarUI;
  Ref<GameObject> coinUI;
  Ref<vehicleController> playerCar;  // found on start; the roster re-points it at every swap
  std::shared_ptr<AudioClip> gameOverSE, gameOverSE2;  // optional, end-line effect
  Ref<GameObject> finger;      // finger hint on the in-game panel
  Ref<UIText> score1, score2;  // run score
  Ref<UIText> coinText;        // stored gold
  Ref<UIText> bestScore1, bestScore2;
  Ref<UIText> newBestScore;    // shown when the game end reports a new best
  Ref<UIText> currentLevel, nextLevel;  // written by the stage manager
  Ref<UISlider> levelSlider;   // level progress, written by the stage manager
  Ref<StageManager> stageManager;  // found on start
  Ref<GameObject> selectedUI;    // panel shown now
  Ref<GameObject> exSelectedUI;  // panel shown before it (the back control's target)
  Ref<GameObject> saveMeFreeButton;  // continue by advertisement
  Ref<GameObject> saveMeCoinButton;  // continue by gold
  Ref<GameObject> freeCoinButton, freeCoinButton2;  // free-gold controls
  Ref<UIText> saveMeCoinText;    // price of the continue by gold
  Ref<Shop> shop;                // found on start
  Ref<GameObject> levelModeUI, endlessModeUI;
  Ref<GameObject> stageClear, nextStageButton;  // shown by the stage manager at a clear
  vehicleController::State state = vehicleController::State::Ready;  // last state seen
  Ref<GameObject> resultButtonUI;  // result controls; appear with the game end
  float currentStateTime = 0;      // scaled seconds since the last panel switch
  bool isGameEnd = false;          // game end of this scene done
  Ref<UISlider> energySlider;
  Ref<GameObject> testRoot;        // test panel; hidden on start
  Ref<UIText> testStageText;
  Ref<UISlider> testSlider;        // test level
  bool gameOverEffect = false;     // end-line effect played

  void SelectUI(Ref<GameObject> selectUI);
  void ChangeToResultScene();
  void ShowGameOverEffect();
  void PlayEndlessMode();
  void BackToEXScene();
  void NoThanks();
  void OnSaveMeFree();
  void OnSaveMeCoin(int newNeedCoin);
  void OnFreeCoin();
  void OnNeedCoin();
  void OnStageChanged();

  // True while `panel` is set and shown.
  static bool shown(const Ref<GameObject>& panel);
  // The result panel was opened in this scene.
  bool resultReached() const { return resultReached_; }

  void onStart() override;
  void tick() override;
  void visitRefs(RefVisitor& v) override;

 private:
  void followCarState();
  void resultTriggers();
  void gameEndOnce();
  void refreshTexts();
  void freeCoinCoolDown();
  AudioSource* sound();
  void log(const std::string& line) const;

  bool resultReached_ = false;   // ChangeToResultScene ran in this scene
  bool freeCoinResting_ = false;  // the free-gold controls were hidden for the cool-down
};

}  // namespace bv
