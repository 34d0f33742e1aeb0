// The built game scene: what it holds, what its controls do, and that a
// restart builds it afresh without leaving anything behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>

#include "ads/ADManagerForThisGame.h"
#include "core/Ref.h"
#include "core/physics/PhysicsBridge.h"
#include "core/Time.h"
#include "core/render/Mesh.h"
#include "core/render/MeshFilter.h"
#include "core/render/MeshRenderer.h"
#include "core/ui/UIText.h"
#include "economy/GarageScene.h"
#include "economy/LevelUpManager.h"
#include "economy/OfflineGold.h"
#include "economy/Shop.h"
#include "economy/TimeStamp.h"
#include "economy/WinACarScene.h"
#include "scene_support.h"
#include "services/AnalyticsStarter.h"
#include "services/LocalNotification.h"
#include "services/SocialLogin.h"
#include "services/StoreReview.h"
#include "services/TrackingConsent.h"
#include "stage/ChaseManager.h"
#include "stage/Course.h"
#include "stage/StageManager.h"
#include "stage/StreamingManager.h"
#include "ui/OtherScenes.h"
#include "ui/UIManager.h"
#include "vehicle/CarFollow.h"
#include "vehicle/SmoothFollow.h"
#include "vehicle/vehicleController.h"

namespace bv::test {
namespace {

// With includeHidden false, components on inactive objects are left out, so comparing the two
// counts tells a hidden object (0 without, 1 with) from one that does not exist (0 both ways).
template <class T>
size_t countOf(World& w, bool includeHidden) {
  return w.findObjectsOfType<T>(includeHidden).size();
}

// The World argument is ignored: the car comes from the global StageManager, and the result is
// null while there is none. Ask again after a restart or a car swap, because a pointer taken
// earlier still names the old car.
vehicleController* playerCar(World&) { return StageManager::stageManager ? StageManager::stageManager->car() : nullptr; }

// Each test makes its own SceneWorld, so the fixture only handles what outlives a scene: the
// environment variable and the static fields of StageManager.
class SceneBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(shippedScene(), nullptr) << "the shipped scene must load";
    // The ad service's key is never in the scene file: it comes from here.
    if (const char* k = std::getenv(kKeyEnv)) savedKey_ = k;
    // The last argument makes setenv overwrite a value already present, so the tests run with this
    // key whatever the machine has set. It must be in place before a test loads the scene.
    setenv(kKeyEnv, "scene-test-key", 1);
    // These are static fields and keep their values from one test to the next, so they are set
    // before each scene to make the result independent of test order.
    StageManager::isResetScore = true;
    StageManager::exInterstitialime = -1000;
  }
  // Puts the variable back as it was found, so later tests in the same process see the original
  // environment. It is removed when it did not exist before.
  void TearDown() override {
    if (savedKey_) setenv(kKeyEnv, savedKey_->c_str(), 1);
    else unsetenv(kKeyEnv);
  }
  static constexpr const char* kKeyEnv = "BRISVANE_AD_SDK_KEY";
  // Empty means the variable was not set at all, which is kept apart from a variable set to empty
  // text: the first is unset again, the second written back.
  std::optional<std::string> savedKey_;

  // Loads the scene and runs two frames before a test looks at it. Stored values that the scene
  // must see from the beginning, such as an unlocked car or the level, have to be written to
  // g.store before this call.
  void start(SceneWorld& g) {
    g.load();
    g.frames(2);
  }
  // The finger goes down and stays: the car accelerates straight ahead.
  void hold(SceneWorld& g) {
    // The source ignores its first argument and reports the same pressed point each time it is
    // asked, so the press neither ends nor drifts sideways until another source is set.
    g.driver->setInputSource([](uint64_t, Input& in) { in.setPointer(true, {270, 450}); });
  }
};

