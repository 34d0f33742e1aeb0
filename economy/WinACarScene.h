// The present-box screen: open a box for 1000 gold (or free after a rewarded
// advertisement) and win a random car: rank by 65/30/5 %, a template of that
// rank, a random colour. The won roster entry is unlocked before anything is
// shown; the screen then displays the car with its speed and stars and asks
// whether to use it. Using it only selects it: the player car changes at the
// next scene load. OtherScenes calls Init at every opening.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Component.h"
#include "core/Ref.h"

namespace bv {

class AudioClip;
class AudioSource;
class GameObject;
class Shop;
class UISlider;

class WinACarScene : public Comp<WinACarScene> {
 public:
  static constexpr int kPrice = 1000;              // gold per box
  static constexpr float kEffectSeconds = 10.0f;   // life of the win effect clone

  Ref<GameObject> carsRoot;      // the roster's templates, same order
  Ref<GameObject> newCarPoint;   // where the won car is displayed
  Ref<GameObject> presentBox;    // the closed box
  std::shared_ptr<AudioClip> winCarSound1, winCarSound2, winCarSound3;  // played together at a win
  Ref<GameObject> newCarEffect;  // template, cloned at a win
  Ref<UISlider> speedBar;        // speed of the won car (level x 4)
  Ref<GameObject> winACarButton;     // opens the box for gold
  Ref<GameObject> winACarADButton;   // opens the box by advertisement
  Ref<GameObject> changeToNewCarDialog;  // "use the new car?"
  Ref<GameObject> rankStar1Image, rankStar2Image, rankStar3Image;
  std::vector<Ref<GameObject>> star3Cars, star2Cars, star1Cars;  // templates by rank

  void Init();
  // Uniform pick from `list`; null for an empty list.
  GameObject* RandRankCar(const std::vector<Ref<GameObject>>& list);
  // Template index of a random win.
  int RandomCar();
  int GetCarIndexWithColor(int index) const;
  void WinNewCar(bool freeAD);
  void SelectCurrentCar();
  void NoSelectCurrentCar();

  // The display car of the last win, or null; the roster index it won (-1
  // when the won template has no roster entry).
  GameObject* displayCar() const { return newCar.get(); }
  int wonIndex() const { return newCarIndex; }

  // The rank a draw r in 1..100 gives: 1 up to 65, 2 up to 95, else 3.
  static int RankOfDraw(int r) { return r <= 65 ? 1 : (r <= 95 ? 2 : 3); }

  void onStart() override;
  void visitRefs(RefVisitor& v) override {
    v(carsRoot);
    v(newCarPoint);
    v(presentBox);
    v(newCarEffect);
    v(shop);
    v(speedBar);
    v(newCar);
    v(winACarButton);
    v(winACarADButton);
    v(changeToNewCarDialog);
    v(rankStar1Image);
    v(rankStar2Image);
    v(rankStar3Image);
    v(star3Cars);
    v(star2Cars);
    v(star1Cars);
  }

 private:
  Shop* wallet();
  AudioSource* sound();
  void showStars(int rankStar);
  void log(const std::string& line) const;

  Ref<Shop> shop;        // found on start
  Ref<GameObject> newCar;  // display car of the last win
  int newCarIndex = 0;     // template index, then roster index of the win
};

}  // namespace bv
