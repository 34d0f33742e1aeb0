/*
 * Checks built scene objects and returns the problems as text; an empty list means nothing was
 * found. Each validator gathers messages in its own list and mostly keeps going after a failure,
 * so one run can report several faults. It stops early only where later checks would need the
 * missing piece. The helpers append to the caller's list and build the field path from `where`.
 * The garage and win-a-car checks also compare their templates with the shop's, because roster
 * indexes are shared between the screens.
 */
#include "economy/EconomyValidation.h"

#include <charconv>
#include <cmath>

#include "core/GameObject.h"
#include "core/Validation.h"
#include "core/ui/UIButton.h"
#include "core/ui/UIScrollbar.h"
#include "core/ui/UISlider.h"
#include "core/ui/UIText.h"
#include "economy/GarageScene.h"
#include "economy/LevelUpManager.h"
#include "economy/OfflineGold.h"
#include "economy/Roster.h"
#include "economy/Shop.h"
#include "economy/TimeStamp.h"
#include "economy/WinACarScene.h"
#include "stage/VehicleMaterial.h"
#include "vehicle/vehicleController.h"

namespace bv {

namespace {

using Errors = std::vector<std::string>;

using check::num;

template <class T>
void required(Errors& e, const Ref<T>& r, const std::string& where, const char* field) {
  check::required(e, r, where, field);
}

// A wrong count is reported alone, without looking at the entries. With three entries each empty
// one gets its own message, so an unset middle label reads "upgrades.levelUpLV[1] must be set".
template <class T>
void threeSet(Errors& e, const std::vector<Ref<T>>& list, const std::string& where, const char* field) {
  if (list.size() != 3) {
    e.push_back(where + "." + field + " must have 3 entries, got " + std::to_string(list.size()));
    return;
  }
  for (size_t i = 0; i < list.size(); ++i)
    if (!list[i]) e.push_back(where + "." + field + "[" + std::to_string(i) + "] must be set");
}

// The minimum is inclusive: with min 1, an entry of 1 passes and 0 is reported with its index and
// value.
void threeAtLeast(Errors& e, const std::vector<int>& list, int min, const std::string& where, const char* field) {
  if (list.size() != 3) {
    e.push_back(where + "." + field + " must have 3 entries, got " + std::to_string(list.size()));
    return;
  }
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] < min)
      e.push_back(where + "." + field + "[" + std::to_string(i) + "] must be >= " + std::to_string(min) + ", got " +
                  std::to_string(list[i]));
}

// Gives both index and name, since the name alone need not be unique: "shop.carsRoot child 2
// 'Van'".
std::string childName(const std::string& where, const char* field, int k, const GameObject& o) {
  return where + "." + field + " child " + std::to_string(k) + " '" + o.name() + "'";
}

// The templates under `mine` are those of the roster, in the same order.
void sameTemplates(Errors& e, const GameObject* mine, const Shop* roster, const std::string& where) {
  // Without both roots there is nothing to compare, and an unset root is reported by the validator
  // of its owner. Sharing the roster's own root object passes at once.
  if (!roster || !roster->carsRoot || !mine || mine == roster->carsRoot.get()) return;
  const GameObject& theirs = *roster->carsRoot;
  const int n = mine->transform().childCount();
  // Equal counts are settled first; the loop indexes both roots with the same k and would
  // otherwise run past the shorter one.
  bool same = n == theirs.transform().childCount();
  for (int k = 0; same && k < n; ++k) {
    const GameObject& a = *mine->transform().child(k)->gameObject();
    const GameObject& b = *theirs.transform().child(k)->gameObject();
    // Variant counts matter because each variant takes one roster index. With 2 and 1 variants the
    // second template starts at index 2; if this copy had only 1 on the first, it would start at 1
    // and show the wrong car.
    same = a.name() == b.name() && rosterVariants(a) == rosterVariants(b);
  }
  // One message covers the whole comparison, which ends at the first difference.
  if (!same) e.push_back(where + ".carsRoot must hold the roster's car templates in the roster's order");
}

}  // namespace