TEST_F(SceneBuildTest, HoldsEveryManagerOnce) {
  SceneWorld g;
  start(g);
  World& w = g.w();
  // An exact count of one catches a duplicate as well as an absence.
  EXPECT_EQ(countOf<StageManager>(w, false), 1u);
  EXPECT_EQ(countOf<UIManager>(w, false), 1u);
  EXPECT_EQ(countOf<Shop>(w, false), 1u);
  EXPECT_EQ(countOf<LevelUpManager>(w, false), 1u);
  EXPECT_EQ(countOf<ADManagerForThisGame>(w, false), 1u);
  EXPECT_EQ(countOf<OfflineGold>(w, false), 1u);
  EXPECT_EQ(countOf<TimeStamp>(w, false), 1u);
  EXPECT_EQ(countOf<OtherScenes>(w, false), 1u);
  EXPECT_EQ(countOf<StreamingManager>(w, false), 1u);
  EXPECT_EQ(countOf<LocalNotification>(w, false), 1u);
  EXPECT_EQ(countOf<SocialLogin>(w, false), 1u);
  EXPECT_EQ(countOf<StoreReview>(w, false), 1u);
  EXPECT_EQ(countOf<AnalyticsStarter>(w, false), 1u);
  EXPECT_EQ(countOf<TrackingConsent>(w, false), 1u);
  // The side stages and the chasers wait hidden.
  EXPECT_EQ(countOf<GarageScene>(w, false), 0u);
  // Read with the line above, this shows that the garage exists but is inactive: 0 among visible
  // objects, 1 when hidden ones are included.
  EXPECT_EQ(countOf<GarageScene>(w, true), 1u);
  EXPECT_EQ(countOf<WinACarScene>(w, true), 1u);
  EXPECT_EQ(countOf<ChaseManager>(w, false), 0u);
  EXPECT_EQ(countOf<ChaseManager>(w, true), 1u);

  // The ad manager knows its adapters and the operations it grants.
  auto* ads = w.findObjectOfType<ADManagerForThisGame>();
  EXPECT_TRUE(ads->mediationAds && ads->networkAds && ads->altNetworkAds);
  EXPECT_TRUE(ads->stageManager && ads->winScene && ads->levelUpManager);
}

// Checks the inactive template cars under the shop's root, then the single active clone and the
// references other objects hold to it.
TEST_F(SceneBuildTest, CarTemplatesStayHiddenAndOneCarDrives) {
  SceneWorld g;
  start(g);
  World& w = g.w();
  Shop* shop = w.findObjectOfType<Shop>();
  ASSERT_TRUE(shop && shop->carsRoot);
  const Transform& root = shop->carsRoot->transform();
  ASSERT_GE(root.childCount(), 6);
  std::set<int> ranks;
  for (int i = 0; i < root.childCount(); ++i) {
    GameObject* t = root.child(i)->gameObject();
    EXPECT_FALSE(t->activeSelf()) << t->name();
    auto* car = t->getComponent<vehicleController>();
    ASSERT_NE(car, nullptr) << t->name();
    ranks.insert(car->rankStar);
  }
  // The set drops repeated ranks, so six or more cars reduce to three values. Equality also fails
  // on a rank outside 1 to 3, which a check for each rank alone would let through.
  EXPECT_EQ(ranks, (std::set<int>{1, 2, 3}));
  // The roster counts colours as entries of their own, which is why it can be longer than the list
  // of templates: index 1 is the second colour of the first car, not the second template.
  EXPECT_EQ(shop->rosterSize(), 11);

  // One player car, a clone of the first template, handed to everyone.
  ASSERT_EQ(countOf<vehicleController>(w, false), 1u);
  vehicleController* car = w.findObjectOfType<vehicleController>();
  EXPECT_EQ(car->gameObject()->name(), root.child(0)->gameObject()->name());
  EXPECT_EQ(playerCar(w), car);
  EXPECT_EQ(w.findObjectOfType<StreamingManager>()->playerCar.get(), car);
  EXPECT_EQ(w.findObjectOfType<UIManager>()->playerCar.get(), car);
  // The run starts at z = -5000. The tolerance of one unit leaves room for the car to settle
  // during the two frames that start() runs.
  EXPECT_NEAR(car->transform().position().z, -5000.0f, 1.0f);
  EXPECT_EQ(car->forwardDist, 160.0f);
  EXPECT_EQ(car->behindDist, -40.0f);

  // The camera follows the pivot, and the pivot the car.
  auto* follow = w.findObjectOfType<CarFollow>();
  auto* smooth = w.findObjectOfType<SmoothFollow>();
  ASSERT_TRUE(follow && smooth);
  // Each link of the chain car, pivot, camera is compared by identity, and the car's references
  // back to both are checked below. A link to a template instead of the clone would fail.
  EXPECT_EQ(follow->playerCar.get(), car->gameObject());
  EXPECT_EQ(smooth->target.get(), follow->gameObject());
  EXPECT_EQ(car->carFollow.get(), follow);
  EXPECT_EQ(car->smoothFollow.get(), smooth);

  // Traffic meets the chassis, never the wheels that stick out past it.
  IPhysics& phys = physicsOf(w)->engine();
  EXPECT_FALSE(phys.layerCollision(layers::CarWheel, layers::NPCCar));
  EXPECT_TRUE(phys.layerCollision(layers::Car, layers::NPCCar));
  EXPECT_TRUE(phys.layerCollision(layers::CarWheel, layers::Obstacle));
}

