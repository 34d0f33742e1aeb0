// What a player sees of a whole run of the real scene, at level 1 and 50,
// played by the autopilot through the headless driver.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "app/Autopilot.h"
#include "app/GameHost.h"
#include "common/ScratchDir.h"
#include "core/GameObject.h"
#include "core/physics/Rigidbody.h"
#include "stage/ItemObject.h"
#include "stage/NPCCar.h"
#include "stage/StageManager.h"
#include "ui/UIManager.h"
#include "vehicle/vehicleController.h"

namespace bv {
namespace {

namespace fs = std::filesystem;

struct PlayedRun {
  test::ScratchDir tmp{"rules"};
  fs::path dir = fs::path(tmp.path()) / "data";
  std::unique_ptr<GameHost> host;
  std::unique_ptr<Autopilot> pilot;

  PlayedRun(int level, ContinueChoice onSaveMe) {
    HostOptions ho;
    ho.dataDir = dir.string();
    ho.fixedClock = true;
    ho.quietLog = true;
    std::string error;
    int code = 0;
    host = GameHost::create(ho, error, code);
    EXPECT_TRUE(host) << error;
    host->store().set("Level", level);
    AutopilotOptions po;
    po.onSaveMe = onSaveMe;
    pilot = std::make_unique<Autopilot>(host->world(), po);
    host->driver().setInputSource([this](uint64_t f, Input& in) { pilot->drive(f, in); });
    host->startGame();
  }
  ~PlayedRun() { host.reset(); }
  StageManager* sm() { return StageManager::stageManager.get(); }
  UIManager* ui() { return sm() ? sm()->uiManager.get() : nullptr; }
  vehicleController* car() { return sm() ? sm()->car() : nullptr; }
  void frame() { host->driver().runFrame(); }
};

TEST(RunRulesTest, LevelOneStartsClearAndClearsOnItsWheelsPastTheEndLine) {
  PlayedRun r(1, ContinueChoice::Ad);
  ASSERT_TRUE(r.host);
  r.frame();
  ASSERT_TRUE(r.sm());
  // The first stretch of road carries no traffic and no items: nothing of
  // either lies before its end while the car drives through it (traffic only
  // drives forward), though traffic appears on the road beyond.
  const float firstStretchEnd = r.sm()->currentCourseZ;
  GameObject* root = r.sm()->streamingRoot.get();
  ASSERT_TRUE(root);
  int trafficSeen = 0;
  for (int f = 0; f < 60 * 20 && r.car()->transform().position().z < firstStretchEnd; ++f) {
    for (NPCCar* n : root->getComponentsInChildren<NPCCar>(true)) {
      ++trafficSeen;
      EXPECT_GE(n->transform().position().z, firstStretchEnd - 1.0f) << n->gameObject()->name();
    }
    for (ItemObject* i : root->getComponentsInChildren<ItemObject>(true))
      EXPECT_GE(i->transform().position().z, firstStretchEnd - 1.0f) << i->gameObject()->name();
    r.frame();
  }
  EXPECT_GT(trafficSeen, 0) << "traffic waits beyond the first stretch";

  bool cleared = false;
  int popUps = 0;  // frames with a near-pass pop-up on screen
  for (int f = 0; f < 60 * 300 && !(r.ui() && r.ui()->isGameEnd); ++f) {
    r.frame();
    vehicleController* c = r.car();
    if (GameObject* tpl = r.sm()->soCloseText.get())
      for (int i = 0; i < tpl->transform().parent()->childCount(); ++i) {
        GameObject* o = tpl->transform().parent()->child(i)->gameObject();
        popUps += o != tpl && o->activeSelf() && o->name() == tpl->name();
      }
    if (!cleared && c && c->isFinish) {
      cleared = true;
      EXPECT_GE(c->transform().position().z, r.sm()->levelEnd) << "the clear comes past the end line";
      EXPECT_GE(c->tiresOnGround, 3) << "on at least three wheels";
      EXPECT_EQ(c->currentState, vehicleController::Run);
    }
  }
  ASSERT_TRUE(cleared);
  ASSERT_TRUE(r.ui()->isGameEnd);
  ASSERT_GT(r.car()->runStats.nearPasses, 0);
  EXPECT_GT(popUps, 0) << "a near pass shows its pop-up";
  EXPECT_EQ(r.host->store().get("Level"), 2);
  // The game end ran once: waiting on the result panel changes nothing more.
  const int gold = r.host->store().get("Gold");
  for (int f = 0; f < 120; ++f) r.host->world().frame(1 / 60.f);
  EXPECT_EQ(r.host->store().get("Gold"), gold);
}

TEST(RunRulesTest, ACrashAtLevelFiftyOffersTheContinueThenShowsTheResultOnce) {
  PlayedRun r(50, ContinueChoice::None);
  ASSERT_TRUE(r.host);
  bool sawSaveMe = false, resultAfterSaveMe = false, lastLife = false;
  for (int f = 0; f < 60 * 600 && !(r.ui() && r.ui()->isGameEnd); ++f) {
    r.frame();
    UIManager* ui = r.ui();
    if (!ui) continue;
    // One hit from the end, so the first knock in the level-50 traffic
    // crashes the car however well the autopilot drives.
    if (!lastLife && r.car() && r.car()->currentState == vehicleController::Run) {
      r.car()->energy = 1;
      lastLife = true;
    }
    if (UIManager::shown(ui->saveMeUI)) {
      sawSaveMe = true;
      EXPECT_EQ(r.car()->currentState, vehicleController::Dead);
    }
    if (sawSaveMe && UIManager::shown(ui->resultUI)) resultAfterSaveMe = true;
  }
  ASSERT_TRUE(r.ui() && r.ui()->isGameEnd);
  EXPECT_TRUE(sawSaveMe) << "a crash at level 50 leads to the save-me panel";
  EXPECT_TRUE(resultAfterSaveMe) << "then to the result panel";
  EXPECT_EQ(r.host->store().get("Level"), 50) << "no clear";
  const int gold = r.host->store().get("Gold");
  for (int f = 0; f < 120; ++f) r.host->world().frame(1 / 60.f);
  EXPECT_EQ(r.host->store().get("Gold"), gold) << "the game end runs once";
}

TEST(RunRulesTest, ACarStandingAskewIsLetGoUntilItFacesTheRoadAgain) {
  // After a spin against a wall the car stands sideways and cannot turn
  // (turning needs speed): a player lets go, the car straightens, and then
  // drives on. The autopilot did push against the wall until the time cap.
  PlayedRun r(1, ContinueChoice::Ad);
  ASSERT_TRUE(r.host);
  for (int f = 0; f < 60 * 20 && !(r.car() && r.car()->currentState == vehicleController::Run); ++f) r.frame();
  ASSERT_EQ(r.car()->currentState, vehicleController::Run);
  for (int f = 0; f < 30; ++f) r.frame();
  vehicleController* c = r.car();
  c->physicsBody->transform().setEulerAngles({0, 80, 0});
  c->rbody->setVelocity({});
  c->rbody->setAngularVelocity({});
  auto heading = [&] { return std::fabs(deltaAngle(0.0f, c->physicsBody->transform().eulerAngles().y)); };
  bool letGo = false, straight = false, drivesOn = false;
  for (int f = 0; f < 60 * 10 && !drivesOn; ++f) {
    r.frame();
    if (!r.host->world().input().pointerHeld() && heading() > 35) letGo = true;
    if (letGo && heading() < 35) straight = true;
    if (straight && c->zVel > 8) drivesOn = true;
  }
  EXPECT_TRUE(letGo) << "the finger came up while the car stood askew";
  EXPECT_TRUE(straight) << "the car turned back toward the road";
  EXPECT_TRUE(drivesOn) << "and drove on";
}

}  // namespace
}  // namespace bv
