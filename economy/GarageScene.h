// The garage: a carousel with one display car per roster entry, lined up
// along -x in roster order, betweenDist apart. The scroll bar (carCount
// steps) moves it; the car at the centre is the current one and the screen
// shows its speed, stars and one marker: selected, selectable or locked.
// Selecting swaps the player car in at once. Built once per scene load, at
// the stage's first start.
//
// Every index the garage is given is clamped to the roster; a single entry
// sits at the centre and the carousel does not move; an empty roster shows
// nothing.
#pragma once

#include <string>

#include "core/Component.h"
#include "core/Ref.h"

namespace bv {

class GameObject;
class GarageCar;
class Shop;
class UIScrollbar;
class UISlider;

class GarageScene : public Comp<GarageScene> {
 public:
  Ref<GameObject> carsRoot;           // the roster's templates, same order
  Ref<GameObject> carCenterPosition;  // pose of the current car
  float betweenDist = 0;              // world units between neighbouring cars along x
  Ref<UIScrollbar> scrollbar;         // carousel position 0..1
  Ref<UISlider> speedBar;             // speed of the current car (level x 4)
  Ref<GameObject> selectCar;          // select control (unlocked, not selected)
  Ref<GameObject> lockImage;          // locked marker
  Ref<GameObject> selectedCar;        // selected marker
  Ref<GameObject> rankStar1Image, rankStar2Image, rankStar3Image;

  // Called at every opening of the garage; nothing to do.
  void Init() {}
  void Left();
  void Right();
  void SelectCurrentCar();

  int carCountShown() const { return carCount; }
  int currentIndex() const { return currentCarIndex; }
  GameObject* displayRoot() const { return root.get(); }

  void onStart() override;
  void tick() override;
  void visitRefs(RefVisitor& v) override {
    v(carsRoot);
    v(carCenterPosition);
    v(scrollbar);
    v(speedBar);
    v(selectCar);
    v(lockImage);
    v(selectedCar);
    v(rankStar1Image);
    v(rankStar2Image);
    v(rankStar3Image);
    v(currentCar);
    v(root);
    v(shop);
  }

 private:
  void ChangeCurrentCar(int index);
  void buildCarousel();

  Ref<GarageCar> currentCar;  // record of the current display car
  Ref<GameObject> root;       // "DisplayCars", parent of the display cars
  Ref<Shop> shop;             // found on start
  int carCount = 0;           // display cars (the roster size)
  int currentCarIndex = -1;   // roster index of the current display car
};

}  // namespace bv