Errors validateShop(const Shop& shop, const std::string& where) {
  Errors e;
  required(e, shop.carsRoot, where, "carsRoot");
  required(e, shop.stageManager, where, "stageManager");
  required(e, shop.streamingManager, where, "streamingManager");
  required(e, shop.carFollow, where, "carFollow");
  required(e, shop.uiManager, where, "uiManager");
  // The remaining checks read the templates, so they stop here; the missing root is already in the
  // list.
  if (!shop.carsRoot) return e;
  const GameObject& root = *shop.carsRoot;
  // Counts roster entries, not templates: a root can have children and still yield no entry. The
  // template count in the message tells that case from an empty root.
  if (rosterSize(&root) < 1)
    e.push_back(where + ".carsRoot must hold at least one roster entry, got 0 (" +
                std::to_string(root.transform().childCount()) + " templates)");
  for (int k = 0; k < root.transform().childCount(); ++k) {
    const GameObject& tpl = *root.transform().child(k)->gameObject();
    const std::string name = childName(where, "carsRoot", k, tpl);
    if (tpl.activeSelf()) e.push_back(name + " must be hidden (it is a template)");
    const auto* car = tpl.getComponent<vehicleController>();
    // The body is read through the controller, so a template without one gets a single message
    // here, not two.
    if (!car) {
      e.push_back(name + " must carry a vehicleController");
    } else if (!car->vehicleBody) {
      e.push_back(name + " vehicleController.vehicleBody must be set");
    }
    // VehicleMaterial is optional. When present, each slot must be filled, because the garage puts
    // materials[i] on the display car of variant i.
    if (const auto* vm = tpl.getComponent<VehicleMaterial>())
      for (size_t i = 0; i < vm->materials.size(); ++i)
        if (!vm->materials[i]) e.push_back(name + " VehicleMaterial.materials[" + std::to_string(i) + "] must be set");
  }
  return e;
}

// The lists are checked independently, so a wrong length in one does not hide faults in another.
// Shared indexes 0 to 2 tie the entries of a track together.
Errors validateLevelUpManager(const LevelUpManager& up, const std::string& where) {
  Errors e;
  threeSet(e, up.levelUpButtons, where, "levelUpButtons");
  threeSet(e, up.levelUpADs, where, "levelUpADs");
  threeSet(e, up.levelUpLV, where, "levelUpLV");
  threeSet(e, up.levelUpPrice, where, "levelUpPrice");
  threeSet(e, up.testSlider, where, "testSlider");
  threeAtLeast(e, up.levelUpBasePrices, 1, where, "levelUpBasePrices");
  threeAtLeast(e, up.levelUpAddPrices, 1, where, "levelUpAddPrices");
  threeAtLeast(e, up.levelUpMax, 1, where, "levelUpMax");
  required(e, up.shop, where, "shop");
  return e;
}

