// The handlers of one widget event (a click, a value change).
//
// The widget owns the list. A handler registered by a game component names
// it as its owner; a handler whose owner is gone or being destroyed is
// skipped and dropped, so a callback never reaches a destroyed component.
// A handler added during a call runs from the next call on; one removed
// during a call does not run after its removal. Clones do not copy handlers:
// they capture their owner, which a clone cannot re-point.
#pragma once

#include <functional>
#include <vector>

#include "core/Component.h"

namespace bv {

template <class... Args>
class HandlerList {
 public:
  using Fn = std::function<void(Args...)>;

  HandlerList() = default;
  // Copies come out empty (see above).
  HandlerList(const HandlerList&) {}
  HandlerList& operator=(const HandlerList&) { return *this; }

  // Returns an id for remove(). With no owner, the handler lives as long as
  // the widget.
  int add(Fn fn, Component* owner = nullptr) {
    const int id = nextId_++;
    (calling_ > 0 ? pending_ : entries_).push_back(Entry{id, std::move(fn), Ref<Component>(owner), owner != nullptr, false});
    return id;
  }
  void remove(int id) {
    for (auto* list : {&entries_, &pending_})
      for (Entry& e : *list)
        if (e.id == id) e.removed = true;
    compact();
  }
  void clear() {
    for (auto* list : {&entries_, &pending_})
      for (Entry& e : *list) e.removed = true;
    compact();
  }
  // Handlers that would still run.
  size_t size() const {
    size_t n = 0;
    for (auto* list : {&entries_, &pending_})
      for (const Entry& e : *list)
        if (!e.removed && alive(e)) ++n;
    return n;
  }

  void invoke(Args... args) {
    ++calling_;
    for (size_t i = 0; i < entries_.size(); ++i) {
      Entry& e = entries_[i];
      if (e.removed) continue;
      if (!alive(e)) {
        e.removed = true;
        continue;
      }
      e.fn(args...);
    }
    --calling_;
    compact();
  }

 private:
  struct Entry {
    int id;
    Fn fn;
    Ref<Component> owner;
    bool owned;
    bool removed;
  };
  static bool alive(const Entry& e) {
    if (!e.owned) return true;
    const Component* c = e.owner.get();
    return c && !c->isDestroyed();
  }
  void compact() {
    if (calling_ > 0) return;
    std::erase_if(entries_, [](const Entry& e) { return e.removed || !alive(e); });
    for (Entry& e : pending_)
      if (!e.removed) entries_.push_back(std::move(e));
    pending_.clear();
  }

  std::vector<Entry> entries_;
  std::vector<Entry> pending_;  // added during a call
  int nextId_ = 1;
  int calling_ = 0;
};

}  // namespace bv
