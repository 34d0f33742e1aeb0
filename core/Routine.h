// Stepped routines: C++20 coroutines that do some work, wait, and go on.
//
// A Routine is lazy; the World's Scheduler owns every started one as a Task
// (the root frame plus the chain of nested frames it is waiting in) and
// resumes it from a trampoline loop, never by symmetric transfer (GCC 12 does
// not make that a tail call outside plain -O2). A routine ends with its
// owner: when the owning component's object is hidden or destroyed the task
// is cancelled and its frames are destroyed at the end of the frame.
//
//   co_await NextFrame();          resumes in the next frame's routine phase
//   co_await WaitSeconds(s);       scaled time; stands still at time scale 0
//   co_await WaitRealSeconds(s);   real time since start-up
//   co_await WaitUntil(pred);      checked once per frame
//   co_await otherRoutine();       runs it nested; resumes the same frame it ends
//   co_await WaitTask(handle);     until a routine started elsewhere ends
//   co_await op;                   until an AsyncOp completes
//
// Every awaiter has a user-declared constructor: GCC 12 destroys members of
// aggregate temporaries in a co_await expression twice.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace bv {

struct Task;

class Routine {
 public:
  struct promise_type {
    Task* task = nullptr;
    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }

  Handle handle() const { return h_; }
  bool valid() const { return bool(h_); }

  // Awaiting a routine runs it nested, inside the awaiting task.
  bool await_ready() const noexcept { return !h_ || h_.done(); }
  void await_suspend(Handle parent);
  void await_resume() const noexcept {}

 private:
  Handle h_;
};

struct NextFrame {
  NextFrame() {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

struct WaitSeconds {
  explicit WaitSeconds(float seconds) : seconds_(seconds) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
  float seconds_;
};

struct WaitRealSeconds {
  explicit WaitRealSeconds(float seconds) : seconds_(seconds) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
  float seconds_;
};

struct WaitUntil {
  explicit WaitUntil(std::function<bool()> pred) : pred_(std::move(pred)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}
  std::function<bool()> pred_;
};

// Identifies a started routine; reads as finished once it ended or was stopped.
struct RoutineHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

struct WaitTask {
  explicit WaitTask(RoutineHandle t) : task_(t) {}
  bool await_ready() const noexcept;
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
  RoutineHandle task_;
};

// An asynchronous operation (an SDK request) that a routine can wait on.
class AsyncOp {
 public:
  struct State {
    bool done = false;
    int errorCode = 0;
  };
  AsyncOp() : state_(std::make_shared<State>()) {}
  void complete(int errorCode = 0) {
    state_->done = true;
    state_->errorCode = errorCode;
  }
  bool done() const { return state_->done; }
  int errorCode() const { return state_->errorCode; }

  bool await_ready() const noexcept { return state_->done; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}

 private:
  std::shared_ptr<State> state_;
};

}  // namespace bv
