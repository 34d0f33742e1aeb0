/*
 * Converts between local and world poses and keeps the cached world values in step. Setters reduce
 * their input to local values and call markDirty, which flags the subtree; updateCache later
 * recomputes from the topmost dirty ancestor down. A refresh cleans the ancestors first, so below
 * a dirty transform everything is dirty too, and the early exits in markDirty rest on this.
 */
#include "core/Transform.h"

#include <algorithm>
#include <cstring>

#include "core/GameObject.h"
#include "core/World.h"

namespace bv {

void Transform::markDirty(int mode, bool tellSelf) {
  // Physics proxies follow game-code writes only; a body's own motion needs no echo.
  if (mode > 0 && tellSelf && !owner_->poseListeners_.empty()) owner_->world().poseChanged(owner_, mode);
  // After a game-code write the descendants get mode 1 and report to physics themselves; after a
  // body's move they get 0 and stay silent.
  const int8_t childMode = mode == 0 ? 0 : 1;
  // A dirty subtree is already marked below, at least as strongly.
  if (dirty_ && childMode <= propagated_) return;
  // A stronger mark must still pass: moved by a body and then written, this holds propagated_ 0
  // against childMode 1, so the children are visited again and their listeners told.
  propagated_ = dirty_ ? std::max(propagated_, childMode) : childMode;
  dirty_ = true;
  // A body's own move tells nobody: children still marked need no visit.
  if (childMode == 0 && kidsDirty_) return;
  for (Transform* c : children_) c->markDirty(childMode);
  kidsDirty_ = true;
}

void Transform::updateCache() const {
  if (!dirty_) return;
  if (parent_) {
    parent_->updateCache();
    wscale_ = scale(parent_->wscale_, lscale_);
    wrot_ = (parent_->wrot_ * lrot_).normalized();
    // The offset is scaled before it is turned: an unrotated parent at x = 10 with scale 2 puts a
    // child with local x = 3 at 16.
    wpos_ = parent_->wpos_ + parent_->wrot_ * scale(parent_->wscale_, lpos_);
  } else {
    wpos_ = lpos_;
    wrot_ = lrot_;
    wscale_ = lscale_;
  }
  dirty_ = false;
  propagated_ = -1;
  // This child is clean now, so the parent's next mode-0 mark has to visit its children again.
  if (parent_) parent_->kidsDirty_ = false;
}

void Transform::setLocalPosition(Vec3 p) {
  lpos_ = p;
  markDirty(2);
}
void Transform::setLocalRotation(Quat q) {
  lrot_ = q.normalized();
  markDirty(2);
}
void Transform::setLocalScale(Vec3 s) {
  lscale_ = s;
  markDirty(2);
}
void Transform::setLocalPose(Vec3 p, Quat q) {
  lpos_ = p;
  lrot_ = q.normalized();
  markDirty(2);
}

// A zero scale axis gives 0 instead of infinity or NaN: (6, 3, 5) by (2, 1, 0) is (3, 3, 0).
static Vec3 safeDiv(Vec3 a, Vec3 s) {
  auto d = [](float v, float k) { return k == 0.0f ? 0.0f : v / k; };
  return {d(a.x, s.x), d(a.y, s.y), d(a.z, s.z)};
}

void Transform::setPosition(Vec3 p) {
  if (parent_) {
    // Undoes updateCache in reverse: take off the parent's position, then its rotation, then its
    // scale. Dividing before unrotating would go wrong under uneven scale.
    Vec3 rel = parent_->rotation().inverse() * (p - parent_->position());
    lpos_ = safeDiv(rel, parent_->lossyScale());
  } else {
    lpos_ = p;
  }
  markDirty(2);
}

void Transform::setRotation(Quat q) {
  lrot_ = parent_ ? (parent_->rotation().inverse() * q).normalized() : q.normalized();
  markDirty(2);
}

void Transform::setPositionAndRotation(Vec3 p, Quat q) {
  if (parent_) {
    Quat pr = parent_->rotation();
    lpos_ = safeDiv(pr.inverse() * (p - parent_->position()), parent_->lossyScale());
    lrot_ = (pr.inverse() * q).normalized();
  } else {
    lpos_ = p;
    lrot_ = q.normalized();
  }
  markDirty(2);
}

void Transform::setWorldPoseFromPhysics(Vec3 p, Quat q) {
  Vec3 lp;
  Quat lr;
  if (parent_) {
    Quat pr = parent_->rotation();
    lp = safeDiv(pr.inverse() * (p - parent_->position()), parent_->lossyScale());
    lr = (pr.inverse() * q).normalized();
  } else {
    lp = p;
    lr = q.normalized();
  }
  // An awake body that did not move gives back the same local values, bit
  // for bit: every cache in the subtree still holds what it would recompute.
  if (std::memcmp(&lp, &lpos_, sizeof lp) == 0 && std::memcmp(&lr, &lrot_, sizeof lr) == 0) return;
  lpos_ = lp;
  lrot_ = lr;
  // Children are told (mode 0); this object's own body is not.
  markDirty(0, false);
}

void Transform::setForward(Vec3 dir) {
  // The length is squared, so this drops directions shorter than about 1e-6, which give no usable
  // heading.
  if (dir.sqrLength() < 1e-12f) return;
  setRotation(Quat::lookRotation(dir, Vec3::up()));
}

void Transform::lookAt(Vec3 target, Vec3 up) {
  Vec3 d = target - position();
  if (d.sqrLength() < 1e-12f) return;
  setRotation(Quat::lookRotation(d, up));
}

void Transform::rotate(Vec3 e, Space space) {
  Quat q = Quat::euler(e);
  // A turn about the object's own axes multiplies on the right of the local rotation; one about
  // world axes goes on the left of the world rotation.
  if (space == Space::Self)
    setLocalRotation(lrot_ * q);
  else
    setRotation(q * rotation());
}

void Transform::rotate(Vec3 axis, float degrees, Space space) {
  Quat q = Quat::angleAxis(degrees, axis);
  if (space == Space::Self)
    setLocalRotation(lrot_ * q);
  else
    setRotation(q * rotation());
}

void Transform::translate(Vec3 d, Space space) {
  // The offset is turned but not scaled, so d stays a distance in world units.
  if (space == Space::Self)
    setPosition(position() + rotation() * d);
  else
    setPosition(position() + d);
}

Vec3 Transform::transformPoint(Vec3 p) const {
  updateCache();
  return wpos_ + wrot_ * scale(wscale_, p);
}

Vec3 Transform::inverseTransformPoint(Vec3 p) const {
  updateCache();
  return safeDiv(wrot_.inverse() * (p - wpos_), wscale_);
}

void Transform::detachFromParent() {
  if (!parent_) return;
  auto& sib = parent_->children_;
  sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  parent_ = nullptr;
}

// A transform counts as its own child here, so setParent also refuses p == this.
bool Transform::isChildOf(const Transform* ancestor) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == ancestor) return true;
  return false;
}

