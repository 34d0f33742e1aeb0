// A trail left behind a moving object (skid marks).
//
// While emitting, it samples its object's world position after every frame's
// late ticks and keeps the samples, with their scaled-time stamps, in world
// space; a sample older than `time` seconds drops. The renderer draws a
// ribbon through the points and on to headPosition(). Because the points are
// world positions, moving the object into another parent (keeping its world
// pose) leaves the drawn trail where it lies. A new point needs
// minVertexDistance of travel from the last one added, so a trail lying still
// adds none and fades out.
#pragma once

#include <span>
#include <vector>

#include "core/Component.h"
#include "core/Math.h"

namespace bv {

class TrailRenderer : public Comp<TrailRenderer> {
 public:
  struct Point {
    Vec3 position;  // world
    double time;    // scaled seconds when sampled
  };

  TrailRenderer() = default;
  // A clone starts with no points: they belong to where the original went.
  TrailRenderer(const TrailRenderer& o);

  float time = 5.0f;               // seconds a point stays
  float minVertexDistance = 0.1f;  // a new point needs this much travel, world units
  float startWidth = 0.3f;         // ribbon width at the newest point, world units
  float endWidth = 0.3f;           // ... at the oldest
  Color startColor;                // RGBA at the newest point
  Color endColor{1, 1, 1, 0};      // ... at the oldest
  bool emitting = true;            // samples new points while true

  // Oldest first.
  std::span<const Point> points() const { return {points_.data() + first_, points_.size() - first_}; }
  // The object's world position as last sampled: where the ribbon ends.
  Vec3 headPosition() const { return head_; }
  // Drops every point; the next sample starts a new trail.
  void clear() {
    points_.clear();
    first_ = 0;
    hasLast_ = false;
  }
  // Samples now and drops old points; done by the late tick, public for a
  // renderer that wants the pose of this very moment.
  void sample();

  void onEnable() override;
  void lateTick() override;

 private:
  void dropOlderThan(double now);
  static constexpr size_t kFirstCapacity = 64;  // points reserved with the first one

  // Points before first_ have dropped. They leave the vector in batches,
  // once they are half of it: a trail being laid drops one nearly every
  // frame, and moving the rest down each time costs more than the trail.
  std::vector<Point> points_;
  size_t first_ = 0;
  Vec3 head_;
  Vec3 lastAdded_;        // the newest point ever added, dropped or not
  bool hasLast_ = false;
};

}  // namespace bv