// A null `roster` skips only the template comparison; the references and star lists are still
// checked.
Errors validateWinACarScene(const WinACarScene& win, const Shop* roster, const std::string& where) {
  Errors e;
  required(e, win.carsRoot, where, "carsRoot");
  required(e, win.newCarPoint, where, "newCarPoint");
  required(e, win.presentBox, where, "presentBox");
  required(e, win.speedBar, where, "speedBar");
  required(e, win.winACarButton, where, "winACarButton");
  required(e, win.winACarADButton, where, "winACarADButton");
  required(e, win.changeToNewCarDialog, where, "changeToNewCarDialog");
  required(e, win.rankStar1Image, where, "rankStar1Image");
  required(e, win.rankStar2Image, where, "rankStar2Image");
  required(e, win.rankStar3Image, where, "rankStar3Image");
  sameTemplates(e, win.carsRoot.get(), roster, where);
  // Pairs each list with its field name and the rank its cars must have, so one loop serves all
  // three. It holds pointers into `win` and copies no list.
  const struct {
    const std::vector<Ref<GameObject>>* list;
    const char* field;
    int rank;
  } lists[] = {{&win.star1Cars, "star1Cars", 1}, {&win.star2Cars, "star2Cars", 2}, {&win.star3Cars, "star3Cars", 3}};
  for (const auto& l : lists) {
    if (l.list->empty()) e.push_back(where + "." + l.field + " must not be empty");
    for (size_t i = 0; i < l.list->size(); ++i) {
      const std::string item = where + "." + l.field + "[" + std::to_string(i) + "]";
      const GameObject* o = (*l.list)[i].get();
      if (!o) {
        e.push_back(item + " must be set");
        continue;
      }
      // Only a direct child passes, as the parent transform is compared by address. When carsRoot
      // is unset, the first test prevents the dereference and every set entry is reported here.
      if (!win.carsRoot || o->transform().parent() != &win.carsRoot->transform()) {
        e.push_back(item + " '" + o->name() + "' must be a child of carsRoot");
        continue;
      }
      // No `continue` here: a car without variants still has its controller and rank checked, so
      // one entry can give two messages.
      if (rosterVariants(*o) < 1) e.push_back(item + " '" + o->name() + "' has no colour variant (empty VehicleMaterial)");
      const auto* car = o->getComponent<vehicleController>();
      // The rank lives on the controller, so it is compared only when there is one. A car of rank
      // 2 in star1Cars is reported as "must be 1, got 2".
      if (!car) {
        e.push_back(item + " '" + o->name() + "' must carry a vehicleController");
      } else if (car->rankStar != l.rank) {
        e.push_back(item + " '" + o->name() + "' rankStar must be " + std::to_string(l.rank) + ", got " +
                    std::to_string(car->rankStar));
      }
    }
  }
  return e;
}

// As in the win-a-car check, a null `roster` leaves out only the template comparison.
Errors validateGarageScene(const GarageScene& garage, const Shop* roster, const std::string& where) {
  Errors e;
  required(e, garage.carsRoot, where, "carsRoot");
  required(e, garage.carCenterPosition, where, "carCenterPosition");
  required(e, garage.scrollbar, where, "scrollbar");
  required(e, garage.speedBar, where, "speedBar");
  required(e, garage.selectCar, where, "selectCar");
  required(e, garage.lockImage, where, "lockImage");
  required(e, garage.selectedCar, where, "selectedCar");
  required(e, garage.rankStar1Image, where, "rankStar1Image");
  required(e, garage.rankStar2Image, where, "rankStar2Image");
  required(e, garage.rankStar3Image, where, "rankStar3Image");
  // The finite test is needed because NaN <= 0 is false and infinity is above 0, so both would
  // pass the second test. A distance of 0 would stack all display cars on one spot.
  if (!std::isfinite(garage.betweenDist) || garage.betweenDist <= 0)
    e.push_back(where + ".betweenDist must be > 0, got " + num(garage.betweenDist));
  sameTemplates(e, garage.carsRoot.get(), roster, where);
  return e;
}

// Missing references do not stop the check, so a bad earnGold is reported alongside them.
Errors validateOfflineGold(const OfflineGold& offline, const std::string& where) {
  Errors e;
  required(e, offline.timeStamp, where, "timeStamp");
  required(e, offline.offlineUI, where, "offlineUI");
  required(e, offline.goldText, where, "goldText");
  required(e, offline.shop, where, "shop");
  required(e, offline.originalGoldButton, where, "originalGoldButton");
  if (offline.earnGold < 1) e.push_back(where + ".earnGold must be >= 1, got " + std::to_string(offline.earnGold));
  return e;
}

Errors validateTimeStamp(const TimeStamp& stamp, const std::string& where) {
  Errors e;
  // An enum can hold a number that none of its enumerators has, so the range is tested on the
  // integer.
  const int u = static_cast<int>(stamp.unit);
  if (u < 0 || u > 3) e.push_back(where + ".unit must be 0..3 (SECOND, MINUTE, HOUR, DAY), got " + std::to_string(u));
  return e;
}

}  // namespace bv
