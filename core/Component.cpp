/*
 * Passes a component's changes of state on to the World's tick lists and its routines to the
 * Scheduler.
 */
#include "core/Component.h"

#include "core/GameObject.h"
#include "core/Scheduler.h"
#include "core/World.h"

namespace bv {

Component::~Component() = default;

Transform& Component::transform() const { return go_->transform(); }

bool Component::isActiveAndEnabled() const {
  return go_ && enabled_ && !destroyed_ && go_->activeInHierarchy();
}

void Component::setEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  // Before creation or on a hidden object the flag is only recorded, and no hook runs.
  if (!created_ || destroyed_ || !go_->activeInHierarchy()) return;
  world().relist(this);
  world().deliverEnable(this, on);
}

void Component::setHooksIdle(uint32_t hooks, bool idle) {
  // Only tick bits can become idle: idle kHookTick plus kHookLateTick gives 1 | 4 = 5.
  const auto next = static_cast<uint8_t>(idle ? idleHooks_ | (hooks & kTickHooks) : idleHooks_ & ~hooks);
  if (next == idleHooks_) return;
  idleHooks_ = next;
  if (created_) world().relist(this);
}

RoutineHandle Component::startRoutine(Routine r) {
  // Counted before the start, since the routine runs at once to its first wait and may call
  // stopAllRoutines itself.
  ++routines_;
  return world().scheduler().start(this, std::move(r));
}

void Component::stopAllRoutines() {
  if (routines_) world().scheduler().cancelOwner(rawRef());
}

namespace {
Routine invokeLater(float seconds, std::function<void()> fn) {
  co_await WaitSeconds(seconds);
  fn();
}
}  // namespace

void Component::invoke(float seconds, std::function<void()> fn) { startRoutine(invokeLater(seconds, std::move(fn))); }

}  // namespace bv
