// A game scene for the screen-flow tests: the eight panels with their
// widgets and controls wired as the scene will wire them, a real stage
// manager, roster, ad manager (advertisements off, so rewards arrive at the
// next tick), the garage and win-a-car stages and OtherScenes. Registered as
// "GameScene", so reloads rebuild it; handles are found by object name.
#pragma once

#include <string>

#include "ads/ADManagerForThisGame.h"
#include "core/audio/AudioClip.h"
#include "core/audio/AudioSource.h"
#include "core/ui/UIButton.h"
#include "core/ui/UIImage.h"
#include "core/ui/UIScrollbar.h"
#include "core/ui/UISlider.h"
#include "core/ui/UIText.h"
#include "economy/GarageScene.h"
#include "economy/Shop.h"
#include "economy/WinACarScene.h"
#include "economy_test_scene.h"
#include "stage/StageManager.h"
#include "ui/InGameUI.h"
#include "ui/OtherScenes.h"
#include "ui/SaveMeUI.h"
#include "ui/UIManager.h"

namespace bv::test::econ {

// Global because the registered scene builder receives only a World. UiScene writes it before
// loading, and a reload during the test reads the same value again.
inline float gCountTime = 5.0f;  // save-me countdown of the next build

// Builds the whole scene in three passes: the managers are added hidden, then panels, widgets and
// references are wired, and at the end the managers are shown. Keep new wiring above the show
// calls, or a component may wake with fields still empty. The click handlers capture plain
// pointers by value, because they run long after this function's locals are gone.
inline void buildUiScene(World& w) {
  // Without a parent the object becomes a root of the scene. The object names matter, as click and
  // obj look things up by them.
  auto object = [&](const std::string& name, GameObject* parent = nullptr) {
    return w.createObject(name, parent ? &parent->transform() : nullptr);
  };
  auto text = [&](const std::string& name, GameObject* parent) { return object(name, parent)->addComponent<UIText>(); };
  auto button = [&](const std::string& name, GameObject* parent) { return object(name, parent)->addComponent<UIButton>(); };

  GameObject* cars = makeCarsRoot(w, {{"A", 2, 0.3f, 1}, {"B", -1, 0.6f, 2}});
  auto* stage = addHidden<StageManager>(w, "stage");
  auto* ui = addHidden<UIManager>(w, "ui");
  ui->gameObject()->addComponent<AudioSource>();
  auto* shop = addHidden<Shop>(w, "shop");
  auto* ads = addHidden<ADManagerForThisGame>(w, "ads");
  auto* other = addHidden<OtherScenes>(w, "otherScenes");

  // Panels.
  ui->mainUI = object("mainUI");
  ui->inGameUI = object("inGameUI");
  ui->pauseUI = object("pauseUI");
  ui->saveMeUI = object("saveMeUI");
  ui->resultUI = object("resultUI");
  ui->garageUI = object("garageUI");
  ui->winACarUI = object("winACarUI");
  ui->coinUI = object("coinUI");

  // Main panel.
  ui->coinText = text("coinText", ui->mainUI.get());
  ui->bestScore1 = text("bestScore1", ui->mainUI.get());
  ui->freeCoinButton = object("freeCoinButton", ui->mainUI.get());
  ui->freeCoinButton->addComponent<UIButton>()->onClick.add([ads] { ads->RequestReward(ADManagerForThisGame::FREECOIN); }, ads);
  button("endlessButton", ui->mainUI.get())->onClick.add([ui] { ui->PlayEndlessMode(); }, ui);
  // Starting a level takes two steps: the stage begins the run, then the in-game panel is
  // selected. startRun relies on the second step when it checks the shown panel.
  button("startButton", ui->mainUI.get())->onClick.add([ui, stage] {
    stage->BeginGame();
    ui->SelectUI(ui->inGameUI);
  }, ui);

  // In-game panel.
  auto* hud = ui->inGameUI->addComponent<InGameUI>();
  hud->left = object("left", ui->inGameUI.get())->addComponent<UIImage>();
  hud->right = object("right", ui->inGameUI.get())->addComponent<UIImage>();
  ui->finger = object("finger", ui->inGameUI.get());
  ui->score1 = text("score1", ui->inGameUI.get());
  ui->currentLevel = text("currentLevel", ui->inGameUI.get());
  ui->nextLevel = text("nextLevel", ui->inGameUI.get());
  ui->levelSlider = object("levelSlider", ui->inGameUI.get())->addComponent<UISlider>();
  ui->energySlider = object("energySlider", ui->inGameUI.get())->addComponent<UISlider>();
  ui->levelModeUI = object("levelModeUI", ui->inGameUI.get());
  ui->endlessModeUI = object("endlessModeUI", ui->inGameUI.get());
  // Level mode is the initial layout, so only the endless widgets start hidden.
  ui->endlessModeUI->setActive(false);

  // Save-me panel.
  auto* countdown = ui->saveMeUI->addComponent<SaveMeUI>();
  // Init is not called here, unlike in a hand-built countdown; starting it is left to the game's
  // own flow.
  countdown->countTime = gCountTime;
  countdown->timerImage = object("timerImage", ui->saveMeUI.get())->addComponent<UIImage>();
  countdown->timerText = text("timerText", ui->saveMeUI.get());
  auto* tick = ui->saveMeUI->addComponent<AudioSource>();
  // Keeps the tick silent until the countdown itself plays it.
  tick->playOnAwake = false;
  tick->setClip(std::make_shared<AudioClip>("tick", 0.1f));
  ui->saveMeFreeButton = object("saveMeFreeButton", ui->saveMeUI.get());
  ui->saveMeFreeButton->addComponent<UIButton>()->onClick.add([ads] { ads->RequestReward(ADManagerForThisGame::SAVEME); }, ads);
  ui->saveMeCoinButton = object("saveMeCoinButton", ui->saveMeUI.get());
  ui->saveMeCoinButton->addComponent<UIButton>()->onClick.add([stage] { stage->SaveMeCoin(); }, stage);
  ui->saveMeCoinText = text("saveMeCoinText", ui->saveMeUI.get());
  button("noThanks", ui->saveMeUI.get())->onClick.add([ui] { ui->NoThanks(); }, ui);

  // Result panel.
  ui->score2 = text("score2", ui->resultUI.get());
  ui->bestScore2 = text("bestScore2", ui->resultUI.get());
  ui->newBestScore = text("newBestScore", ui->resultUI.get());
  ui->stageClear = object("stageClear", ui->resultUI.get());
  ui->nextStageButton = object("nextStageButton", ui->resultUI.get());
  ui->resultButtonUI = object("resultButtonUI", ui->resultUI.get());
  // Both buttons hang under resultButtonUI, so showing or hiding that one object governs them
  // together.
  button("retry", ui->resultButtonUI.get())->onClick.add([stage] { stage->Restart(); }, stage);
  button("toGarage", ui->resultButtonUI.get())->onClick.add([other] { other->ChangeToGarageScene(); }, other);
  ui->freeCoinButton2 = object("freeCoinButton2", ui->resultUI.get());

  // Side panels: each has a way back to the result panel.
  for (GameObject* side : {ui->garageUI.get(), ui->winACarUI.get(), ui->coinUI.get()})
    button("back " + side->name(), side)->onClick.add([other] { other->ChangeToResultScene(); }, other);

  // Test panel.
  ui->testRoot = object("testRoot");
  ui->testStageText = text("testStageText", ui->testRoot.get());
  ui->testSlider = object("testSlider", ui->testRoot.get())->addComponent<UISlider>();
  ui->testSlider->setMaxValue(100);

  ui->gameOverSE = std::make_shared<AudioClip>("gameOver", 2.0f);
  ui->gameOverSE2 = std::make_shared<AudioClip>("gameOver2", 2.0f);
  ui->stageManager = stage;

  // Stage manager: a level far longer than any test drives.
  stage->uiManager = ui;
  stage->levelLength = {1e6f, 1e6f};
  stage->forwardPivot = object("forwardPivot");
  stage->BehindPivot = object("behindPivot");
  stage->endLine = object("endLine");
  stage->endLineEffect = object("endLineEffect");
  stage->endLineEffect->setActive(false);

  // The side stages.
  auto* garage = addHidden<GarageScene>(w, "garageStage");
  garage->carsRoot = cars;
  garage->carCenterPosition = object("garageCentre");
  garage->betweenDist = 4;
  garage->scrollbar = object("garageScroll", ui->garageUI.get())->addComponent<UIScrollbar>();
  auto* win = addHidden<WinACarScene>(w, "winStage");
  win->carsRoot = cars;
  // The box is a child of the win-a-car stage, so it disappears with the stage while keeping its
  // own active flag.
  win->presentBox = object("presentBox", win->gameObject());
  // All three star lists hold just the first car of the roster, so whichever list a draw uses, the
  // prize is the same car.
  win->star1Cars = win->star2Cars = win->star3Cars = {cars->transform().child(0)->gameObject()};
  // OtherScenes gets both the stage object and the panel of the garage and win-a-car screens,
  // since the two must be switched together. The coin screen has a panel only.
  other->winACarScene = win->gameObject();
  other->winACarUI = ui->winACarUI;
  other->garageScene = garage->gameObject();
  other->garageUI = ui->garageUI;
  other->coinUI = ui->coinUI;
  other->uiManager = ui;

  // Shop, garage and win-a-car stage share one cars root, so they all work on the same roster.
  shop->carsRoot = cars;
  shop->stageManager = stage;
  shop->uiManager = ui;
  ads->stageManager = stage;
  ads->winScene = win;
  ads->isADEnable = false;

  // The roster first: the stage manager finds the wallet at its creation.
  show(shop);
  show(stage);
  show(ui);
  show(ads);
  show(other);
  show(garage);
  show(win);
}

// Owns the world and drives the scene as a player would. The accessors search anew at each call,
// so they stay correct after a reload, whereas a reference kept from before one is stale. They
// dereference the result unchecked and therefore need a loaded scene.
struct UiScene {
  EconWorld gw;

