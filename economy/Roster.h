// The roster index: every (car template, colour variant) pair under a cars
// root, numbered in child order. A template contributes one entry per
// material of its VehicleMaterial, exactly one without a VehicleMaterial, and
// none when its VehicleMaterial is empty. The wallet, the garage and the
// win-a-car screen all number cars through these helpers, and the "Car" keys
// and "selectedCar" hold these numbers.
#pragma once

#include <optional>

namespace bv {

class GameObject;

struct RosterEntry {
  int templateIndex = 0;  // child position under the cars root
  int colour = 0;         // colour variant of that template
  int variants = 1;       // variants of that template (L)
};

// Entries a template contributes: its materials, 1 without VehicleMaterial.
int rosterVariants(const GameObject& tpl);
// Entries of every template under `carsRoot` (0 without a root).
int rosterSize(const GameObject* carsRoot);
// The template and colour of roster index `index`, or nothing.
std::optional<RosterEntry> rosterEntryAt(const GameObject* carsRoot, int index);
// Roster index of the first colour of the template at child position
// `templateIndex`; the total when it is not a child position.
int firstRosterIndexOf(const GameObject* carsRoot, int templateIndex);

}  // namespace bv