TEST_F(SceneBuildTest, CoursesAndPanelsAreInPlace) {
  SceneWorld g;
  start(g);
  StageManager* sm = StageManager::stageManager.get();
  ASSERT_NE(sm, nullptr);
  ASSERT_GE(sm->courses.size(), 3u);
  ASSERT_GE(sm->crossCourses.size(), 2u);
  for (auto& c : sm->courses) EXPECT_FALSE(c->gameObject()->activeSelf());
  // Each crossing course needs its own appearance level, so a crossing added to one list must get
  // an entry in the other.
  EXPECT_EQ(sm->crossApearLevel.size(), sm->crossCourses.size());

  UIManager* ui = g.w().findObjectOfType<UIManager>();
  const Ref<GameObject> panels[] = {ui->mainUI,   ui->inGameUI,  ui->pauseUI,   ui->saveMeUI,
                                    ui->resultUI, ui->garageUI,  ui->winACarUI, ui->coinUI};
  std::set<GameObject*> distinct;
  for (const auto& p : panels) {
    ASSERT_TRUE(p);
    // Collecting the pointers exposes two fields wired to the same panel: the set would then hold
    // seven entries instead of eight.
    distinct.insert(p.get());
    // One comparison covers both cases: the main panel must be active, and the other seven must be
    // inactive.
    EXPECT_EQ(p->activeSelf(), p == ui->mainUI) << p->name();
  }
  EXPECT_EQ(distinct.size(), 8u);
  EXPECT_TRUE(ui->selectedUI == ui->mainUI);
}

TEST_F(SceneBuildTest, TheGroundIsALawnFacingUp) {
  SceneWorld g;
  start(g);
  GameObject* ground = g.w().find("Ground");
  ASSERT_NE(ground, nullptr);
  auto* filter = ground->getComponent<MeshFilter>();
  auto* renderer = ground->getComponent<MeshRenderer>();
  ASSERT_TRUE(filter && filter->sharedMesh() && renderer && renderer->sharedMaterial());
  const Mesh& m = *filter->sharedMesh();
  // Two triangles make one flat quad, so the ground is a single large rectangle.
  EXPECT_EQ(m.triangleCount(), 2);
  // A unit normal that points straight up has y = 1. A quad facing down would give -1 and fail.
  for (const Vec3& n : m.normals()) EXPECT_GT(n.y, 0.99f);
  // It reaches from behind the start to far beyond any level's end.
  EXPECT_LT(m.bounds().min().z, -5100.0f);
  // The run starts at z = -5000, so a level of 14000 units ends at 9000, and the ground must reach
  // past that. Raise the figure if levels become longer.
  EXPECT_GT(m.bounds().max().z, 14000.0f - 5000.0f);
}