  explicit UiScene(float countTime = 5.0f) {
    gCountTime = countTime;
    // This static flag outlives any scene, so it is set before the load to keep one test's value
    // from leaking into the next.
    StageManager::isResetScore = true;
    // Registration must precede the load. It also lets game code that loads "GameScene" by name
    // get this same builder.
    gw.w().registerScene("GameScene", buildUiScene);
    gw.w().loadSceneNow("GameScene");
    // One frame lets the new components start before a test touches them.
    gw.frames(1);
  }

  World& w() { return gw.w(); }
  UIManager& ui() { return *w().findObjectOfType<UIManager>(); }
  StageManager& stage() { return *w().findObjectOfType<StageManager>(); }
  Shop& shop() { return *w().findObjectOfType<Shop>(); }
  OtherScenes& other() { return *w().findObjectOfType<OtherScenes>(); }
  // The builder does not assign playerCar, so this is usable only once the game code has set it.
  vehicleController& car() { return *ui().playerCar; }
  SaveMeUI& countdown() { return *ui().saveMeUI->getComponent<SaveMeUI>(); }
  GameObject* obj(const std::string& name) { return w().find(name); }
  // Clicks the first button of that name (in any panel) inside the next
  // frame, where input is handled, and runs that frame. (A click outside a
  // frame whose handler reloads the scene would destroy the button inside
  // its own click: World::loadScene loads at once outside a frame.)
  bool click(const std::string& name) {
    // Passing true includes buttons in inactive panels, so finding one does not prove that it was
    // visible. Destroyed ones still in the list are skipped.
    for (auto* b : w().findObjectsOfType<UIButton>(true))
      if (b->gameObject()->name() == name && !b->isDestroyed()) {
        // Capturing this local by reference works because the posted task runs within the frame
        // below, before the function returns.
        bool took = false;
        // Held as a Ref so that a button destroyed before the task runs reads as null; the click
        // then reports false and no dead pointer is followed.
        Ref<UIButton> button = b;
        w().mainQueue().post([button, &took] { took = button && button->click(); });
        gw.frames(1);
        return took;
      }
    // Records a failure without stopping the test. No frame is run on this path.
    ADD_FAILURE() << "no button " << name;
    return false;
  }
  // Joins the names of all active panels with "+" in table order, for example "inGame+pause", and
  // gives "none" if there are none. Comparing with a single name therefore also checks that the
  // other seven are hidden.
  std::string shownPanel() {
    UIManager& u = ui();
    std::string out;
    // Points at the manager's own Refs, so the table must not outlive this call.
    const std::pair<const char*, Ref<GameObject>*> panels[] = {
        {"main", &u.mainUI},     {"inGame", &u.inGameUI},   {"pause", &u.pauseUI},     {"saveMe", &u.saveMeUI},
        {"result", &u.resultUI}, {"garage", &u.garageUI},   {"winACar", &u.winACarUI}, {"coin", &u.coinUI}};
    for (const auto& [name, panel] : panels)
      if ((*panel)->activeSelf()) out += out.empty() ? name : std::string("+") + name;
    return out.empty() ? "none" : out;
  }
  void startRun() {
    // A failed ASSERT leaves only this helper; the calling test goes on and merely ends up marked
    // as failed.
    ASSERT_TRUE(click("startButton"));
    ASSERT_EQ(shownPanel(), "inGame");
  }
  void die() {
    // Kills the car by setting its state directly, so no crash has to be staged. The frame that
    // follows gives the managers a chance to react before the test looks at the panels.
    car().SetState(vehicleController::State::Dead);
    gw.frames(1);
  }
};

}  // namespace bv::test::econ
