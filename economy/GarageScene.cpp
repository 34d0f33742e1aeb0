/*
 * Builds a row of display cars and keeps the scroll bar, the row's position and the shown details
 * in step. buildCarousel fixes the number of cars; ChangeCurrentCar then shows one of them and
 * writes its place to the scroll bar. tick goes the other way: it reads the scroll bar, slides the
 * row and calls ChangeCurrentCar when another car reaches the centre. Left and Right therefore
 * only move the scroll bar.
 */
#include "economy/GarageScene.h"

#include "core/GameObject.h"
#include "core/Math.h"
#include "core/World.h"
#include "core/render/MeshRenderer.h"
#include "core/ui/UIScrollbar.h"
#include "core/ui/UISlider.h"
#include "economy/GarageCar.h"
#include "economy/Roster.h"
#include "economy/Shop.h"
#include "stage/VehicleMaterial.h"
#include "vehicle/vehicleController.h"

namespace bv {

namespace {
constexpr float kSpeedPerLevel = 4.0f;

void setShown(const Ref<GameObject>& o, bool on) {
  if (o) o->setActive(on);
}
}  // namespace

// The order matters: building sets carCount, which gives the scroll bar its steps, and only then
// can the selected car's position be written without snapping to a wrong place.
void GarageScene::onStart() {
  shop = world().findObjectOfType<Shop>();
  buildCarousel();
  if (scrollbar) scrollbar->setNumberOfSteps(carCount);
  ChangeCurrentCar(shop ? shop->selectedCar : 0);
}

void GarageScene::buildCarousel() {
  GameObject* displayRoot = world().createObject("DisplayCars");
  displayRoot->transform().setParent(&transform(), true);
  root = displayRoot;
  GameObject* templates = carsRoot.get();
  if (!templates) return;
  const Vec3 centre = carCenterPosition ? carCenterPosition->transform().position() : Vec3{};
  const Quat facing = carCenterPosition ? carCenterPosition->transform().rotation() : Quat::identity();

  for (int k = 0; k < templates->transform().childCount(); ++k) {
    GameObject& tpl = *templates->transform().child(k)->gameObject();
    auto* car = tpl.getComponent<vehicleController>();
    auto* vm = tpl.getComponent<VehicleMaterial>();
    const int variants = rosterVariants(tpl);
    for (int i = 0; i < variants; ++i) {
      GameObject* display = world().createObject(tpl.name());
      auto* record = display->addComponent<GarageCar>();
      GameObject* body = nullptr;
      if (car && car->vehicleBody) body = world().instantiate(*car->vehicleBody, &display->transform());
      // A lone variant keeps the material its body came with.
      if (variants != 1 && vm && body)
        if (auto* renderer = body->getComponent<MeshRenderer>())
          renderer->setSharedMaterial(vm->materials[static_cast<size_t>(i)]);
      display->transform().setRotation(facing);
      display->transform().setLocalScale(tpl.transform().localScale());
      // carCount is the index of the car being built, running on across templates: with
      // betweenDist 6 the third car stands at centre.x - 12.
      display->transform().setPosition({centre.x - betweenDist * static_cast<float>(carCount), centre.y, centre.z});
      display->transform().setParent(&displayRoot->transform(), true);
      record->speed = car ? car->level : 0.0f;
      record->rankStar = car ? car->rankStar : -1;
      ++carCount;
    }
  }
}

void GarageScene::ChangeCurrentCar(int index) {
  if (carCount < 1 || !root) return;
  index = clampInt(index, 0, carCount - 1);
  // Stored before the scroll bar is written below, since that write can run change handlers and
  // they should find the new index.
  currentCarIndex = index;
  GameObject* display = root->transform().child(index)->gameObject();
  currentCar = display->getComponent<GarageCar>();
  const float speed = currentCar ? currentCar->speed : 0.0f;
  const int rank = currentCar ? currentCar->rankStar : -1;

  if (speedBar) speedBar->setValue(speed * kSpeedPerLevel);

  setShown(selectedCar, false);
  setShown(selectCar, false);
  setShown(lockImage, false);
  // Selected wins over unlocked, so exactly one marker is asked for; with no shop it is the lock.
  if (shop && index == shop->selectedCar)
    setShown(selectedCar, true);
  else if (shop && shop->IsCarUnlocked(index) == 1)
    setShown(selectCar, true);
  else
    setShown(lockImage, true);

  // One car sits at the centre for good.
  if (scrollbar) scrollbar->setValue(carCount > 1 ? static_cast<float>(index) / static_cast<float>(carCount - 1) : 0.0f);

  if (rank >= 1 && rank <= 3) {
    setShown(rankStar1Image, true);
    setShown(rankStar2Image, rank >= 2);
    setShown(rankStar3Image, rank >= 3);
  }
}

void GarageScene::tick() {
  if (carCount < 1 || !root) return;
  const float value = scrollbar ? scrollbar->value() : 0.0f;
  const Vec3 p = root->transform().position();
  // Undoes the offset of the current car: 3 cars 6 apart at value 1 give x = 12, against the third
  // car's -12.
  root->transform().setPosition({betweenDist * static_cast<float>(carCount - 1) * value, p.y, p.z});
  // With 5 cars, value 0.75 gives 3.75 and index 3; value 1 gives 5, which the clamp brings to the
  // last index, 4.
  const int index = clampInt(truncToInt(value / (1.0f / static_cast<float>(carCount))), 0, carCount - 1);
  if (index != currentCarIndex) ChangeCurrentCar(index);
}

void GarageScene::Left() {
  if (!scrollbar || carCount < 2) return;
  // A move of 1 / carCount is at least half the step spacing, so snapping reaches the neighbour.
  // With 5 cars, 0.5 - 0.2 = 0.3 snaps to 0.25; with 2 it is exactly half, and the direction
  // decides.
  scrollbar->setValue(scrollbar->value() - 1.0f / static_cast<float>(carCount));
}

void GarageScene::Right() {
  if (!scrollbar || carCount < 2) return;
  scrollbar->setValue(scrollbar->value() + 1.0f / static_cast<float>(carCount));
}

void GarageScene::SelectCurrentCar() {
  if (!shop || currentCarIndex < 0) return;
  shop->SelectCar(currentCarIndex);
  shop->ChangeCarToSelected();
  // The index has not changed, so tick would not refresh the markers; this call does, after the
  // shop has handled the selection.
  ChangeCurrentCar(currentCarIndex);
}

}  // namespace bv