TEST_F(SceneBuildTest, StartButtonRunsTheCar) {
  SceneWorld g;
  start(g);
  vehicleController* car = playerCar(g.w());
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->currentState, vehicleController::Ready);
  // Taken before the click, so the distance checked later covers the whole drive whatever the
  // exact starting position.
  const float z0 = car->transform().position().z;
  // click takes the control's name and the name of an object it sits under, and returns false when
  // there is no such control to press. Asserting on it stops the test before later checks fail for
  // a misleading reason.
  ASSERT_TRUE(g.click("play", "MainUI"));
  hold(g);
  g.frames(2);
  EXPECT_EQ(car->currentState, vehicleController::Run);
  UIManager* ui = g.w().findObjectOfType<UIManager>();
  EXPECT_TRUE(ui->selectedUI == ui->inGameUI);
  g.seconds(2);
  // Fifteen units in about two seconds is an average of 7.5 units per second, a low bar that
  // proves motion without fixing the car's tuning.
  EXPECT_GT(car->transform().position().z - z0, 15.0f);  // it drives off, straight ahead
  EXPECT_NEAR(car->transform().position().x, 0.0f, 0.5f);
}

TEST_F(SceneBuildTest, EndlessButtonStartsARunWithoutAnEnd) {
  SceneWorld g;
  start(g);
  ASSERT_TRUE(g.click("endless", "MainUI"));
  g.frames(2);
  StageManager* sm = StageManager::stageManager.get();
  EXPECT_TRUE(sm->isEndless);
  EXPECT_FALSE(sm->endLine->activeSelf());
  // No finger is held down in this test, so the Run state comes from the button alone and does not
  // wait for the player to accelerate.
  EXPECT_EQ(playerCar(g.w())->currentState, vehicleController::Run);
}

TEST_F(SceneBuildTest, PauseAndResume) {
  SceneWorld g;
  start(g);
  ASSERT_TRUE(g.click("play", "MainUI"));
  g.frames(5);
  UIManager* ui = g.w().findObjectOfType<UIManager>();
  ASSERT_TRUE(g.click("pause", "InGameUI"));
  // Checked with no frame in between: the click itself stops the clock and changes the panel.
  EXPECT_EQ(g.w().time().timeScale(), 0.0f);
  EXPECT_TRUE(ui->selectedUI == ui->pauseUI);
  ASSERT_TRUE(g.click("resume", "PauseUI"));
  EXPECT_TRUE(ui->selectedUI == ui->inGameUI);
  // The panel changes at once but the clock does not. After 0.5 s the scale is still 0, and after
  // 1.2 s in total it is back to 1. A count-down on scaled time would never finish, because scaled
  // time stands still while paused.
  g.seconds(0.5f);
  EXPECT_EQ(g.w().time().timeScale(), 0.0f);  // the 3-2-1 count-down runs on real time
  g.seconds(0.7f);
  EXPECT_EQ(g.w().time().timeScale(), 1.0f);
}

