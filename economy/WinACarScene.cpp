/*
 * Runs one present-box draw: WinNewCar takes the price unless the draw is free, picks a template
 * by rank, builds a display model, unlocks the matching roster entry and opens the dialog. Either
 * dialog answer closes it and calls Init, which brings the box back and removes the display.
 * newCarIndex carries the result between the steps: first a child position under carsRoot, then a
 * roster index, or -1 when nothing could be unlocked.
 */
#include "economy/WinACarScene.h"

#include "core/GameObject.h"
#include "core/Random.h"
#include "core/World.h"
#include "core/audio/AudioSource.h"
#include "core/render/MeshRenderer.h"
#include "core/sdk/ILog.h"
#include "core/ui/UISlider.h"
#include "economy/GarageCar.h"
#include "economy/Roster.h"
#include "economy/Shop.h"
#include "stage/VehicleMaterial.h"
#include "vehicle/vehicleController.h"

namespace bv {

namespace {
constexpr float kDisplayScale = 2.0f;
constexpr float kSpeedPerLevel = 4.0f;

void setShown(const Ref<GameObject>& o, bool on) {
  if (o) o->setActive(on);
}
}  // namespace

void WinACarScene::log(const std::string& line) const {
  if (auto* l = world().services().log) l->line(line);
}

Shop* WinACarScene::wallet() {
  // Looks again whenever the reference is empty, so a shop that was absent at onStart can still be
  // found.
  if (!shop) shop = world().findObjectOfType<Shop>();
  return shop.get();
}

AudioSource* WinACarScene::sound() {
  auto* s = getComponent<AudioSource>();
  return s ? s : gameObject()->addComponent<AudioSource>();
}

void WinACarScene::onStart() { shop = world().findObjectOfType<Shop>(); }

void WinACarScene::Init() {
  setShown(presentBox, true);
  if (newCar) world().destroy(newCar.get());
  if (speedBar) speedBar->gameObject()->setActive(false);
}

GameObject* WinACarScene::RandRankCar(const std::vector<Ref<GameObject>>& list) {
  // An empty list leaves no index to draw; RandomCar turns the null into child 0.
  if (list.empty()) return nullptr;
  // The upper bound has to be exclusive, as the result indexes the list directly.
  const int i = Random::range(0, static_cast<int>(list.size()));
  return list[static_cast<size_t>(i)].get();
}

int WinACarScene::RandomCar() {
  const int r = Random::range(1, 101);
  const int rank = RankOfDraw(r);
  GameObject* picked = RandRankCar(rank == 1 ? star1Cars : (rank == 2 ? star2Cars : star3Cars));
  if (!picked || !picked->transform().parent()) return 0;
  const Transform& parent = *picked->transform().parent();
  // The position is counted under the picked car's own parent, which need not be carsRoot;
  // WinNewCar checks the range afterwards.
  for (int k = 0; k < parent.childCount(); ++k)
    if (parent.child(k)->gameObject() == picked) return k;
  return 0;
}

int WinACarScene::GetCarIndexWithColor(int index) const { return firstRosterIndexOf(carsRoot.get(), index); }

void WinACarScene::WinNewCar(bool freeAD) {
  GameObject* root = carsRoot.get();
  // Checked before the gold goes: with nothing to win the box stays closed.
  if (!root || root->transform().childCount() == 0) {
    log("WinACarScene: carsRoot holds no car templates; the present box stays closed");
    return;
  }
  if (!freeAD) {
    Shop* s = wallet();
    // Returns before anything is created or destroyed, so a refused payment leaves the scene as it
    // was.
    if (!s || !s->UseGold(kPrice)) return;
  }
  if (newCar) world().destroy(newCar.get());

  // The template.
  newCarIndex = RandomCar();
  if (newCarIndex >= root->transform().childCount()) {
    log("WinACarScene: the won car is not a child of carsRoot; showing the first template");
    newCarIndex = 0;
  }
  GameObject& tpl = *root->transform().child(newCarIndex)->gameObject();
  // May be null: then there is no body copy, the speed is set to 0 and the stars stay as they are.
  auto* car = tpl.getComponent<vehicleController>();

  // The display car: a record and a copy of the body.
  GameObject* display = world().createObject(tpl.name());
  display->addComponent<GarageCar>();
  GameObject* body = nullptr;
  if (car && car->vehicleBody) body = world().instantiate(*car->vehicleBody, &display->transform());

  // The colour.
  int colour = 0;
  if (auto* vm = tpl.getComponent<VehicleMaterial>()) {
    const int n = static_cast<int>(vm->materials.size());
    colour = Random::range(0, n);
    auto* renderer = body ? body->getComponent<MeshRenderer>() : nullptr;
    if (renderer && colour < n) renderer->setSharedMaterial(vm->materials[static_cast<size_t>(colour)]);
  }

  if (newCarPoint) {
    display->transform().setPositionAndRotation(newCarPoint->transform().position(),
                                                newCarPoint->transform().rotation());
  }
  display->transform().setLocalScale({kDisplayScale, kDisplayScale, kDisplayScale});

  // Unlocked before anything is shown; an entry already unlocked stays so.
  if (rosterVariants(tpl) < 1) {
    log("WinACarScene: the won template '" + tpl.name() + "' has no colour variant; nothing unlocked");
    // Makes SelectCurrentCar leave the selection alone.
    newCarIndex = -1;
  } else {
    // With 3 variants in the first template, colour 1 of the second becomes 1 + 3 = 4. The right
    // side still reads the child position.
    newCarIndex = colour + GetCarIndexWithColor(newCarIndex);
    if (Shop* s = wallet()) s->UnlockCar(newCarIndex);
  }

  setShown(presentBox, false);
  if (newCarEffect) {
    GameObject* effect = world().instantiate(*newCarEffect);
    effect->setActive(true);
    world().destroy(effect, kEffectSeconds);
  }
  AudioSource* src = sound();
  for (const auto& clip : {winCarSound1, winCarSound2, winCarSound3})
    if (clip) src->playOneShot(clip);

  newCar = display;
  if (speedBar) {
    // A level of 2.5 sets 10.
    speedBar->setValue((car ? car->level : 0.0f) * kSpeedPerLevel);
    speedBar->gameObject()->setActive(true);
  }
  setShown(changeToNewCarDialog, true);
  setShown(winACarButton, false);
  showStars(car ? car->rankStar : -1);
}

void WinACarScene::showStars(int rankStar) {
  if (rankStar < 1 || rankStar > 3) return;
  setShown(rankStar1Image, true);
  // Rank 2 lights the first two images and hides the third, also clearing what an earlier win left
  // on.
  setShown(rankStar2Image, rankStar >= 2);
  setShown(rankStar3Image, rankStar >= 3);
}

void WinACarScene::SelectCurrentCar() {
  Shop* s = wallet();
  // Only the stored choice changes; the player car in the scene is not swapped here.
  if (s && newCarIndex >= 0) s->SelectCar(newCarIndex);
  setShown(changeToNewCarDialog, false);
  setShown(winACarButton, true);
  Init();
}

void WinACarScene::NoSelectCurrentCar() {
  setShown(changeToNewCarDialog, false);
  setShown(winACarButton, true);
  Init();
}

}  // namespace bv
