// The continue after a crash: by gold, by advertisement, what it clears, and
// what must not happen once the run has ended; free gold.
#include <gtest/gtest.h>

#include "core/Layers.h"
#include "core/physics/Collider.h"
#include "core/physics/Rigidbody.h"
#include "core/render/TextLabel3D.h"
#include "economy/Shop.h"
#include "stage/NPCCar.h"
#include "support/GameFixture.h"
#include "stage_support.h"
#include "ui/UIManager.h"

namespace bv {
namespace {

using test::MiniStage;

// Puts a small stage into a running game with 500 gold, then drives crashes and continues by hand.
// Tests write the player car's state directly and run a frame so that the stage manager reacts to
// it; the first death opens the continue panel. They then call the manager's gold or advertisement
// entry point and check the wallet, the continue count, the selected panel and which streamed
// objects survived.
class SaveMeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g.store.set("Gold", 500);
    g.w().createObject("Shop")->addComponent<Shop>();
    st = std::make_unique<MiniStage>(g.w(), g.store, MiniStage::Options{});
    // The continue buttons are plain objects, enough for the tests that check whether a used
    // continue hides its control.
    st->ui->saveMeCoinButton = g.w().createObject("SaveMeCoinButton");
    st->ui->saveMeFreeButton = g.w().createObject("SaveMeFreeButton");
    st->show();
    g.frames(1);
    st->ui->SelectUI(st->ui->inGameUI);
    st->sm->BeginGame();
    st->car->currentState = vehicleController::Run;
    g.frames(1);
  }
  // Setting the state isn't enough: the frame gives the manager its chance to notice the death and
  // change the panel.
  void die() {
    st->car->currentState = vehicleController::Dead;
    g.frames(1);
  }
  // An object under the streaming root, shown or not, on a layer.
  GameObject* streamed(const std::string& name, int layer, bool shown, bool traffic = false) {
    GameObject* o = g.w().createObject(name, &st->root->transform());
    o->setLayer(layer);
    // Hidden ones lie beyond the look-ahead, where the streaming pass leaves them.
    o->transform().setPosition({0, 0, shown ? -4990.0f : -4000.0f});
    o->addComponent<CourseObject>();
    if (traffic) {
      auto* car = o->addComponent<NPCCar>();
      car->playerCar = st->car;
    }
    // Set before any frame runs, so a hidden object hasn't been started when the test begins.
    o->setActive(shown);
    return o;
  }

  test::GameWorld g;
  std::unique_ptr<MiniStage> st;
};

TEST_F(SaveMeTest, ContinueByExactlyTheGoldPriceEmptiesTheWalletAndHidesTheGoldControl) {
  // One below the price of 100, so this refusal and the purchase below pin the exact limit.
  g.store.set("Gold", 99);
  die();
  EXPECT_EQ(st->ui->selectedUI.get(), st->ui->saveMeUI.get());
  st->sm->SaveMeCoin();
  EXPECT_EQ(st->sm->saveMeCount, 0) << "99 gold is not enough";
  EXPECT_EQ(g.store.get("Gold"), 99);
  EXPECT_EQ(st->car->currentState, vehicleController::Dead);

  g.store.set("Gold", 100);
  st->sm->SaveMeCoin();
  EXPECT_EQ(g.store.get("Gold"), 0);
  EXPECT_EQ(st->sm->saveMeCount, 1);
  EXPECT_EQ(st->sm->saveMeNeedCoin, -1);
  EXPECT_EQ(st->car->currentState, vehicleController::Run);
  EXPECT_FALSE(st->ui->saveMeCoinButton->activeSelf());
  EXPECT_EQ(st->ui->selectedUI.get(), st->ui->inGameUI.get());

  // No second continue by gold in this run, whatever is stored.
  g.store.set("Gold", 5000);
  // With the price now at -1, a plain comparison with the wallet would pass, since 5000 is more
  // than -1. The refusal has to rest on something other than a lack of gold.
  st->sm->SaveMeCoin();
  EXPECT_EQ(g.store.get("Gold"), 5000);
  EXPECT_EQ(st->sm->saveMeCount, 1);
}

