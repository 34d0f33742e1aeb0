// Checks of the stage's scene data that would otherwise make a build loop
// forever, divide by zero or index outside a list mid-run. The scene loader
// calls these once the scene is built (before the first frame); each message
// names the object and the field, e.g.
//   "StageManager.courseUnit must be > 0, got 0".
// The components also guard these cases at run time; the messages are what
// the player's build is refused with.
#pragma once

#include <string>
#include <vector>

namespace bv {

class ChaseManager;
class NPCCar;
class ObjectSpawner;
class RandomMaterial;
class StageManager;

// Everything the stage manager reaches: its own values, its courses and
// crossings, every spawner below them and the traffic and item spawners.
// `storedLevel` is the level the run will read from "Level".
std::vector<std::string> validateStage(const StageManager& sm, int storedLevel);
// One spawner as its creation will see it at `storedLevel`.
std::vector<std::string> validateSpawner(const ObjectSpawner& sp, int storedLevel, const std::string& where);
std::vector<std::string> validateChaseManager(const ChaseManager& cm, const std::string& where);
std::vector<std::string> validateNPCCar(const NPCCar& car, const std::string& where);
std::vector<std::string> validateRandomMaterial(const RandomMaterial& rm, const std::string& where);

}  // namespace bv