TEST_F(SceneBuildTest, ContinueByGoldThenTheResultAndARetry) {
  SceneWorld g;
  start(g);
  ASSERT_TRUE(g.click("play", "MainUI"));
  g.frames(5);
  UIManager* ui = g.w().findObjectOfType<UIManager>();
  vehicleController* car = playerCar(g.w());
  // Setting the state directly stands in for a crash, so the test does not depend on traffic or
  // physics. The frames that follow let the game react and open its panel.
  car->SetState(vehicleController::Dead);
  g.frames(2);
  ASSERT_TRUE(ui->selectedUI == ui->saveMeUI);
  // Read just before the click, so that the difference of 100 is the price of continuing and not
  // gold gained or spent earlier.
  const int gold = g.store.get("Gold");
  ASSERT_TRUE(g.click("continueGold", "SaveMeUI"));
  g.frames(2);
  EXPECT_EQ(car->currentState, vehicleController::Run);
  EXPECT_EQ(g.store.get("Gold"), gold - 100);
  EXPECT_TRUE(ui->selectedUI == ui->inGameUI);
  // The gold offer is used up for this run, which is why the second death below skips the save-me
  // panel.
  EXPECT_FALSE(ui->saveMeCoinButton->activeSelf());

  // Dead again: straight to the result, whose controls come with the game end.
  car->SetState(vehicleController::Dead);
  g.frames(2);
  ASSERT_TRUE(ui->selectedUI == ui->resultUI);
  EXPECT_FALSE(ui->resultButtonUI->activeSelf());
  // The result panel opens first and its buttons follow within 0.6 s. The retry click has to come
  // after this wait, since the buttons are inactive until then.
  g.seconds(0.6f);
  EXPECT_TRUE(ui->resultButtonUI->activeSelf());
  EXPECT_TRUE(StageManager::stageManager->gameEnded());

  // A Ref turns false once its object is destroyed, which a raw pointer could not show. It is a
  // copy, so it keeps naming the old manager while the static field moves on to the new one.
  const Ref<StageManager> before = StageManager::stageManager;
  ASSERT_TRUE(g.click("retry", "controls"));
  g.frames(2);
  ASSERT_TRUE(StageManager::stageManager);
  EXPECT_FALSE(before);  // the old scene is gone, a fresh one runs
  EXPECT_EQ(playerCar(g.w())->currentState, vehicleController::Ready);
}

TEST_F(SceneBuildTest, ContinueByAdvertisementAndNoThanks) {
  SceneWorld g;
  start(g);
  ASSERT_TRUE(g.click("play", "MainUI"));
  g.frames(5);
  UIManager* ui = g.w().findObjectOfType<UIManager>();
  vehicleController* car = playerCar(g.w());
  // The wait comes before the crash so that an ad is ready when the free continue is pressed.
  g.seconds(2);  // the simulated network has loaded its first rewarded ad
  car->SetState(vehicleController::Dead);
  g.frames(2);
  ASSERT_TRUE(ui->selectedUI == ui->saveMeUI);
  ASSERT_TRUE(g.click("continueFree", "SaveMeUI"));
  // The ad takes an unknown number of frames, so the test runs until the car drives again and
  // gives up after 60 x 15 = 900. The same car pointer stays valid because continuing does not
  // rebuild the scene.
  ASSERT_TRUE(g.driver->runUntil([&] { return car->currentState == vehicleController::Run; }, 60 * 15));
  EXPECT_TRUE(ui->selectedUI == ui->inGameUI);
  EXPECT_FALSE(ui->saveMeFreeButton->activeSelf());
  EXPECT_EQ(StageManager::stageManager->saveMeCount, 1);
}

TEST_F(SceneBuildTest, NoThanksLeadsToTheResult) {
  SceneWorld g;
  start(g);
  ASSERT_TRUE(g.click("play", "MainUI"));
  g.frames(5);
  UIManager* ui = g.w().findObjectOfType<UIManager>();
  playerCar(g.w())->SetState(vehicleController::Dead);
  g.frames(2);
  ASSERT_TRUE(g.click("noThanks", "SaveMeUI"));
  EXPECT_TRUE(ui->selectedUI == ui->resultUI);
}

