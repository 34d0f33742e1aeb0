// The screens: the canvas and its widgets, the fields bound to them, and
// what every control does (the scene's wiring of the operations the screens
// offer; none of it is made by the components themselves).
#include "ads/ADManagerForThisGame.h"
#include "core/GameObject.h"
#include "core/audio/AudioSource.h"
#include "core/render/Animator.h"
#include "core/ui/UIButton.h"
#include "core/ui/UIImage.h"
#include "core/ui/UIScrollbar.h"
#include "core/ui/UISlider.h"
#include "core/ui/UIText.h"
#include "core/ui/Widget.h"
#include "economy/GarageScene.h"
#include "economy/LevelUpManager.h"
#include "economy/OfflineGold.h"
#include "economy/Shop.h"
#include "economy/WinACarScene.h"
#include "scene/SceneAssembly.h"
#include "stage/StageManager.h"
#include "ui/InGameUI.h"
#include "ui/OtherScenes.h"
#include "ui/SaveMeUI.h"
#include "ui/UIManager.h"

namespace bv {

namespace {

// Builds the widget tree from its descriptions and then connects it to the managers. makeUi
// creates the widgets under a hidden canvas and leaves two records in the assembly: bound_, from
// binding name to object and widget, and buttons_, which pairs each button with its action name.
// wireUi reads both, filling the managers' fields by name and giving each known action a click
// handler. It therefore has to follow makeUi and the step that creates the managers. The handlers
// hold Ref copies and test them before use, so a click with an empty reference does nothing.
void layout(Widget& w, const WidgetData& d) {
  w.anchorMin = d.anchorMin;
  w.anchorMax = d.anchorMax;
  w.pivot = d.pivot;
  w.offset = d.offset;
  w.size = d.size;
  w.color = d.color;
  w.raycastTarget = d.raycastTarget;
}

// Shared by text widgets and button labels, so both read text, font size and alignment from the
// description in the same way.
void fillText(UIText& t, const std::string& text, int fontSize, TextAnchor align) {
  t.setText(text);
  t.setFontSize(fontSize);
  t.alignment = align;
}

}  // namespace

void SceneAssembly::makeUi(BuiltScene& b) {
  GameObject* canvas = w_.createObject("Canvas");
  // Hidden while the widgets are added. Neither makeUi nor wireUi shows it again; whoever holds
  // b.canvas decides when.
  canvas->setActive(false);
  auto* root = canvas->addComponent<Widget>();
  // Anchors from 0 to 1 with a size of 0 stretch the root over the whole area. It is fully
  // transparent and takes no pointer hits, so it neither covers nor blocks what lies behind.
  root->anchorMin = {0, 0};
  root->anchorMax = {1, 1};
  root->size = {0, 0};
  root->color = {1, 1, 1, 0};
  root->raycastTarget = false;
  b.canvas = canvas;

  // The lambda receives itself as an argument because it has no name of its own to recurse with.
  auto make = [&](auto& self, const WidgetData& d, Transform* parent) -> void {
    GameObject* g = w_.createObject(d.name, parent);
    // Each case has to set w, since layout() dereferences it after the switch; a new WidgetKind
    // needs a case here.
    Widget* w = nullptr;
    switch (d.kind) {
      case WidgetKind::Panel: w = g->addComponent<Widget>(); break;
      case WidgetKind::Text: {
        auto* t = g->addComponent<UIText>();
        fillText(*t, d.text, d.fontSize, d.align);
        w = t;
        break;
      }
      case WidgetKind::Image: {
        auto* im = g->addComponent<UIImage>();
        im->sprite = d.sprite;
        im->fill = d.fill;
        im->setFillAmount(d.fillAmount);
        w = im;
        break;
      }
      case WidgetKind::Button: {
        auto* bt = g->addComponent<UIButton>();
        // The action is only recorded here; wireUi turns it into a handler.
        buttons_.emplace_back(d.action, bt);
        w = bt;
        break;
      }
      case WidgetKind::Slider: {
        auto* sl = g->addComponent<UISlider>();
        // Step rule and range go in before the value, so that the value meets the slider's real
        // limits. It is set without notifying, because this is setup and not a player's change.
        sl->setWholeNumbers(d.wholeNumbers);
        sl->setMinValue(d.minValue);
        sl->setMaxValue(d.maxValue);
        sl->setValueWithoutNotify(d.value);
        w = sl;
        break;
      }
      case WidgetKind::Scrollbar: {
        auto* sc = g->addComponent<UIScrollbar>();
        sc->setNumberOfSteps(d.steps);
        sc->setHandleSize(d.handleSize);
        sc->direction = d.direction;
        sc->setValueWithoutNotify(d.value);
        w = sc;
        break;
      }
    }
    // Applied to each kind alike, as each is a Widget. On a button, color goes to the button
    // itself and textColor to its label.
    layout(*w, d);
    if (d.kind == WidgetKind::Button && !d.text.empty()) {
      // The label fills the button and takes no pointer hits of its own.
      GameObject* lo = w_.createObject("label", &g->transform());
      auto* label = lo->addComponent<UIText>();
      fillText(*label, d.text, d.fontSize, d.align);
      label->anchorMin = {0, 0};
      label->anchorMax = {1, 1};
      label->size = {0, 0};
      label->color = d.textColor;
      label->raycastTarget = false;
    }
    if (d.animator) {
      auto* an = g->addComponent<Animator>();
      for (const AnimatorStateData& s : *d.animator) an->addState(s.name, s.length, s.loop);
    }
    // Stores object and widget, because some fields want the GameObject and others the typed
    // widget. If a name is used twice the later entry replaces the earlier, and children come
    // later than their parent.
    if (!d.bind.empty()) bound_[d.bind] = Bound{g, w};
    for (const WidgetData& k : d.children) self(self, k, &g->transform());
    // Set last, when components and children are in place. A hidden widget has its binding and
    // action recorded all the same, so it is wired like the others.
    g->setActive(d.shown);
  };
  for (const WidgetData& d : d_.ui) make(make, d, &canvas->transform());
}

// The managers that receive fields here, such as ui, stage, upgrades, garage, win, offline and
// other, must not be null in b. The ad manager, the shop and the chase group are only copied, and
// tested when a button is clicked.
void SceneAssembly::wireUi(BuiltScene& b) {
  auto obj = [&](const char* name) -> GameObject* {
    auto it = bound_.find(name);
    return it == bound_.end() ? nullptr : it->second.object;
  };
  // The typed lookups give null in two cases: no widget has the name, or the one that has it is of
  // another kind. Binding a text name to an image widget therefore leaves the field null.
  auto text = [&](const char* name) -> UIText* {
    auto it = bound_.find(name);
    return it == bound_.end() ? nullptr : dynamic_cast<UIText*>(it->second.widget);
  };
  auto image = [&](const char* name) -> UIImage* {
    auto it = bound_.find(name);
    return it == bound_.end() ? nullptr : dynamic_cast<UIImage*>(it->second.widget);
  };
  auto slider = [&](const char* name) -> UISlider* {
    auto it = bound_.find(name);
    return it == bound_.end() ? nullptr : dynamic_cast<UISlider*>(it->second.widget);
  };

  // ---- the UI manager's panels and widgets ----
  UIManager* ui = b.ui;
  // The names must equal the bind values of the description exactly; a mismatch is not reported
  // here and shows up as a null field.
  ui->mainUI = obj("UIManager.mainUI");
  ui->inGameUI = obj("UIManager.inGameUI");
  ui->pauseUI = obj("UIManager.pauseUI");
  ui->saveMeUI = obj("UIManager.saveMeUI");
  ui->resultUI = obj("UIManager.resultUI");
  ui->garageUI = obj("UIManager.garageUI");
  ui->winACarUI = obj("UIManager.winACarUI");
  ui->coinUI = obj("UIManager.coinUI");
  ui->finger = obj("UIManager.finger");
  ui->score1 = text("UIManager.score1");
  ui->score2 = text("UIManager.score2");
  ui->coinText = text("UIManager.coinText");
  ui->bestScore1 = text("UIManager.bestScore1");
  ui->bestScore2 = text("UIManager.bestScore2");
  ui->newBestScore = text("UIManager.newBestScore");
  ui->currentLevel = text("UIManager.currentLevel");
  ui->nextLevel = text("UIManager.nextLevel");
  ui->levelSlider = slider("UIManager.levelSlider");
  ui->saveMeFreeButton = obj("UIManager.saveMeFreeButton");
  ui->saveMeCoinButton = obj("UIManager.saveMeCoinButton");
  ui->freeCoinButton = obj("UIManager.freeCoinButton");
  ui->freeCoinButton2 = obj("UIManager.freeCoinButton2");
  ui->saveMeCoinText = text("UIManager.saveMeCoinText");
  ui->levelModeUI = obj("UIManager.levelModeUI");
  ui->endlessModeUI = obj("UIManager.endlessModeUI");
  ui->stageClear = obj("UIManager.stageClear");
  ui->nextStageButton = obj("UIManager.nextStageButton");
  ui->resultButtonUI = obj("UIManager.resultButtonUI");
  ui->energySlider = slider("UIManager.energySlider");
  ui->testRoot = obj("UIManager.testRoot");
  ui->testStageText = text("UIManager.testStageText");
  ui->testSlider = slider("UIManager.testSlider");

  b.stage->pauseTimerText = text("StageManager.pauseTimerText");
  b.stage->soCloseText = obj("StageManager.soCloseText");

  // ---- the countdown and the hints live on their panels ----
  if (GameObject* p = obj("UIManager.saveMeUI")) {
    auto* tick = p->addComponent<AudioSource>();
    tick->playOnAwake = false;
    tick->setClip(sound(d_.saveMeTickSound));
    auto* s = p->addComponent<SaveMeUI>();
    s->timerImage = image("SaveMeUI.timerImage");
    s->timerText = text("SaveMeUI.timerText");
    s->countTime = d_.saveMeCountTime;
    b.saveMe = s;
  }
  // The click handlers below take their copy of b.inGame, so this has to come before them.
  if (GameObject* p = obj("UIManager.inGameUI")) {
    auto* g = p->addComponent<InGameUI>();
    g->countNumber = text("InGameUI.countNumber");
    g->left = image("InGameUI.left");
    g->right = image("InGameUI.right");
    b.inGame = g;
  }

  // ---- upgrades ----
  LevelUpManager* up = b.upgrades;
  for (int i = 0; i < LevelUpManager::LEVELUP_COUNT; ++i) {
    const std::string k = "[" + std::to_string(i) + "]";
    auto it = bound_.find("LevelUpManager.levelUpButtons" + k);
    // Missing widgets are added as null, not skipped, so that index i means the same track in all
    // five lists. For i = 1 the names end in [1], as in LevelUpManager.levelUpButtons[1].
    up->levelUpButtons.push_back(it == bound_.end() ? nullptr : dynamic_cast<UIButton*>(it->second.widget));
    up->levelUpADs.push_back(obj(("LevelUpManager.levelUpADs" + k).c_str()));
    up->levelUpLV.push_back(text(("LevelUpManager.levelUpLV" + k).c_str()));
    up->levelUpPrice.push_back(text(("LevelUpManager.levelUpPrice" + k).c_str()));
    UISlider* test = slider(("LevelUpManager.testSlider" + k).c_str());
    up->testSlider.push_back(test);
    // The slider's value is ignored; the manager is told only which track changed. i is captured
    // by value, since the loop is long over when the slider moves.
    if (test) test->onValueChanged.add([up = Ref<LevelUpManager>(up), i](float) {
      if (up) up->TestSliderChanged(i);
    }, up);
  }

  // ---- the side screens ----
  GarageScene* garage = b.garage;
  // count() comes first because operator[] would add an empty entry for a missing name.
  auto* scroll = bound_.count("GarageScene.scrollbar")
                     ? dynamic_cast<UIScrollbar*>(bound_["GarageScene.scrollbar"].widget)
                     : nullptr;
  garage->scrollbar = scroll;
  garage->speedBar = slider("GarageScene.speedBar");
  garage->selectCar = obj("GarageScene.selectCar");
  garage->lockImage = obj("GarageScene.lockImage");
  garage->selectedCar = obj("GarageScene.selectedCar");
  garage->rankStar1Image = obj("GarageScene.rankStar1Image");
  garage->rankStar2Image = obj("GarageScene.rankStar2Image");
  garage->rankStar3Image = obj("GarageScene.rankStar3Image");

  WinACarScene* win = b.win;
  win->speedBar = slider("WinACarScene.speedBar");
  win->winACarButton = obj("WinACarScene.winACarButton");
  win->winACarADButton = obj("WinACarScene.winACarADButton");
  win->changeToNewCarDialog = obj("WinACarScene.changeToNewCarDialog");
  win->rankStar1Image = obj("WinACarScene.rankStar1Image");
  win->rankStar2Image = obj("WinACarScene.rankStar2Image");
  win->rankStar3Image = obj("WinACarScene.rankStar3Image");

  OfflineGold* off = b.offline;
  off->offlineUI = obj("OfflineGold.offlineUI");
  off->goldText = text("OfflineGold.goldText");
  off->originalGoldButton = obj("OfflineGold.originalGoldButton");

  OtherScenes* other = b.other;
  // Taken from the UI manager's fields, so these lines must follow the lookups that fill them.
  other->winACarUI = ui->winACarUI;
  other->garageUI = ui->garageUI;
  other->coinUI = ui->coinUI;

  // ---- what the controls do ----
  const Ref<StageManager> sm = b.stage;
  const Ref<UIManager> uim = ui;
  const Ref<ADManagerForThisGame> ads = b.ads;
  const Ref<OtherScenes> screens = other;
  const Ref<GarageScene> gar = garage;
  const Ref<WinACarScene> present = win;
  const Ref<Shop> shop = b.shop;
  const Ref<LevelUpManager> upgrades = up;
  const Ref<OfflineGold> offline = off;
  const Ref<InGameUI> hints = b.inGame;
  const Ref<GameObject> chasers = b.chaseGroup;
  const Ref<GameObject> garageStage = garageStage_;
  const Ref<GameObject> winStage = winStage_;
  const int chaseFrom = d_.chase.activeLevel;

  // Chasers join a run from the level that has them on.
  auto releaseChasers = [sm, chasers, chaseFrom] {
    // The level is read when a run begins, not when the screen is wired. With chaseFrom at 3,
    // level 2 leaves the group as it is and level 3 shows it. Nothing in this lambda hides the
    // group again.
    if (sm && chasers && sm->level >= chaseFrom) chasers->setActive(true);
  };
  auto beginRun = [hints] {
    if (hints) hints->BeginGame(false);
  };

  // Several buttons may carry the same action, for instance on different panels; each gets a
  // handler of its own.
  for (auto& [action, button] : buttons_) {
    std::function<void()> fn;
    // The UI manager is registered as owner for every handler in this loop, whichever object the
    // handler acts on.
    Component* owner = ui;
    if (action == "start") {
      fn = [sm, uim, beginRun, releaseChasers] {
        // Both are needed, so a run is not started when its panel cannot be selected. The chasers
        // come last, so that their test sees the level as BeginGame() left it.
        if (!sm || !uim) return;
        sm->BeginGame();
        uim->SelectUI(uim->inGameUI);
        beginRun();
        releaseChasers();
      };
    } else if (action == "endless") {
      fn = [uim, beginRun, releaseChasers] {
        // The UI manager starts this mode, not the stage manager directly; hints and chasers then
        // follow as in a normal start.
        if (!uim) return;
        uim->PlayEndlessMode();
        beginRun();
        releaseChasers();
      };
    } else if (action == "pause") {
      fn = [sm] { if (sm) sm->Pause(); };
    } else if (action == "resume") {
      fn = [sm, uim] {
        // Play and panel go together, so that the game does not run on behind the pause panel.
        if (!sm || !uim) return;
        sm->Play();
        uim->SelectUI(uim->inGameUI);
      };
    } else if (action == "restart" || action == "retry") {
      fn = [sm] { if (sm) sm->Restart(); };
    } else if (action == "continueAd") {
      // Only asks for the rewarded ad; the constant tells the ad manager what the reward is for.
      // PRESENT and FREECOIN below are used the same way.
      fn = [ads] { if (ads) ads->RequestReward(ADManagerForThisGame::SAVEME); };
    } else if (action == "continueGold") {
      fn = [sm] { if (sm) sm->SaveMeCoin(); };
    } else if (action == "noThanks") {
      fn = [uim] { if (uim) uim->NoThanks(); };
    } else if (action == "nextLevel") {
      fn = [screens] { if (screens) screens->ChangeToStageScene(); };
    } else if (action == "garage") {
      fn = [screens] { if (screens) screens->ChangeToGarageScene(); };
    } else if (action == "winACar") {
      fn = [screens] { if (screens) screens->ChangeToWinACarScene(); };
    } else if (action == "coin") {
      fn = [screens] { if (screens) screens->ChangeToCoinScene(); };
    } else if (action == "back") {
      // Side screens lead back to the finished run, or to the title before one.
      fn = [uim, screens, garageStage, winStage] {
        if (!uim) return;
        // The return keeps a finished run from falling through to the title panel below.
        if (uim->resultReached()) {
          if (screens) screens->ChangeToResultScene();
          return;
        }
        // Which side screen was open is not known here, so both stages are hidden; for one that is
        // hidden already this changes nothing.
        if (garageStage) garageStage->setActive(false);
        if (winStage) winStage->setActive(false);
        uim->SelectUI(uim->mainUI);
      };
    } else if (action == "previous") {
      fn = [uim] { if (uim) uim->BackToEXScene(); };
    } else if (action == "garageLeft") {
      fn = [gar] { if (gar) gar->Left(); };
    } else if (action == "garageRight") {
      fn = [gar] { if (gar) gar->Right(); };
    } else if (action == "garageSelect") {
      fn = [gar] { if (gar) gar->SelectCurrentCar(); };
    } else if (action == "winCarGold") {
      // Short of gold, the box leads to the coin panel instead.
      fn = [present, shop, uim] {
        // The UI manager is not part of this test, because only the branch without enough gold
        // uses it.
        if (!present || !shop) return;
        // Gold equal to the price is enough; one less takes the other branch.
        if (shop->GetGold() >= WinACarScene::kPrice)
          present->WinNewCar(false);
        else if (uim)
          uim->OnNeedCoin();
      };
    } else if (action == "winCarAd") {
      fn = [ads] { if (ads) ads->RequestReward(ADManagerForThisGame::PRESENT); };
    } else if (action == "winCarYes") {
      fn = [present] { if (present) present->SelectCurrentCar(); };
    } else if (action == "winCarNo") {
      fn = [present] { if (present) present->NoSelectCurrentCar(); };
    } else if (action == "upgrade0" || action == "upgrade1" || action == "upgrade2") {
      // The last character gives the track: for upgrade2, '2' - '0' is 2. Only tracks 0 to 2 have
      // an action, so a further track needs its name in the test above as well.
      const int track = action.back() - '0';
      fn = [upgrades, track] { if (upgrades) upgrades->LevelUp(track); };
    } else if (action == "freeGold") {
      fn = [ads] { if (ads) ads->RequestReward(ADManagerForThisGame::FREECOIN); };
    } else if (action == "offlineDouble") {
      fn = [offline] { if (offline) offline->Gain2XGold(); };
    } else if (action == "offlineSingle") {
      fn = [offline] { if (offline) offline->GainOriginalGold(); };
    } else if (action == "testLevel") {
      fn = [uim] { if (uim) uim->OnStageChanged(); };
    }
    // An unknown or empty action leaves fn empty, and its button gets no handler here. fn belongs
    // to this pass of the loop, so it can be moved into the listener.
    if (fn) button->onClick.add(std::move(fn), owner);
  }
}

}  // namespace bv
