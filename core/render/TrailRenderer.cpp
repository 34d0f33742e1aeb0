/*
 * Each late tick drops expired points, moves the head to the object, then adds a point if the
 * object has travelled far enough. Dropping mostly just advances first_, so the live points are
 * those from first_ onward.
 */
#include "core/render/TrailRenderer.h"

#include "core/GameObject.h"
#include "core/World.h"

namespace bv {

TrailRenderer::TrailRenderer(const TrailRenderer& o)
    : Comp(o),
      time(o.time),
      minVertexDistance(o.minVertexDistance),
      startWidth(o.startWidth),
      endWidth(o.endWidth),
      startColor(o.startColor),
      endColor(o.endColor),
      emitting(o.emitting) {}

void TrailRenderer::onEnable() { head_ = transform().position(); }

void TrailRenderer::lateTick() { sample(); }

void TrailRenderer::dropOlderThan(double now) {
  const double life = time > 0 ? static_cast<double>(time) : 0.0;
  while (first_ < points_.size() && now - points_[first_].time > life) ++first_;
  if (first_ == points_.size()) {
    points_.clear();
    first_ = 0;
  } else if (first_ >= kFirstCapacity && 2 * first_ >= points_.size()) {
    // With 64 of 128 points expired, the 64 live ones move down once, never more than the number
    // removed.
    points_.erase(points_.begin(), points_.begin() + static_cast<std::ptrdiff_t>(first_));
    first_ = 0;
  }
}

void TrailRenderer::sample() {
  const double now = world().time().time();
  dropOlderThan(now);
  head_ = transform().position();
  // Tested after the drop and head update, so a trail that stops emitting still fades and still
  // follows the object.
  if (!emitting || !(time > 0)) return;
  const float minD = minVertexDistance > 0 ? minVertexDistance : 0.0f;
  if (hasLast_ && distance(lastAdded_, head_) < minD) return;
  // A trail being laid gains a point nearly every frame: room for a second
  // of them at once saves the first handful of regrowths.
  if (points_.capacity() == 0) points_.reserve(kFirstCapacity);
  points_.push_back({head_, now});
  lastAdded_ = head_;
  hasLast_ = true;
}

}  // namespace bv
