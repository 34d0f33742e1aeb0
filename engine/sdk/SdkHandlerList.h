// How the simulated SDKs hand callbacks to the game.
//
// Every callback goes through the MainQueue: posted now, run when the World
// drains the queue, never inside the call that asked. Just before each call
// the handler's liveness predicate is asked again (the component may have
// gone between post and drain); a dead handler is skipped and forgotten, and
// its captured state is freed at once.
//
// The posted closures hold only the handlers and copies of the arguments,
// never the simulator, so a simulator may be destroyed before the queue is
// drained.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/MainQueue.h"
#include "core/sdk/AliveFn.h"

namespace bv {

// The registered handlers of one event.
template <class... Args>
class SdkHandlerList {
 public:
  using Fn = std::function<void(Args...)>;

  void add(Fn fn, AliveFn alive) {
    if (!fn) return;
    prune();
    entries_.push_back(std::make_shared<Entry>(std::move(fn), std::move(alive)));
  }

  // Posts one call of every live handler, in registration order.
  void post(MainQueue& queue, Args... args) {
    prune();
    if (entries_.empty()) return;
    queue.post([snapshot = entries_, values = std::make_tuple(std::decay_t<Args>(args)...)]() {
      for (const auto& e : snapshot) {
        if (e->live()) std::apply(e->fn, values);
      }
    });
  }

  // Live handlers (asks every predicate).
  size_t size() {
    prune();
    return entries_.size();
  }

 private:
  struct Entry {
    Entry(Fn f, AliveFn a) : fn(std::move(f)), alive(std::move(a)) {}
    bool live() {
      if (!fn) return false;
      if (alive && !alive()) {
        fn = nullptr;
        alive = nullptr;
        return false;
      }
      return true;
    }
    Fn fn;
    AliveFn alive;
  };

  void prune() {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->live(); }),
                   entries_.end());
  }

  std::vector<std::shared_ptr<Entry>> entries_;
};

// Posts one call of a one-shot callback (a completion), if its requester is
// alive now and still alive when the queue runs it.
template <class Fn, class... Values>
void postIfAlive(MainQueue& queue, AliveFn alive, Fn fn, Values... values) {
  if (!fn) return;
  if (alive && !alive()) return;
  queue.post([alive = std::move(alive), fn = std::move(fn), tup = std::make_tuple(std::move(values)...)]() mutable {
    if (alive && !alive()) return;
    std::apply(fn, tup);
  });
}

}  // namespace bv
