/*
 * Translates between layer names and numbers by scanning one constant table either way, giving -1
 * for an unlisted name and an empty view for an unlisted number.
 */
#include "core/Layers.h"

#include <array>
#include <utility>

namespace bv {

namespace {
// Both lookups stop at the first match, so keep names and numbers unique.
constexpr std::array<std::pair<std::string_view, int>, 9> kNames{{
    {"Default", layers::Default},
    {"Car", layers::Car},
    {"CarBody", layers::CarBody},
    {"CarWheel", layers::CarWheel},
    {"NPCCar", layers::NPCCar},
    {"NPC", layers::NPC},
    {"NPCCharacter", layers::NPCCharacter},
    {"Obstacle", layers::Obstacle},
    {"Ground", layers::Ground},
}};
}  // namespace

int layerFromName(std::string_view name) {
  for (auto& [n, id] : kNames)
    if (n == name) return id;
  return -1;
}

std::string_view layerName(int layer) {
  for (auto& [n, id] : kNames)
    if (id == layer) return n;
  return {};
}

}  // namespace bv
