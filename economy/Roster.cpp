/*
 * Converts between a flat roster index and a template with its colour by walking the cars root's
 * children and adding up their variant counts. Nothing is cached, so each call sees the current
 * children, and adding, removing or reordering templates shifts the numbers after them.
 */
#include "economy/Roster.h"

#include <algorithm>

#include "core/GameObject.h"
#include "stage/VehicleMaterial.h"

namespace bv {

int rosterVariants(const GameObject& tpl) {
  const auto* vm = tpl.getComponent<VehicleMaterial>();
  if (!vm) return 1;
  // Bounded so that roster sums stay far inside an int.
  constexpr size_t kMaxVariants = 1 << 16;
  return static_cast<int>(std::min(vm->materials.size(), kMaxVariants));
}

namespace {

int childCount(const GameObject* root) { return root ? root->transform().childCount() : 0; }

const GameObject& childAt(const GameObject* root, int k) { return *root->transform().child(k)->gameObject(); }

}  // namespace

int rosterSize(const GameObject* carsRoot) {
  int sum = 0;
  for (int k = 0; k < childCount(carsRoot); ++k) sum += rosterVariants(childAt(carsRoot, k));
  return sum;
}

std::optional<RosterEntry> rosterEntryAt(const GameObject* carsRoot, int index) {
  if (index < 0) return std::nullopt;
  int sum = 0;
  for (int k = 0; k < childCount(carsRoot); ++k) {
    const int variants = rosterVariants(childAt(carsRoot, k));
    if (variants < 1) continue;
    // With 3, 0 and 2 variants, index 4 passes the first template (sum 3), skips the empty one and
    // lands in the third as colour 1.
    if (index < sum + variants) return RosterEntry{k, index - sum, variants};
    sum += variants;
  }
  return std::nullopt;
}

int firstRosterIndexOf(const GameObject* carsRoot, int templateIndex) {
  int sum = 0;
  for (int k = 0; k < childCount(carsRoot); ++k) {
    if (k == templateIndex) return sum;
    sum += rosterVariants(childAt(carsRoot, k));
  }
  return sum;
}

}  // namespace bv
