/*
 * Keeps the stored gold and turns the selected roster number into a live player car. onCreate
 * fills in missing store keys, loads the selection and calls ChangeCarToSelected, which finds the
 * matching template and lets swapIn clone it, rewire the other scene objects and remove the old
 * car. SelectCar only records a choice, so a caller must run ChangeCarToSelected to see it in the
 * scene. Run earnings wait in currentGold until ApplyCurrentGold moves them to the store.
 */
#include "economy/Shop.h"

#include "core/GameObject.h"
#include "core/Math.h"
#include "core/World.h"
#include "core/render/MeshRenderer.h"
#include "core/sdk/ILog.h"
#include "core/store/ISettingsStore.h"
#include "economy/Roster.h"
#include "stage/StageManager.h"
#include "stage/StreamingManager.h"
#include "stage/VehicleMaterial.h"
#include "ui/UIManager.h"
#include "vehicle/CarFollow.h"
#include "vehicle/vehicleController.h"

namespace bv {

namespace {
// Made once: the wallet is read several times a frame, and a key given as
// text would be turned into a string at every read.
const std::string& goldKey() {
  static const std::string key = "Gold";
  return key;
}
constexpr const char* kSelectedKey = "selectedCar";
constexpr float kCarHeight = 0.2f;  // y of a swapped-in car

// A component without a game object has no world to ask; it gets null, so reads give 0 and writes
// do nothing.
ISettingsStore* storeOf(const Component& c) { return c.gameObject() ? c.world().services().store : nullptr; }
}  // namespace

void Shop::log(const std::string& line) const {
  if (!gameObject()) return;
  if (auto* l = world().services().log) l->line(line);
}

// ---- gold -------------------------------------------------------------------

int Shop::GetGold() const {
  auto* s = storeOf(*this);
  return s ? s->get(goldKey()) : 0;
}

void Shop::SetGold(int gold) {
  if (auto* s = storeOf(*this)) s->set(goldKey(), gold);
}

void Shop::GainGold(int gainGold) { SetGold(satAdd(GetGold(), gainGold)); }

void Shop::GainCurrentGold(int gainGold) { currentGold = satAdd(currentGold, gainGold); }

void Shop::ApplyCurrentGold() {
  GainGold(currentGold);
  // Cleared after the transfer, so a second call adds nothing.
  currentGold = 0;
}

bool Shop::UseGold(int useGold) {
  if (useGold < 0) {
    log("Shop: refused to spend a negative amount of gold (" + std::to_string(useGold) + ")");
    return false;
  }
  const int gold = GetGold();
  if (gold < useGold) return false;
  SetGold(satSub(gold, useGold));
  return true;
}

// ---- roster -----------------------------------------------------------------

int Shop::IsCarUnlocked(int index) const {
  auto* s = storeOf(*this);
  return s ? s->get(carKey(index)) : 0;
}

bool Shop::UnlockCar(int index) {
  auto* s = storeOf(*this);
  if (!s || s->get(carKey(index)) == 1) return false;
  s->set(carKey(index), 1);
  return true;
}

void Shop::SelectCar(int index) {
  // The index is taken unchecked; ChangeCarToSelected tests it against the roster before use.
  selectedCar = index;
  if (auto* s = storeOf(*this)) s->set(kSelectedKey, index);
}

int Shop::rosterSize() const { return bv::rosterSize(carsRoot.get()); }

void Shop::onCreate() {
  auto* s = storeOf(*this);
  if (s) {
    if (!s->has(goldKey())) s->set(goldKey(), kDefaultGold);
    if (!s->has(kSelectedKey)) s->set(kSelectedKey, 0);
    selectedCar = s->get(kSelectedKey);
    // Keys per template (not per roster entry); entry 0 is always unlocked.
    const int templates = carsRoot ? carsRoot->transform().childCount() : 0;
    for (int n = 0; n < templates; ++n) {
      if (!s->has(carKey(n))) s->set(carKey(n), 0);
      if (n == 0) s->set(carKey(0), 1);
    }
  }
  // Runs without a store too, using the selectedCar already in the field.
  ChangeCarToSelected();
}

void Shop::ChangeCarToSelected() {
  GameObject* root = carsRoot.get();
  if (!root) {
    log("Shop: carsRoot is not set; no player car");
    return;
  }
  if (!rosterEntryAt(root, selectedCar)) {
    if (bv::rosterSize(root) == 0) {
      log("Shop: the car roster is empty; no player car");
      return;
    }
    // A roster that shrank in an update, or a damaged store: never leave the
    // game without a player car.
    log("Shop: selectedCar " + std::to_string(selectedCar) + " matches no roster entry; using entry 0");
    SelectCar(0);
  }
  int sum = 0;
  for (int k = 0; k < root->transform().childCount(); ++k) {
    GameObject& tpl = *root->transform().child(k)->gameObject();
    tpl.setActive(false);
    const int variants = rosterVariants(tpl);
    if (variants < 1) continue;
    // With 3 and 2 variants, selectedCar 4 fails 0..2, then fits 3..4 in the second template and
    // gives colour 4 - 3 = 1.
    if (sum <= selectedCar && selectedCar < sum + variants) {
      swapIn(tpl, selectedCar - sum, variants);
      return;
    }
    sum += variants;
  }
}

void Shop::swapIn(GameObject& tpl, int colour, int variants) {
  // Kept in a local because currentCar is about to point at the clone; the old car is still needed
  // for its camera links and its own removal.
  GameObject* old = currentCar.get();
  vehicleController* oldCar = old ? old->getComponent<vehicleController>() : nullptr;

  const Transform& at = carsRoot->transform();
  GameObject* clone = world().instantiate(tpl, at.position(), at.rotation());
  currentCar = clone;
  const Vec3 p = clone->transform().position();
  clone->transform().setPosition({p.x, kCarHeight, p.z});
  clone->setActive(true);

  auto* car = clone->getComponent<vehicleController>();
  if (!car) log("Shop: car template '" + tpl.name() + "' has no vehicleController");
  // The clone of a single-variant template keeps the material it came with.
  if (car && variants >= 2 && car->vehicleBody) {
    auto* renderer = car->vehicleBody->getComponent<MeshRenderer>();
    auto* vm = clone->getComponent<VehicleMaterial>();
    if (renderer && vm && colour < static_cast<int>(vm->materials.size()))
      renderer->setSharedMaterial(vm->materials[static_cast<size_t>(colour)]);
  }
  // These links live on the car, so they are copied before the old one goes; the first car has no
  // predecessor and keeps its own.
  if (car && oldCar) {
    car->carFollow = oldCar->carFollow;
    car->smoothFollow = oldCar->smoothFollow;
  }

  if (car && stageManager) stageManager->ChangeCar(car);
  // A car without a vehicleController gives null here and in the UI manager, which drops their
  // link to the car destroyed below.
  if (streamingManager) streamingManager->playerCar = car;
  if (carFollow) carFollow->playerCar = clone;
  if (uiManager) uiManager->playerCar = car;

  // Comes last, once the links have moved to the new car. The rig parts are destroyed one by one
  // before the car that names them.
  if (old) {
    if (oldCar) {
      if (oldCar->physicsBody) world().destroy(oldCar->physicsBody.get());
      if (oldCar->suspensionBody) world().destroy(oldCar->suspensionBody.get());
      if (oldCar->wheels) world().destroy(oldCar->wheels.get());
    }
    world().destroy(old);
  }
}

}  // namespace bv