TEST_F(SceneBuildTest, GarageBrowsesSelectsAndGoesBack) {
  SceneWorld g;
  // Written before start() so the unlock is already stored when the scene loads. Entry 0 is the
  // car in use, entry 1 becomes selectable, and entry 2 stays locked for the check further down.
  g.store.set("Car1", 1);  // the second colour of the first car is unlocked
  start(g);
  UIManager* ui = g.w().findObjectOfType<UIManager>();
  ASSERT_TRUE(g.click("garage", "MainUI"));
  g.frames(2);
  GarageScene* garage = g.w().findObjectOfType<GarageScene>();
  ASSERT_NE(garage, nullptr);  // its stage is shown with the screen
  EXPECT_TRUE(ui->selectedUI == ui->garageUI);
  EXPECT_EQ(garage->carCountShown(), 11);
  EXPECT_EQ(garage->currentIndex(), 0);
  ASSERT_TRUE(g.click("right", "GarageUI"));
  g.frames(1);
  EXPECT_EQ(garage->currentIndex(), 1);
  // Kept for comparison only. After the selection this object has been replaced, so it must not be
  // dereferenced.
  GameObject* oldCar = playerCar(g.w())->gameObject();
  ASSERT_TRUE(g.click("select", "GarageUI"));
  g.frames(2);
  EXPECT_EQ(g.store.get("selectedCar"), 1);
  EXPECT_NE(playerCar(g.w())->gameObject(), oldCar);  // swapped in at once
  // The swap must also remove the previous car from play, otherwise two active cars would be
  // found.
  EXPECT_EQ(countOf<vehicleController>(g.w(), false), 1u);
  ASSERT_TRUE(g.click("right", "GarageUI"));
  g.frames(1);
  EXPECT_FALSE(g.click("select", "GarageUI"));  // entry 2 is locked: no select control
  ASSERT_TRUE(g.click("left", "GarageUI"));
  g.frames(1);
  EXPECT_EQ(garage->currentIndex(), 1);
  ASSERT_TRUE(g.click("back", "GarageUI"));
  g.frames(1);
  EXPECT_TRUE(ui->selectedUI == ui->mainUI);
  EXPECT_FALSE(garage->gameObject()->activeSelf());
}

TEST_F(SceneBuildTest, PresentBoxWinsACarForGoldOrSendsForGold) {
  SceneWorld g;
  // One short of the price of 1000, so the purchase must be refused right at the boundary.
  g.store.set("Gold", 999);
  start(g);
  UIManager* ui = g.w().findObjectOfType<UIManager>();
  ASSERT_TRUE(g.click("present", "MainUI"));
  g.frames(1);
  EXPECT_TRUE(ui->selectedUI == ui->winACarUI);
  ASSERT_TRUE(g.click("openForGold", "WinACarUI"));  // short of gold: the coin panel
  EXPECT_TRUE(ui->selectedUI == ui->coinUI);
  EXPECT_EQ(g.store.get("Gold"), 999);
  // Back from the coin panel returns to the screen that opened it, not to the main screen.
  ASSERT_TRUE(g.click("back", "CoinUI"));
  EXPECT_TRUE(ui->selectedUI == ui->winACarUI);

  // Exactly the price: the purchase must go through and leave 0, so having just enough counts as
  // enough.
  g.store.set("Gold", 1000);
  ASSERT_TRUE(g.click("openForGold", "WinACarUI"));
  g.frames(1);
  WinACarScene* win = g.w().findObjectOfType<WinACarScene>();
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(g.store.get("Gold"), 0);
  ASSERT_NE(win->displayCar(), nullptr);
  // The test does not fix which car is won. It takes the index from the scene and checks that this
  // entry was unlocked, and below that the same index becomes the selected car.
  EXPECT_EQ(g.store.get("Car" + std::to_string(win->wonIndex())), 1);
  ASSERT_TRUE(g.click("yes", "useNewCar"));
  EXPECT_EQ(g.store.get("selectedCar"), win->wonIndex());
  ASSERT_TRUE(g.click("back", "WinACarUI"));
  EXPECT_TRUE(ui->selectedUI == ui->mainUI);
}

TEST_F(SceneBuildTest, UpgradeButtonsBuyEachTrack) {
  SceneWorld g;
  g.store.set("Gold", 1000);
  start(g);
  ASSERT_TRUE(g.click("upgradeBounty", "MainUI"));
  ASSERT_TRUE(g.click("upgradePower", "MainUI"));
  ASSERT_TRUE(g.click("upgradeArmor", "MainUI"));
  EXPECT_EQ(g.store.get("LevelUp0"), 2);
  EXPECT_EQ(g.store.get("LevelUp1"), 2);
  EXPECT_EQ(g.store.get("LevelUp2"), 2);
  // The three first prices add up to 420, so 580 gold must remain. A purchase charged twice or not
  // at all would change the sum even if the levels came out right.
  EXPECT_EQ(g.store.get("Gold"), 1000 - 150 - 120 - 150);
  // The stored values were checked straight after the clicks, while the labels are read after one
  // more frame.
  g.frames(1);
  LevelUpManager* up = g.w().findObjectOfType<LevelUpManager>();
  EXPECT_EQ(up->levelUpLV[0]->text(), "Lv.2");
  EXPECT_EQ(up->levelUpPrice[1]->text(), "200");  // 120 + 80 per level
}

