// componentCast<T>(c): dynamic_cast<T*>(c) for components, remembered per
// dynamic type.
//
// Finding components by type ("the first T on this object", "every T below
// the streaming root") is the most frequent query of the game, and a
// dynamic_cast walks the class hierarchy comparing type names on every
// call. The answer only depends on the component's dynamic type, so the
// first cast of each dynamic type to T is done for real and its outcome
// (not a T, or where the T sits in the object) is kept in a small table per
// T; later casts of that type are a pointer comparison. Like the object
// table, the tables serve the one thread that runs the worlds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "core/Component.h"

namespace bv {

namespace detail {

// One remembered cast: the dynamic type and where its T sits, or kNotA.
struct CastSlot {
  const std::type_info* type;
  std::ptrdiff_t offset;
};
inline constexpr std::ptrdiff_t kNotA = PTRDIFF_MIN;
// Dynamic types remembered per T; a type beyond them is cast every time.
inline constexpr size_t kCastSlots = 64;

template <class T>
struct CastTable {
  static inline CastSlot slots[kCastSlots] = {};
  static inline uint32_t filled = 0;  // slots in use
};

inline size_t castHome(const std::type_info* type) {
  return (reinterpret_cast<uintptr_t>(type) >> 4) % kCastSlots;
}

// 1: that dynamic type is a T, 0: it is not, -1: not cast to T yet.
template <class T>
int castKnown(const std::type_info* type) {
  const CastSlot* slots = CastTable<T>::slots;
  size_t i = castHome(type);
  for (size_t probe = 0; probe < kCastSlots; ++probe, i = (i + 1) % kCastSlots) {
    if (slots[i].type == type) return slots[i].offset == kNotA ? 0 : 1;
    if (!slots[i].type) return -1;
  }
  return -1;
}

}  // namespace detail

template <class T>
T* componentCast(Component* c) {
  if constexpr (std::is_same_v<T, Component>) {
    return c;
  } else {
    if (!c) return nullptr;
    const std::type_info* type = &typeid(*c);
    detail::CastSlot* slots = detail::CastTable<T>::slots;
    // Open addressing on the type_info address; slots fill once and stay.
    size_t i = detail::castHome(type);
    for (size_t probe = 0; probe < detail::kCastSlots; ++probe, i = (i + 1) % detail::kCastSlots) {
      detail::CastSlot& s = slots[i];
      if (s.type == type) {
        if (s.offset == detail::kNotA) return nullptr;
        return reinterpret_cast<T*>(reinterpret_cast<char*>(c) + s.offset);
      }
      if (!s.type) {
        T* t = dynamic_cast<T*>(c);
        s.offset = t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(c) : detail::kNotA;
        s.type = type;
        ++detail::CastTable<T>::filled;
        return t;
      }
    }
    return dynamic_cast<T*>(c);  // table full
  }
}

template <class T>
const T* componentCast(const Component* c) {
  return componentCast<T>(const_cast<Component*>(c));
}

}  // namespace bv
