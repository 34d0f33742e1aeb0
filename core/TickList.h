// One tick hook's list: the components that would run it now, in creation order.
//
// Owned by the World, one per tick hook (frame, physics, late). It holds only
// components that are created, enabled, on an object active in the hierarchy
// and not being destroyed; the World adds and removes them as those change
// (World::relist), so a pass visits only what will run, plus components not
// started yet, which it skips. Entries keep the component's creation serial,
// so one shown again goes back to its old place and a pass runs them in the
// order they were created.
//
// Changes during a pass keep it exact: a component that leaves becomes a hole
// (nothing moves under the pass; holes are swept out before the next pass),
// one that comes back ahead of the pass runs in it, one behind it waits for
// the next pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bv {

class Component;

class TickList {
 public:
  // Puts c (created, with its creation serial set) in its place; it must not be listed.
  void add(Component* c);
  // Takes c out; it must be listed.
  void remove(Component* c);
  // Runs Hook on every listed started component, in creation order. (The
  // hook is a template argument so that the call is a plain virtual call.)
  template <void (Component::*Hook)()>
  void run();

 private:
  struct Entry {
    uint64_t seq;     // the component's creation serial: the list is sorted by it
    Component* comp;  // null: a hole
  };
  size_t find(uint64_t seq) const;
  void sweepHoles();

  std::vector<Entry> entries_;
  size_t holes_ = 0;
  size_t next_ = 0;  // while a pass runs: the entry it visits next
  bool running_ = false;
};

}  // namespace bv
