#include "core/TickList.h"

#include <algorithm>
#include <cassert>

#include "core/Component.h"

namespace bv {

size_t TickList::find(uint64_t seq) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), seq,
                             [](const Entry& e, uint64_t s) { return e.seq < s; });
  return static_cast<size_t>(it - entries_.begin());
}

void TickList::add(Component* c) {
  const uint64_t seq = c->createdSeq_;
  // A new component is the latest created: it goes at the end.
  if (entries_.empty() || entries_.back().seq < seq) {
    entries_.push_back({seq, c});
    return;
  }
  const size_t at = find(seq);
  if (at < entries_.size() && entries_[at].seq == seq) {
    // Left and came back before its hole was swept.
    assert(entries_[at].comp == nullptr);
    entries_[at].comp = c;
    --holes_;
    return;
  }
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), {seq, c});
  // Behind a running pass: the pass keeps its place.
  if (running_ && at < next_) ++next_;
}

void TickList::remove(Component* c) {
  const size_t at = find(c->createdSeq_);
  assert(at < entries_.size() && entries_[at].comp == c);
  if (at >= entries_.size() || entries_[at].comp != c) return;
  entries_[at].comp = nullptr;
  ++holes_;
}

void TickList::sweepHoles() {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.comp == nullptr; }),
                 entries_.end());
  holes_ = 0;
}

namespace {
constexpr size_t kAhead = 4;
}  // namespace

template <void (Component::*Hook)()>
void TickList::run() {
  assert(!running_);
  if (holes_) sweepHoles();
  running_ = true;
  // By index, size re-read: hooks add and remove entries meanwhile.
  for (next_ = 0; next_ < entries_.size();) {
    // The components lie all over the heap: ask for one a few places on
    // while this one runs (hints only; a stale entry is harmless).
    if (next_ + kAhead < entries_.size()) __builtin_prefetch(entries_[next_ + kAhead].comp);
    Component* c = entries_[next_++].comp;
    if (!c || !c->started_) continue;
    (c->*Hook)();
  }
  running_ = false;
}

template void TickList::run<&Component::tick>();
template void TickList::run<&Component::physicsTick>();
template void TickList::run<&Component::lateTick>();

}  // namespace bv