TEST_F(SceneBuildTest, FreeGoldPaysAfterTheVideo) {
  SceneWorld g;
  start(g);
  g.seconds(2);  // the first rewarded ad has loaded
  const int gold = g.store.get("Gold");
  ASSERT_TRUE(g.click("freeGold", "MainUI"));
  // Waits for exactly 60 more than before, so a different reward never satisfies the condition and
  // the run ends at its limit with a failure.
  ASSERT_TRUE(g.driver->runUntil([&] { return g.store.get("Gold") == gold + 60; }, 60 * 15));
  UIManager* ui = g.w().findObjectOfType<UIManager>();
  EXPECT_FALSE(ui->freeCoinButton->activeSelf());  // resting for its cool-down
}

TEST_F(SceneBuildTest, OfflineGoldOffersTwiceTheAmount) {
  SceneWorld g;
  start(g);
  g.w().appFocus(false);  // the player leaves...
  // The clock moves between losing and regaining focus, because the absence is measured across
  // those two calls. No frames run meanwhile, so nothing but the clock changes.
  g.sdk->fixedClock().advanceSeconds(21 * 60);
  g.w().appFocus(true);  // ...and comes back 21 minutes later
  OfflineGold* off = g.w().findObjectOfType<OfflineGold>();
  ASSERT_TRUE(off->offlineUI->activeSelf());
  EXPECT_EQ(off->goldText->text(), "100");
  g.seconds(2.2f);
  // Read after the wait and right before collecting, so the 100 added can be matched to the amount
  // shown on the panel.
  const int gold = g.store.get("Gold");
  ASSERT_TRUE(g.click("collect", "card"));
  EXPECT_EQ(g.store.get("Gold"), gold + 100);
  EXPECT_FALSE(off->offlineUI->activeSelf());
}

TEST_F(SceneBuildTest, ChasersJoinOnlyFromTheirLevel) {
  // The two levels lie on either side of the threshold of 11. Each pass builds its own scene,
  // because the level is stored before the scene starts.
  for (int level : {1, 12}) {
    SCOPED_TRACE(level);
    SceneWorld g;
    g.store.set("Level", level);
    start(g);
    ASSERT_TRUE(g.click("play", "MainUI"));
    g.frames(3);
    // Hidden objects must be included, since at level 1 the manager is inactive and would not be
    // found.
    ChaseManager* chase = g.w().findObjectOfType<ChaseManager>(true);
    ASSERT_NE(chase, nullptr);
    EXPECT_EQ(chase->gameObject()->activeInHierarchy(), level >= 11);
    EXPECT_EQ(chase->released().size(), level >= 11 ? 1u : 0u);
  }
}

TEST_F(SceneBuildTest, RestartsWithoutLeakingObjects) {
  SceneWorld g;
  start(g);
  const size_t objects = g.w().objectCount();
  // This count is static and not tied to one world, so it can catch objects that have left the
  // world but are still alive. Both baselines are taken after the same two frames that follow each
  // restart.
  const size_t live = ObjectTable::liveCount();
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    StageManager::stageManager->Restart();
    g.frames(2);
    // Each round is compared with the first scene, not the previous round, so even one object left
    // behind per restart fails at once and cannot pass as a new normal.
    EXPECT_EQ(g.w().objectCount(), objects);
    EXPECT_EQ(ObjectTable::liveCount(), live);
    EXPECT_EQ(countOf<StageManager>(g.w(), true), 1u);
    EXPECT_EQ(countOf<vehicleController>(g.w(), false), 1u);
  }
}

}  // namespace
}  // namespace bv::test
