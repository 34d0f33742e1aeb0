// A whole short level with the real player car on real physics: the road is
// built ahead as it drives, the first stretch is empty, and the level clears
// on the wheels past the end line.
#include <gtest/gtest.h>

#include "core/Layers.h"
#include "support/GameFixture.h"
#include "support/TestCar.h"
#include "stage_support.h"
#include "ui/UIManager.h"

namespace bv {
namespace {

TEST(StageRun, ARealCarDrivesAShortLevelAndClearsItOnItsWheels) {
  test::GameWorld g;
  g.store.set("Level", 1);
  test::MiniStage::Options o;
  o.standInCar = false;
  o.levelLength = {100, 100};  // end line at z = -4900
  test::MiniStage st(g.w(), g.store, o);
  test::addGround(g.w(), 0, {200, 1, 4000}, {0, 0, -4000});
  GameObject* tpl = test::buildCarTemplate(g.w());
  vehicleController* car = test::spawnCar(g.w(), *tpl, {0, 0.6f, -5000});
  st.show();
  g.frames(1);
  ASSERT_EQ(st.sm->playerCar.get(), car);
  EXPECT_EQ(st.count("TrafficCar"), 0) << "the first stretch has no traffic";
  EXPECT_EQ(car->forwardDist, 100);

  st.ui->SelectUI(st.ui->inGameUI);
  st.sm->BeginGame();
  const float w = g.w().input().screenWidth();
  g.driver->setInputSource([w](uint64_t, Input& in) { in.setPointer(true, {w / 2, 300}); });
  float furthestBuilt = st.sm->currentCourseZ;
  const bool cleared = g.driver->runUntil(
      [&] {
        furthestBuilt = std::max(furthestBuilt, st.sm->currentCourseZ);
        return car->isFinish;
      },
      60 * 60);
  ASSERT_TRUE(cleared) << "car at z " << car->transform().position().z << ", end " << st.sm->levelEnd << " state "
                       << car->currentState << " tires " << car->tiresOnGround << " frames " << g.driver->framesRun()
                       << " scale " << g.w().time().timeScale() << " zVel " << car->zVel << " y " << car->transform().position().y
                       << " up " << car->transform().up().y;
  EXPECT_GT(car->transform().position().z, st.sm->levelEnd);
  EXPECT_GE(car->tiresOnGround, 3);
  EXPECT_EQ(g.store.get("Level"), 2);
  EXPECT_FLOAT_EQ(g.w().time().timeScale(), 1);
  EXPECT_EQ(st.ui->selectedUI.get(), st.ui->resultUI.get());
  EXPECT_GT(furthestBuilt, car->transform().position().z) << "the road was built ahead of the car";
  EXPECT_GT(st.count("TrafficCar"), 0) << "later segments got traffic";
}

}  // namespace
}  // namespace bv