TEST_F(SaveMeTest, AContinueClearsSwitchedOnTrafficCharactersAndObstaclesOnly) {
  GameObject* labelTpl = g.w().createObject("Label");
  labelTpl->addComponent<TextLabel3D>();
  labelTpl->setActive(false);
  GameObject* car = streamed("Traffic", layers::NPCCar, true, true);
  car->getComponent<NPCCar>()->arithmeticTextPrefab = labelTpl;
  Ref<GameObject> carR = car;
  Ref<GameObject> aheadCar = streamed("TrafficAhead", layers::NPCCar, false, true);
  Ref<GameObject> walker = streamed("Walker", layers::NPCCharacter, true);
  GameObject* barrier = streamed("Barrier", layers::Default, true);
  // Only the child is on the obstacle layer, while the barrier itself is on Default like the coin.
  // The barrier must go because of its child, and the coin must stay.
  g.w().createObject("Block", &barrier->transform())->setLayer(layers::Obstacle);
  Ref<GameObject> barrierR = barrier;
  Ref<GameObject> coin = streamed("Coin", layers::Default, true);
  Ref<GameObject> hiddenWalker = streamed("HiddenWalker", layers::NPCCharacter, false);
  g.frames(2);  // the traffic car starts and gets its label
  // Taken while the car still exists, because the label can't be reached through it once the car
  // is cleared.
  Ref<TextLabel3D> label = car->getComponent<NPCCar>()->arithmeticText;
  ASSERT_TRUE(label);

  die();
  st->sm->SuccessFreeSaveMe();
  g.frames(1);
  EXPECT_FALSE(carR);
  EXPECT_FALSE(label) << "a cleared car's label goes with it";
  EXPECT_FALSE(walker);
  EXPECT_FALSE(barrierR);
  EXPECT_TRUE(coin);
  EXPECT_TRUE(aheadCar) << "not yet switched on: stays as spawned";
  EXPECT_TRUE(hiddenWalker);
  EXPECT_EQ(st->car->currentState, vehicleController::Run);
  EXPECT_EQ(st->sm->saveMeCount, 1);
  EXPECT_FALSE(st->ui->saveMeFreeButton->activeSelf());
  EXPECT_EQ(st->ui->selectedUI.get(), st->ui->inGameUI.get());
  EXPECT_FLOAT_EQ(g.w().time().timeScale(), 1);
}

TEST_F(SaveMeTest, ASecondDeathAfterAContinueGoesStraightToTheResult) {
  die();
  ASSERT_EQ(st->ui->selectedUI.get(), st->ui->saveMeUI.get());
  st->sm->SuccessFreeSaveMe();
  // A frame back in the running state separates the two deaths, so the second counts as a new one.
  g.frames(1);
  die();
  g.frames(1);
  EXPECT_EQ(st->ui->selectedUI.get(), st->ui->resultUI.get());
}

TEST_F(SaveMeTest, AContinueThatArrivesAfterTheGameEndDoesNothing) {
  die();
  st->ui->ChangeToResultScene();
  g.seconds(0.6f);  // the UI manager runs the game end
  // Fatal, because the calls below prove nothing unless the game end has really run. Gold is read
  // only after it, so changes made by the end itself don't count.
  ASSERT_TRUE(st->ui->isGameEnd);
  const int gold = g.store.get("Gold");
  st->sm->SuccessFreeSaveMe();  // a rewarded ad that finished late
  st->sm->SaveMeCoin();
  EXPECT_EQ(st->sm->saveMeCount, 0);
  EXPECT_EQ(g.store.get("Gold"), gold);
  EXPECT_EQ(st->car->currentState, vehicleController::Dead);
  EXPECT_EQ(st->ui->selectedUI.get(), st->ui->resultUI.get());
}

TEST_F(SaveMeTest, FreeGoldIsStoredAtOnceOnAnyPanel) {
  for (GameObject* panel : {st->ui->inGameUI.get(), st->ui->resultUI.get(), st->ui->mainUI.get()}) {
    st->ui->SelectUI(panel);
    // Read anew for each panel, since the 60 from the previous pass is already in the store.
    const int before = g.store.get("Gold");
    st->sm->SuccessFreeCoin();
    EXPECT_EQ(g.store.get("Gold"), before + 60) << panel->name();
  }
}

TEST_F(SaveMeTest, NearPassListsForgetObjectsDestroyedInsideAZone) {
  GameObject* a = streamed("Coin", layers::Default, true);
  GameObject* b = streamed("Traffic", layers::NPCCar, true, true);
  // Filled by hand instead of through the zones. The traffic car sits in both lists, so each must
  // drop it separately.
  st->car->forwardPassNPCCar = {a, b};
  st->car->backPassNPCCar = {b};
  g.w().destroy(a);  // picked up inside the zone
  // Called directly, without a death or payment, so that the clearing is a second way for a listed
  // object to vanish besides the plain destroy above.
  st->sm->SaveMe();  // the traffic car is cleared
  g.frames(2);
  EXPECT_TRUE(st->car->forwardPassNPCCar.empty());
  EXPECT_TRUE(st->car->backPassNPCCar.empty());
}

}  // namespace
}  // namespace bv
