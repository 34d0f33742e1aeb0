// Checks of the economy's scene data, for the scene loader to run once the
// scene is built (before the first frame). Each message names the object and
// the field, e.g. "upgrades.levelUpMax[1] must be >= 1, got 0". The
// components themselves never crash or divide by zero on such data; these
// are what a broken scene file is refused with.
#pragma once

#include <string>
#include <vector>

namespace bv {

class GarageScene;
class LevelUpManager;
class OfflineGold;
class Shop;
class TimeStamp;
class WinACarScene;

// References, a non-empty roster, and templates that are hidden cars with a body.
std::vector<std::string> validateShop(const Shop& shop, const std::string& where);
// Three entries in every per-track list, each set; prices and maxima >= 1.
std::vector<std::string> validateLevelUpManager(const LevelUpManager& up, const std::string& where);
// The three star lists non-empty, naming children of carsRoot that are cars
// of that rank with a roster entry; the same templates as the roster's when
// `roster` is given.
std::vector<std::string> validateWinACarScene(const WinACarScene& win, const Shop* roster, const std::string& where);
std::vector<std::string> validateGarageScene(const GarageScene& garage, const Shop* roster, const std::string& where);
std::vector<std::string> validateOfflineGold(const OfflineGold& offline, const std::string& where);
std::vector<std::string> validateTimeStamp(const TimeStamp& stamp, const std::string& where);

}  // namespace bv
