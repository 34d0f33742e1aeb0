/*
 * Drives one run: it keeps the level, its difficulty ratio and end line, extends the road ahead of
 * the car, and handles finish, distance score and pause. onCreate reads the stored level and
 * publishes the manager through a static handle; onStart takes the car and lays the first stretch,
 * which needs the car's position. tick refreshes the ratio and levelEnd before the steps that
 * compare the car's z with them. score and LevelRatio are static and shared with traffic cars and
 * spawners. Pausing spans several calls: Pause stops time, Play releases the count-down, and
 * countDownStep restarts time.
 */
#include "stage/StageManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/GameObject.h"
#include "core/Math.h"
#include "core/Random.h"
#include "core/World.h"
#include "core/audio/AudioSource.h"
#include "core/sdk/IAnalytics.h"
#include "core/sdk/ILeaderboard.h"
#include "core/sdk/ILog.h"
#include "core/sdk/IScreenCapture.h"
#include "core/store/ISettingsStore.h"
#include "core/ui/UISlider.h"
#include "core/ui/UIText.h"
#include "economy/LevelUpManager.h"
#include "economy/Shop.h"
#include "stage/StreamingManager.h"
#include "ui/UIManager.h"
#include "vehicle/vehicleController.h"

namespace bv {

int StageManager::score = 0;
float StageManager::LevelRatio = 0;
bool StageManager::isResetScore = true;
Ref<StageManager> StageManager::stageManager;
float StageManager::exInterstitialime = -1000;

namespace {
constexpr float kPauseCountDown = 0.99999f;  // not 1, so that the first number shown is 3
}

void StageManager::visitRefs(RefVisitor& v) {
  v(playerCar);
  v(forwardPivot);
  v(BehindPivot);
  v(courses);
  v(crossCourses);
  v(currentCourse);
  v(npcSpawner);
  v(itemSpawner);
  v(streamingRoot);
  v(uiManager);
  v(pauseTimerText);
  v(endLine);
  v(endLineEffect);
  v(shop);
  v(carFollow);
  v(smoothFollow);
  v(adManager);
  v(levelupManager);
  v(googleReview);
  v(soCloseText);
  v(setUpCar_);
}

// ---- helpers ---------------------------------------------------------------

vehicleController* StageManager::car() const {
  // A car already marked destroyed counts as no car, so callers need only a null test.
  vehicleController* c = playerCar.get();
  return c && !c->isDestroyed() ? c : nullptr;
}

float StageManager::carZ() const {
  vehicleController* c = car();
  return c ? c->transform().position().z : 0.0f;
}

float StageManager::levelPartRatio() const {
  // maxLevel < 1 is refused by the scene check; at run time it counts as reached.
  if (maxLevel <= 0) return 1.0f;
  // The casts keep the fraction: level 5 of 20 gives 0.25, where integer division would give 0.
  return clamp01(std::min(static_cast<float>(level) / static_cast<float>(maxLevel), 1.0f));
}

float StageManager::upgradeRatio(int track) const {
  LevelUpManager* m = levelupManager.get();
  return m ? m->GetLevelUpLVRatio(track) : 0.0f;
}

float StageManager::computeLevelEnd() const {
  // The length is counted from kLevelStartOffset before z = 0. With lengths 100 to 300 and a ratio
  // of 0.5, the end lies at 200 minus that offset.
  return lerp(levelLength.x, levelLength.y, LevelRatio) - kLevelStartOffset;
}

void StageManager::log(const std::string& line) {
  if (auto* l = world().services().log) l->line(line);
}

void StageManager::playOnce(const std::shared_ptr<AudioClip>& clip) {
  if (!clip) return;
  if (auto* src = getComponent<AudioSource>()) src->playOneShot(clip);
}

void StageManager::MusicOnOff(const std::shared_ptr<AudioClip>& clip) { playOnce(clip); }

// ---- creation and start ----------------------------------------------------

void StageManager::onCreate() {
  // Being static, score outlives a scene reload; it carries over into the next run when
  // isResetScore is false.
  if (isResetScore) score = 0;
  ISettingsStore* store = world().services().store;
  if (store) {
    // The order matters: the default goes in first, a test stage overrides it, and only then is
    // the level read back.
    if (!store->has("Level")) store->set("Level", 1);
    if (testStage) store->set("Level", level);
    level = store->get("Level");
  }
  LevelRatio = levelPartRatio();
  stageManager = this;
  shop = world().findObjectOfType<Shop>();
  world().renderSettings().pointFilteredFont = true;
  if (auto* sm = world().findObjectOfType<StreamingManager>()) streamingRoot = sm->gameObject();
  if (store && !store->has("BestScore2")) store->set("BestScore2", 0);
  if (UIManager* ui = uiManager.get())
    if (UIText* t = ui->saveMeCoinText.get()) t->setText(std::to_string(saveMeNeedCoin));
  if (auto* a = world().services().analytics) a->initialize();
}

void StageManager::onStart() {
  RenderSettings& rs = world().renderSettings();
  rs.fogDensity = Random::range(0.0f, 0.005f);
  // The upper bound is exclusive, so 4 to 9 turn fog on: six draws in ten.
  rs.fog = Random::range(0, 10) > 3;

  if (ILeaderboard* lb = world().services().leaderboard; lb && !lb->isSignedIn()) {
    ILog* logger = world().services().log;
    // The handle lets the second callback report whether this manager still exists, without
    // keeping a raw pointer to it.
    Ref<StageManager> self = this;
    lb->signIn(
        [logger](const LeaderboardSignIn& r) {
          if (!r.success || !logger) return;
          logger->line("Username: " + r.userName + "\nUser ID: " + r.userId +
                       "\nIsUnderage: " + (r.underage ? "True" : "False"));
        },
        [self] { return bool(self); });
  }

  world().time().setTargetFrameRate(60);
  // Must come before the next two lines: carZ() gives 0 until playerCar is set.
  if (auto* c = world().findObjectOfType<vehicleController>()) ChangeCar(c);
  // The pivot's z serves as an offset from the car: a pivot at -30 and a car at 5 start the road
  // at -25.
  currentCourseZ = carZ() + (BehindPivot ? BehindPivot->transform().position().z : 0.0f);
  SpawnCourse(true);
  if (vehicleController* c = car()) {
    c->carFollow = carFollow;
    c->smoothFollow = smoothFollow;
  }
}

void StageManager::onDestroy() {
  // The handle is cleared only while it still names this object, so a manager created in the
  // meantime stays published.
  if (stageManager == this) stageManager.reset();
}

// ---- the player car --------------------------------------------------------

void StageManager::ChangeCar(vehicleController* vehicle) {
  if (!vehicle) return;
  playerCar = vehicle;
  vehicle->forwardDist = forwardPivot ? forwardPivot->transform().position().z : 0.0f;
  vehicle->behindDist = BehindPivot ? BehindPivot->transform().position().z : 0.0f;
  // A car swapped in after the run set-up gets the same set-up, so that its
  // strength and energy match the run (and bought upgrades count).
  if (runSetUpDone_ && !(setUpCar_ == vehicle)) setUpCar(*vehicle);
}

void StageManager::setUpCar(vehicleController& c) {
  // This adds to the car's own level, so repeating it on one car would stack; ChangeCar compares
  // with setUpCar_ for that reason. A ratio of 0.4 and an upgrade ratio of 0.6 add (0.4 + 0.3) *
  // 0.75 = 0.525.
  c.level += (setUpLevelRatio_ + upgradeRatio(1) * 0.5f) * 0.75f;
  c.maxEnergy = c.energy + upgradeRatio(2) * c.energyLevelUp;
  setUpCar_ = &c;
}

void StageManager::runSetUp() {
  // Frozen here because LevelRatio is recomputed every frame; a car swapped in later gets the same
  // boost from the level.
  setUpLevelRatio_ = LevelRatio;
  if (vehicleController* c = car()) setUpCar(*c);
  levelEnd = computeLevelEnd();
  if (GameObject* e = endLine.get()) e->transform().setPosition({0, 0, levelEnd});
  if (UIManager* ui = uiManager.get()) {
    if (UIText* t = ui->currentLevel.get()) t->setText(std::to_string(level));
    if (UIText* t = ui->nextLevel.get()) t->setText(std::to_string(satAdd(level, 1)));
  }
  runSetUpDone_ = true;
}

void StageManager::BeginGame() {
  world().time().setTimeScale(1);
  playOnce(startEngineSound);
  if (vehicleController* c = car()) c->SetState(vehicleController::State::Run);
}

void StageManager::Restart() {
  world().time().setTimeScale(1);
  world().reloadScene();
}

// ---- frame tick ------------------------------------------------------------

void StageManager::updateLevelRatio() {
  // Level progress and upgrade track 0 weigh half each: 0.25 and 0.6 give 0.125 + 0.3 = 0.425. An
  // upgrade bought during the run therefore also moves the end line.
  LevelRatio = clamp01(levelPartRatio() * 0.5f + upgradeRatio(0) * 0.5f);
  levelEnd = computeLevelEnd();
  if (GameObject* e = endLine.get()) {
    // Written only when it moves: every write re-marks the whole finish
    // (stripe, checks, poles, banner) for a pose refresh.
    const Vec3 p = e->transform().position();
    const Vec3 want{0, p.y, levelEnd};
    if (!(p == want)) e->transform().setPosition(want);
  }
}

// Works in two stages: crossing levelEnd starts a short slow motion once, guarded by isLevelEnd,
// and the clear itself follows when the car meets the landing conditions, in the same frame or a
// later one. The slow motion is timed by the real clock, since game time is itself slowed.
void StageManager::levelEndStep() {
  vehicleController* c = car();
  if (!c) return;
  Time& t = world().time();
  const float z = carZ();
  const double now = t.realtimeSinceStartup();
  if (!isLevelEnd && z > levelEnd && !c->isFinish) {
    slowMotionTime = static_cast<float>(now);
    t.setTimeScale(kSlowMotionScale);
    if (UIManager* ui = uiManager.get()) ui->ShowGameOverEffect();
    isLevelEnd = true;
  }
  // Only the slow motion is ended here: a pause (scale 0) that began during
  // it stays.
  if (isLevelEnd && now > static_cast<double>(slowMotionTime) + kSlowMotionSeconds && !c->isFinish &&
      t.timeScale() == kSlowMotionScale)
    t.setTimeScale(1);
  // Tested every frame, so a car that flies over the line clears the level only once more than two
  // tires touch the ground. isFinish then keeps the stored level from being raised twice.
  if (z > levelEnd && !c->isFinish && c->tiresOnGround > 2 && c->currentState == vehicleController::State::Run) {
    c->isFinish = true;
    // The member level is left alone, so the end line does not jump after the clear; the raised
    // value is read from the store at the next onCreate.
    int newLevel = level;
    if (ISettingsStore* store = world().services().store) {
      store->set("Level", satAdd(store->get("Level"), 1));
      newLevel = store->get("Level");
    }
    if (auto* a = world().services().analytics) a->progressionEvent(ProgressionStatus::Complete, "LevelClear", newLevel);
    if (UIManager* ui = uiManager.get()) {
      ui->ChangeToResultScene();
      if (GameObject* o = ui->stageClear.get()) o->setActive(true);
      if (GameObject* o = ui->nextStageButton.get()) o->setActive(true);
    }
    // Needed when the clear comes during the slow motion: with isFinish set, the timed reset above
    // no longer runs.
    t.setTimeScale(1);
  }
}

void StageManager::countDownStep() {
  if (pause) return;
  UIText* text = pauseTimerText.get();
  if (pauseTime > 0) {
    // pauseTime falls from just under 1 to 0, so each number lasts about a third of a second:
    // 0.99999 gives 3.99997, shown as 3; 0.5 gives 2.5, shown as 2; 0.2 gives 1.6, shown as 1.
    if (text) text->setText(std::to_string(truncToInt(pauseTime * 3 + 1)));
    // Unscaled time is required, because the time scale is still 0 while counting.
    pauseTime -= world().time().unscaledDeltaTime();
  } else if (!pauseEnd) {
    // Runs once per resume; without the pauseEnd latch the scale would be forced to 1 every frame,
    // cancelling slow motion.
    world().time().setTimeScale(1);
    if (text) text->gameObject()->setActive(false);
    pauseEnd = true;
  }
}

void StageManager::keysStep() {
  Input& in = world().input();
  if (in.keyPressed(Key::Space)) Pause();
  if (in.keyPressed(Key::Return)) {
    if (IScreenCapture* cap = world().services().capture) {
      // The float's shortest text that reads back as the same value.
      char buf[32];
      const float now = static_cast<float>(world().time().realtimeSinceStartup());
      auto res = std::to_chars(buf, buf + sizeof buf, now);
      // to_chars writes no terminating zero, so the string is built from the range it reports.
      cap->capture(std::string(buf, res.ptr) + ".png");
    }
  }
}

void StageManager::dropGoneNearPasses() {
  // Objects destroyed inside a near-pass zone (a picked-up item, traffic
  // cleared by a continue) never report leaving it; they must not pile up.
  vehicleController* c = car();
  if (!c) return;
  auto gone = [](const Ref<GameObject>& r) { return !r || r->isDestroyed(); };
  auto& f = c->forwardPassNPCCar;
  auto& b = c->backPassNPCCar;
  f.erase(std::remove_if(f.begin(), f.end(), gone), f.end());
  b.erase(std::remove_if(b.begin(), b.end(), gone), b.end());
}

void StageManager::tick() {
  // 1. Ratio and end line.
  updateLevelRatio();
  vehicleController* c = car();
  const float z = carZ();

  // 2. The road ahead, at most one stretch a frame.
  if (c && z + c->forwardDist > currentCourseZ) {
    if (nowCross)
      SpawnCourse(false);
    else
      SpawnCross();
  }

  // 3. Progress bar.
  if (UIManager* ui = uiManager.get())
    if (UISlider* s = ui->levelSlider.get()) {
      // Adding the offset back makes the bar read 0 at z = -kLevelStartOffset and 1 at levelEnd; a
      // length of zero or less shows as full.
      const float length = levelEnd + kLevelStartOffset;
      s->setValue(length > 0 ? std::min((z + kLevelStartOffset) / length, 1.0f) : 1.0f);
    }

  // 4. Level end.
  if (!isEndless) levelEndStep();

  // 5. Distance score.
  if (c && c->currentState == vehicleController::State::Run && !c->isFinish)
    distanceScore = satMul(truncToInt(z - levelEnd), kDistanceScorePerUnit);
  // The difference z - levelEnd is negative until the car passes the end, so the score stays 0 up
  // to there; 12.7 units beyond count as 12 times kDistanceScorePerUnit.
  if (distanceScore < 0) distanceScore = 0;

  // 6. Resume count-down.
  countDownStep();

  // 7. Keys.
  keysStep();

  dropGoneNearPasses();
}

// ---- pause -----------------------------------------------------------------

void StageManager::Pause() {
  UIManager* ui = uiManager.get();
  // Pausing is accepted only from the in-game screen. The empty selection is ruled out first, so
  // that it cannot match an empty inGameUI handle.
  if (!ui || !ui->selectedUI || !(ui->selectedUI == ui->inGameUI)) return;
  world().time().setTimeScale(0);
  if (vehicleController* c = car()) c->Pause();
  // While this is set countDownStep returns at once, so the time prepared below starts running
  // only after Play.
  pause = true;
  pauseEnd = false;
  pauseTime = kPauseCountDown;
  ui->SelectUI(ui->pauseUI);
}

void StageManager::Play() {
  // Time stays stopped here; countDownStep restores the scale when the count-down has run out.
  pause = false;
  if (UIText* t = pauseTimerText.get()) t->gameObject()->setActive(true);
}

void StageManager::onAppPause(bool paused) {
  // Coming back to the app does not resume the run; that takes a call to Play.
  if (!paused) return;
  vehicleController* c = car();
  if (c && c->currentState == vehicleController::State::Run) Pause();
}

}  // namespace bv