void Transform::setParent(Transform* p, bool keepWorldPose) {
  if (p == parent_) return;
  // Refuse a cycle: an object cannot go under its own descendant.
  if (p && p->isChildOf(this)) return;
  // Read before detaching, while the old parent still takes part in the result.
  Vec3 wp = position();
  Quat wr = rotation();
  Vec3 ws = lossyScale();
  detachFromParent();
  parent_ = p;
  if (p) {
    p->addChild(this);
    owner_->typesJoinParent();
  }
  if (keepWorldPose) {
    if (p) {
      Quat pr = p->rotation();
      lpos_ = safeDiv(pr.inverse() * (wp - p->position()), p->lossyScale());
      lrot_ = (pr.inverse() * wr).normalized();
      lscale_ = safeDiv(ws, p->lossyScale());
    } else {
      lpos_ = wp;
      lrot_ = wr;
      lscale_ = ws;
    }
  }
  // The whole subtree moves in the hierarchy: clear its caches outright.
  dirty_ = false;
  // Needed even when the local values are kept, since the world values now follow from another
  // parent.
  markDirty(2);
  owner_->refreshActive(p ? p->owner_->activeInHierarchy() : true);
}

int Transform::siblingIndex() const {
  if (!parent_) return 0;
  auto& sib = parent_->children_;
  return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

Transform* Transform::find(const std::string& name) const {
  for (Transform* c : children_)
    if (c->owner_->name() == name) return c;
  return nullptr;
}

}  // namespace bv
