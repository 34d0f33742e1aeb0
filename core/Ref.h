// Weak handles between objects and components.
//
// Every GameObject and Component gets a slot in one process-wide table when
// it goes live. A Ref is the slot index plus the slot's generation: 8 bytes,
// trivially copyable, resolved in O(1). When the target is destroyed (at the
// end of the frame) the slot's generation moves on and every Ref to it reads
// empty; nothing ever dangles. Nothing holds a raw pointer across frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace bv {

struct RawRef {
  uint32_t slot = 0;  // 0 = null
  uint32_t gen = 0;
  constexpr bool operator==(const RawRef&) const = default;
  constexpr explicit operator bool() const { return slot != 0; }
};

class Object;
class Component;

// The slot table. Single-threaded, like the rest of the game.
class ObjectTable {
 public:
  static RawRef add(Object* o);
  static void remove(RawRef r);
  static Object* get(RawRef r) {
    if (r.slot == 0 || r.slot >= slots_.size()) return nullptr;
    const Slot& e = slots_[r.slot];
    return e.gen == r.gen ? e.obj : nullptr;
  }
  static size_t liveCount();

 private:
  struct Slot {
    Object* obj = nullptr;
    uint32_t gen = 1;
  };
  // Constant-initialised (so usable from any static's constructor or
  // destructor); slot 0 is put in by the first add and stays null.
  static inline constinit std::vector<Slot> slots_;
  static inline constinit std::vector<uint32_t> freeList_;
};

// Base of everything a Ref can point at. Copying never copies identity.
class Object {
 public:
  Object() = default;
  Object(const Object&) {}
  Object& operator=(const Object&) { return *this; }
  virtual ~Object();
  RawRef rawRef() const { return ref_; }
  bool isLive() const { return ref_.slot != 0; }
  // This object as a component, or null (a cheap test before componentCast).
  virtual Component* asComponent() { return nullptr; }

 protected:
  void registerObject() {
    if (!ref_) ref_ = ObjectTable::add(this);
  }
  void unregisterObject() {
    if (ref_) ObjectTable::remove(ref_);
    ref_ = {};
  }

 private:
  RawRef ref_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : raw_(p ? static_cast<const Object*>(p)->rawRef() : RawRef{}) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) : Ref(o.get()) {}

  T* get() const { return static_cast<T*>(ObjectTable::get(raw_)); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  // Needs no complete type: a presence test on a forward-declared class.
  explicit operator bool() const { return ObjectTable::get(raw_) != nullptr; }
  bool operator==(const Ref& o) const { return raw_ == o.raw_; }
  bool operator==(const T* p) const { return get() == p; }
  void reset() { raw_ = {}; }

  RawRef& raw() { return raw_; }
  const RawRef& raw() const { return raw_; }

 private:
  RawRef raw_;
};

// Walks the Ref fields of a component so that a clone can re-point the ones
// that lead inside the cloned tree.
class RefVisitor {
 public:
  virtual ~RefVisitor() = default;
  virtual void visit(RawRef& r) = 0;
  template <class T>
  void operator()(Ref<T>& r) { visit(r.raw()); }
  template <class T>
  void operator()(std::vector<Ref<T>>& v) {
    for (auto& r : v) visit(r.raw());
  }
  template <class T, size_t N>
  void operator()(Ref<T> (&a)[N]) {
    for (auto& r : a) visit(r.raw());
  }
};

}  // namespace bv
