/*
 * Numbers types as they are first seen and turns the numbers into bits. typeBit registers through
 * a hash table keyed by type_info address, and typeMask gathers the bits of registered types that
 * pass a test; both take the number modulo 64, so their bits agree.
 */
#include "core/TypeMask.h"

#include <vector>

namespace bv {

namespace {

// Registered dynamic types in the order first seen, and a lookup table from
// type_info address to number (open addressing, grown at half full).
struct Registry {
  std::vector<const std::type_info*> types;
  std::vector<const std::type_info*> keys = std::vector<const std::type_info*>(256, nullptr);
  std::vector<uint32_t> numbers = std::vector<uint32_t>(256, 0);

  // Sizes stay powers of two, so masking with size - 1 wraps the index.
  static size_t home(const std::type_info* t, size_t size) { return (reinterpret_cast<uintptr_t>(t) >> 4) & (size - 1); }

  void place(const std::type_info* t, uint32_t n) {
    size_t i = home(t, keys.size());
    while (keys[i]) i = (i + 1) & (keys.size() - 1);
    keys[i] = t;
    numbers[i] = n;
  }

  uint32_t numberOf(const std::type_info* t) {
    for (size_t i = home(t, keys.size());; i = (i + 1) & (keys.size() - 1)) {
      if (keys[i] == t) return numbers[i];
      // At least half the slots stay empty, so the probe ends.
      if (!keys[i]) break;
    }
    const auto n = static_cast<uint32_t>(types.size());
    types.push_back(t);
    // The changed count makes typeMaskOf recompute its cached mask.
    detail::registeredTypes = static_cast<uint32_t>(types.size());
    // The 129th type gives 258 > 256: the table grows to 512 and every type is placed again,
    // because home slots depend on the size.
    if (types.size() * 2 > keys.size()) {
      keys.assign(keys.size() * 2, nullptr);
      numbers.assign(numbers.size() * 2, 0);
      for (uint32_t k = 0; k < types.size(); ++k) place(types[k], k);
    } else {
      place(t, n);
    }
    return n;
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

namespace detail {

const std::type_info* typeAt(uint32_t index) { return registry().types[index]; }

uint64_t typeMask(int (*test)(const std::type_info*)) {
  uint64_t m = 0;
  const auto& types = registry().types;
  for (size_t i = 0; i < types.size(); ++i)
    if (test(types[i]) != 0) m |= uint64_t{1} << (i % 64);
  return m;
}

}  // namespace detail

uint64_t typeBit(const std::type_info& dynamicType) {
  return uint64_t{1} << (registry().numberOf(&dynamicType) % 64);
}

}  // namespace bv
