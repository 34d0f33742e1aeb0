// Type masks: 64-bit summaries of which component types an object and its
// descendants hold, so that a search for a type below an object skips the
// subtrees that cannot hold one (the road below the streaming root, with
// hundreds of meshes, holds a few dozen course objects).
//
// Every dynamic component type gets a bit (types are numbered as they are
// first attached; the number modulo 64 is the bit, so bits are shared). A
// GameObject keeps the bits of its own components and of everything below
// it; bits are added as components and children arrive and never removed,
// so a mask may claim more than is there, never less. typeMaskOf<T>() gives
// the bits of every type that may be a T: a type known (from componentCast's
// table) not to be one leaves its bit out, a type never yet tested keeps it.
// Like the object table, this is for the one thread that runs the worlds.
#pragma once

#include <cstdint>
#include <typeinfo>

#include "core/ComponentCast.h"

namespace bv {

namespace detail {
// Number of dynamic types registered so far (read on every type query).
inline uint32_t registeredTypes = 0;
inline uint32_t typeCount() { return registeredTypes; }
// The registered type with that number.
const std::type_info* typeAt(uint32_t index);
// Bits of the registered types for which test(type) is not false.
uint64_t typeMask(int (*test)(const std::type_info*));
}  // namespace detail

// The bit of a component's dynamic type (registered on first sight).
uint64_t typeBit(const std::type_info& dynamicType);
inline uint64_t typeBitOf(const Component& c) { return typeBit(typeid(c)); }

template <class T>
uint64_t typeMaskOf() {
  if constexpr (std::is_same_v<T, Component>) {
    return ~uint64_t{0};
  } else {
    // Recomputed when a type is registered or the cast table learned a type.
    static uint64_t mask = ~uint64_t{0};
    static uint32_t types = ~0u, learned = ~0u;
    const uint32_t nowTypes = detail::typeCount();
    const uint32_t nowLearned = detail::CastTable<T>::filled;
    if (nowTypes != types || nowLearned != learned) {
      types = nowTypes;
      learned = nowLearned;
      mask = detail::typeMask([](const std::type_info* t) { return detail::castKnown<T>(t); });
    }
    return mask;
  }
}

}  // namespace bv
