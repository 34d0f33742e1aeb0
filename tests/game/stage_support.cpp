// The stage tests' small run scene (see stage_support.h). Kept apart from
// the simulated SDKs: the widget headers and the SDK headers both define a
// HandlerList.
#include "stage_support.h"

#include "core/store/ISettingsStore.h"
#include "core/ui/UISlider.h"
#include "core/ui/UIText.h"
#include "core/ui/Widget.h"
#include "economy/LevelUpManager.h"
#include "stage/StreamingManager.h"
#include "ui/UIManager.h"

namespace bv::test {

// Reads widget values for the stage tests and builds their run scene. The MiniStage constructor
// resets the statics, fills in missing store values, then makes the courses, spawners, managers
// and UI, and wires them into the stage manager last. The spawners without a parent, the courses
// and the stage manager stay hidden, so their creation waits until they are shown with their
// fields already set.
std::string textOf(const Ref<UIText>& t) { return t ? t->text() : std::string("<none>"); }
bool textShown(const Ref<UIText>& t) { return t && t->gameObject()->activeSelf(); }
// An unset handle reads as -1 instead of being dereferenced.
float sliderValue(const Ref<UISlider>& s) { return s ? s->value() : -1.0f; }

ObjectSpawner* MiniStage::spawner(const std::string& name, const std::string& piece, float length, float gap,
                                  Transform* parent) {
  GameObject* o = w.createObject(name, parent);
  // A spawner with a parent keeps its own active flag and depends on the parent's instead:
  // course() hides the course object before adding it.
  if (!parent) o->setActive(false);
  auto* s = o->addComponent<ObjectSpawner>();
  s->lineCount = 1;
  s->betweenDistanceMin = s->betweenDistanceMax = gap;
  courseTemplate(w, &o->transform(), piece, {0, 0, 0}, {4, 0.2f, length});
  return s;
}

Course* MiniStage::course(const std::string& name, const std::string& piece, float dist) {
  GameObject* o = w.createObject(name);
  o->setActive(false);
  auto* c = o->addComponent<Course>();
  c->courseDist = dist;
  // Gap 0 lays the pieces end to end, so a piece length of 10 gives a row every 10.
  spawner(name + " spawner", piece, opt.roadPiece, 0, &o->transform());
  return c;
}

MiniStage::MiniStage(World& world, ISettingsStore& st, Options o) : w(world), store(st), opt(o) {
  resetStageStatics();
  // Values already in the store are kept, so a test can choose its level or upgrades before it
  // builds the scene.
  if (!store.has("Level")) store.set("Level", 1);
  for (int i = 0; i < 3; ++i)
    if (!store.has(LevelUpManager::levelKey(i))) store.set(LevelUpManager::levelKey(i), 0);
  root = w.createObject("StreamingRoot");
  root->addComponent<StreamingManager>();
  if (opt.standInCar) car = standInCar(w, opt.carZ, 0, 0);
  for (int i = 0; i < opt.courses; ++i)
    courses.push_back(course("Course" + std::to_string(i), "Road" + std::to_string(i), 0));
  // One crossing is made for each entry of crossApearLevel, so crossCourses and the levels copied
  // to the stage manager below match index by index.
  for (size_t i = 0; i < opt.crossApearLevel.size(); ++i)
    crosses.push_back(course("Cross" + std::to_string(i), "Crossing" + std::to_string(i), 20));
  // Length plus gap is 10 for both spawners: 4 + 6 for traffic, 1 + 9 for items.
  npc = spawner("Traffic", "TrafficCar", 4, 6, nullptr);
  item = spawner("Items", "Coin", 1, 9, nullptr);

  GameObject* lumObj = w.createObject("LevelUp");
  lum = lumObj->addComponent<LevelUpManager>();
  lum->levelUpMax = {10, 10, 10};
  lum->levelUpBasePrices = {100, 100, 100};
  lum->levelUpAddPrices = {50, 50, 50};

  GameObject* uiObj = w.createObject("UI");
  ui = uiObj->addComponent<UIManager>();
  auto panel = [&](const char* n) {
    GameObject* p = w.createObject(n, &uiObj->transform());
    p->addComponent<Widget>();
    return p;
  };
  ui->mainUI = panel("Main");
  ui->inGameUI = panel("InGame");
  ui->pauseUI = panel("Pause");
  ui->saveMeUI = panel("SaveMe");
  ui->resultUI = panel("Result");
  ui->garageUI = panel("Garage");
  ui->winACarUI = panel("WinACar");
  ui->coinUI = panel("Coin");
  auto text = [&](const std::string& n) { return w.createObject(n, &uiObj->transform())->addComponent<UIText>(); };
  ui->currentLevel = text("CurrentLevel");
  ui->nextLevel = text("NextLevel");
  ui->saveMeCoinText = text("SaveMeCoin");
  ui->levelSlider = w.createObject("LevelSlider", &uiObj->transform())->addComponent<UISlider>();
  ui->stageClear = w.createObject("StageClear", &uiObj->transform());
  ui->stageClear->setActive(false);
  ui->nextStageButton = w.createObject("NextStage", &uiObj->transform());
  ui->nextStageButton->setActive(false);
  ui->resultButtonUI = w.createObject("ResultButtons", &uiObj->transform());
  pauseText = text("PauseTimer");

  endLine = w.createObject("EndLine");
  endLine->transform().setPosition({0, 2, 0});
  GameObject* fwd = w.createObject("ForwardPivot");
  fwd->transform().setPosition({0, 0, opt.forward});
  GameObject* back = w.createObject("BehindPivot");
  back->transform().setPosition({0, 0, opt.behind});

  smObj = w.createObject("StageManager");
  // Hidden before the component is added. show() must come after the wiring below, because the
  // manager's creation runs at that moment.
  smObj->setActive(false);
  sm = smObj->addComponent<StageManager>();
  smObj->addComponent<AudioSource>();
  sm->levelLength = opt.levelLength;
  sm->forwardPivot = fwd;
  sm->BehindPivot = back;
  // Added in creation order, so index i in the manager is the course whose piece is named "Road"
  // plus i.
  for (Course* c : courses) sm->courses.push_back(c);
  for (Course* c : crosses) sm->crossCourses.push_back(c);
  sm->crossApearLevel = opt.crossApearLevel;
  sm->courseDistEasy = opt.courseDistEasy;
  sm->courseDistHard = opt.courseDistHard;
  sm->courseUnit = opt.courseUnit;
  sm->npcSpawner = npc;
  sm->itemSpawner = item;
  sm->uiManager = ui;
  sm->pauseTimerText = pauseText;
  // The scene keeps its own pointers to the objects wired here, so a test can look at them without
  // going through the manager.
  sm->endLine = endLine;
  sm->levelupManager = lum;
}

}  // namespace bv::test
