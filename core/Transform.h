// The pose of a GameObject and its place in the hierarchy.
//
// Local values are the truth; world values are computed on demand and cached
// until the object or an ancestor moves (a write marks the subtree, and stops
// early at parts already marked). World reads are correct right after any
// write or re-parent. A write also tells the World's physics bridge, which
// moves the matching bodies and colliders before the next physics step.
// World scale is the product of the scales up the hierarchy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Math.h"

namespace bv {

class GameObject;

enum class Space { Self, World };

class Transform {
 public:
  explicit Transform(GameObject* owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject* gameObject() const { return owner_; }

  Vec3 localPosition() const { return lpos_; }
  Quat localRotation() const { return lrot_; }
  Vec3 localScale() const { return lscale_; }
  Vec3 localEulerAngles() const { return lrot_.eulerAngles(); }
  void setLocalPosition(Vec3 p);
  void setLocalRotation(Quat q);
  void setLocalScale(Vec3 s);
  void setLocalEulerAngles(Vec3 e) { setLocalRotation(Quat::euler(e)); }
  void setLocalPose(Vec3 p, Quat q);

  // World values: the cache, refreshed first if the pose moved since.
  Vec3 position() const {
    if (dirty_) updateCache();
    return wpos_;
  }
  Quat rotation() const {
    if (dirty_) updateCache();
    return wrot_;
  }
  Vec3 lossyScale() const {
    if (dirty_) updateCache();
    return wscale_;
  }
  Vec3 eulerAngles() const { return rotation().eulerAngles(); }
  void setPosition(Vec3 p);
  void setRotation(Quat q);
  void setEulerAngles(Vec3 e) { setRotation(Quat::euler(e)); }
  void setPositionAndRotation(Vec3 p, Quat q);

  Vec3 forward() const { return rotation() * Vec3::forward(); }
  Vec3 right() const { return rotation() * Vec3::right(); }
  Vec3 up() const { return rotation() * Vec3::up(); }
  // Faces `dir` with world up; a zero direction keeps the rotation.
  void setForward(Vec3 dir);
  // Faces the point with `up` as reference; its own position keeps the rotation.
  void lookAt(Vec3 target, Vec3 up = Vec3::up());

  void rotate(Vec3 eulerDegrees, Space space = Space::Self);
  void rotate(Vec3 axis, float degrees, Space space = Space::Self);
  void translate(Vec3 d, Space space = Space::Self);

  Vec3 transformPoint(Vec3 p) const;
  Vec3 inverseTransformPoint(Vec3 p) const;
  Vec3 transformDirection(Vec3 d) const { return rotation() * d; }
  Vec3 inverseTransformDirection(Vec3 d) const { return rotation().inverse() * d; }
  Vec3 transformVector(Vec3 v) const { return rotation() * scale(lossyScale(), v); }

  Transform* parent() const { return parent_; }
  // Keeping the world pose by default; false keeps the local values.
  void setParent(Transform* p, bool keepWorldPose = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* child(int i) const { return children_[static_cast<size_t>(i)]; }
  int siblingIndex() const;
  Transform* root();
  bool isChildOf(const Transform* ancestor) const;
  // Direct child with that name, or null.
  Transform* find(const std::string& name) const;

  // Used by the physics bridge: takes a body's pose without telling the
  // bridge again; the subtree's caches still follow. A pose that gives the
  // local values it already has, bit for bit, leaves everything as it is.
  void setWorldPoseFromPhysics(Vec3 p, Quat q);

 private:
  friend class GameObject;
  friend class World;
  // mode: 2 = this transform was written, 1 = an ancestor was written by
  // game code, 0 = an ancestor was moved by its physics body.
  void markDirty(int mode, bool tellSelf = true);
  void updateCache() const;
  void detachFromParent();
  void addChild(Transform* c) {
    children_.push_back(c);
    kidsDirty_ = false;
  }

  GameObject* owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vec3 lpos_;
  Quat lrot_;
  Vec3 lscale_ = Vec3::one();
  mutable Vec3 wpos_;
  mutable Quat wrot_;
  mutable Vec3 wscale_ = Vec3::one();
  mutable bool dirty_ = true;
  mutable int8_t propagated_ = 1;  // strongest mode pushed to the children while dirty
  // Every child is dirty with at least mode 0 pushed below it (none read its
  // pose since): a mode-0 mark has nothing to do down there.
  mutable bool kidsDirty_ = false;
};

}  // namespace bv
