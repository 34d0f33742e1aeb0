/*
 * Keeps started routines as Tasks and drives them: start runs one up to its first wait, resumeAll
 * picks up those whose wait is over, and both go through run. Cancelling just sets a flag, which
 * run and resumeAll check; compact frees the memory later. Tasks stay in start order, and ids
 * count up without reuse.
 */
#include "core/Scheduler.h"

#include <algorithm>

#include "core/Component.h"
#include "core/World.h"

namespace bv {

namespace {
constexpr double kTimeSlack = 1e-6;
}

Scheduler::~Scheduler() { clear(); }

RoutineHandle Scheduler::start(Component* owner, Routine r) {
  if (!r.valid()) return {};
  auto t = std::make_unique<Task>();
  t->id = nextId_++;
  t->world = &world_;
  t->owner = owner ? owner->rawRef() : RawRef{};
  t->root = std::move(r);
  // Awaiters reach the task through the promise, so this link must exist before run.
  t->root.handle().promise().task = t.get();
  t->stack.push_back(t->root.handle());
  Task& ref = *t;
  tasks_.push_back(std::move(t));
  run(ref);
  return {ref.id};
}

// The trampoline: resumes the innermost frame; a finished child hands back
// to its parent in the same call, a new child runs at once.
void Scheduler::run(Task& t) {
  t.running = true;
  while (!t.stack.empty() && !t.cancelled) {
    Routine::Handle h = t.stack.back();
    // Reset before the resume, so a value found afterwards was set by this step; None then means
    // go on at once, as after a WaitTask whose target is over.
    t.wait = Task::Wait::None;
    h.resume();
    if (h.done()) {
      t.stack.pop_back();
      continue;
    }
    if (t.wait == Task::Wait::Child || t.wait == Task::Wait::None) continue;
    break;
  }
  if (t.stack.empty()) t.done = true;
  t.running = false;
  t.pred = nullptr;
}

bool Scheduler::ready(const Task& t) const {
  const Time& tm = world_.time();
  switch (t.wait) {
    case Task::Wait::Frame:
      // A wait begun in frame 10 is ready from frame 11, even if frame 10's routine phase is still
      // to come.
      return tm.frameCount() > t.waitFrame;
    case Task::Wait::Scaled:
      return tm.frameCount() > t.waitFrame && tm.time() + kTimeSlack >= t.due;
    case Task::Wait::Real:
      return tm.frameCount() > t.waitFrame && tm.realtimeSinceStartup() + kTimeSlack >= t.due;
    case Task::Wait::Until:
      return !t.pred || t.pred();
    case Task::Wait::Task:
      // If the awaited task ends in this pass, a waiter later in the list goes on in the same
      // pass, an earlier one in the next.
      return isDone(t.waitTask);
    case Task::Wait::Async:
      return !t.async || t.async->done;
    case Task::Wait::None:
    case Task::Wait::Child:
      return true;
  }
  return true;
}

void Scheduler::resumeAll() {
  const size_t n = tasks_.size();
  for (size_t i = 0; i < n; ++i) {
    Task& t = *tasks_[i];
    if (t.done || t.cancelled || t.running) continue;
    if (t.owner) {
      auto* c = static_cast<Component*>(ObjectTable::get(t.owner));
      if (!c || c->isDestroyed()) continue;
    }
    if (!ready(t)) continue;
    t.pred = nullptr;
    run(t);
  }
}

void Scheduler::cancelOwner(RawRef owner) {
  for (auto& t : tasks_)
    if (t->owner == owner) t->cancelled = true;
}

void Scheduler::cancel(RoutineHandle h) {
  for (auto& t : tasks_)
    if (t->id == h.id) t->cancelled = true;
}

bool Scheduler::isDone(uint64_t id) const {
  for (auto& t : tasks_)
    if (t->id == id) return t->done || t->cancelled;
  // Compacted tasks have left the list, so an unknown id counts as over.
  return true;
}

void Scheduler::compact() {
  // A routine may cancel its own task, so a running one is kept: freeing the Task destroys the
  // root frame.
  tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(),
                              [](const std::unique_ptr<Task>& t) { return (t->done || t->cancelled) && !t->running; }),
               tasks_.end());
}

void Scheduler::clear() {
  for (auto& t : tasks_) t->cancelled = true;
  // Destroying a root frame can run destructors that start nothing new; the
  // vector is moved out so a re-entrant start cannot invalidate it.
  auto old = std::move(tasks_);
  old.clear();
}

size_t Scheduler::liveCount() const {
  size_t n = 0;
  for (auto& t : tasks_)
    if (!t->done && !t->cancelled) ++n;
  return n;
}

}  // namespace bv
