/*
 * Records on the awaiting Task what it waits for, so the Scheduler can judge when to resume it.
 * The suspending frame's promise leads to the Task, and suspending returns control to
 * Scheduler::run, which reads the wait kind.
 */
#include "core/Routine.h"

#include "core/Scheduler.h"
#include "core/World.h"

namespace bv {

void Routine::await_suspend(Handle parent) {
  Task* t = parent.promise().task;
  // The child's own awaits find the task through this pointer, so it must be set before run
  // resumes the child from the top of the stack.
  h_.promise().task = t;
  t->stack.push_back(h_);
  t->wait = Task::Wait::Child;
}

void NextFrame::await_suspend(Routine::Handle h) const {
  Task* t = h.promise().task;
  t->wait = Task::Wait::Frame;
  t->waitFrame = t->world->time().frameCount();
}

void WaitSeconds::await_suspend(Routine::Handle h) const {
  Task* t = h.promise().task;
  t->wait = Task::Wait::Scaled;
  // The frame number makes even a zero-second wait last until a later frame.
  t->waitFrame = t->world->time().frameCount();
  t->due = t->world->time().time() + seconds_;
}

void WaitRealSeconds::await_suspend(Routine::Handle h) const {
  Task* t = h.promise().task;
  t->wait = Task::Wait::Real;
  t->waitFrame = t->world->time().frameCount();
  t->due = t->world->time().realtimeSinceStartup() + seconds_;
}

void WaitUntil::await_suspend(Routine::Handle h) {
  Task* t = h.promise().task;
  t->wait = Task::Wait::Until;
  t->pred = std::move(pred_);
}

bool WaitTask::await_ready() const noexcept { return !task_; }

void WaitTask::await_suspend(Routine::Handle h) const {
  Task* t = h.promise().task;
  // Already over: go on at once.
  if (t->world->scheduler().isDone(task_.id)) {
    // None makes run loop and resume this frame.
    t->wait = Task::Wait::None;
    return;
  }
  t->wait = Task::Wait::Task;
  t->waitTask = task_.id;
}

void AsyncOp::await_suspend(Routine::Handle h) const {
  Task* t = h.promise().task;
  t->wait = Task::Wait::Async;
  t->async = state_;
}

}  // namespace bv
