// Runs the stepped routines of one World (see Routine.h).
//
// Tasks are held by pointer and walked by index over a snapshot of the
// count, so a routine may start another while the phase runs; finished and
// cancelled tasks are freed at the end of the frame, never while running.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/Ref.h"
#include "core/Routine.h"

namespace bv {

class World;
class Component;

struct Task {
  enum class Wait : uint8_t { None, Child, Frame, Scaled, Real, Until, Task, Async };
  uint64_t id = 0;
  World* world = nullptr;
  RawRef owner;  // the owning component, or null for a world routine
  Routine root;
  std::vector<Routine::Handle> stack;  // root ... innermost
  Wait wait = Wait::None;
  uint64_t waitFrame = 0;
  double due = 0;
  std::function<bool()> pred;
  uint64_t waitTask = 0;
  std::shared_ptr<AsyncOp::State> async;
  bool done = false;
  bool cancelled = false;
  bool running = false;
};

class Scheduler {
 public:
  explicit Scheduler(World& w) : world_(w) {}
  ~Scheduler();
  // Runs the routine at once up to its first wait.
  RoutineHandle start(Component* owner, Routine r);
  // The routine phase of a frame.
  void resumeAll();
  void cancelOwner(RawRef owner);
  void cancel(RoutineHandle h);
  bool isDone(uint64_t id) const;
  // Frees finished and cancelled tasks.
  void compact();
  void clear();
  size_t liveCount() const;

 private:
  void run(Task& t);
  bool ready(const Task& t) const;

  World& world_;
  std::vector<std::unique_ptr<Task>> tasks_;
  uint64_t nextId_ = 1;
};

}  // namespace bv
