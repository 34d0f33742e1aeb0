// Sphere and box colliders. A collider belongs to the nearest Rigidbody on
// its object or an ancestor; with none it is static and follows its object's
// pose when game code moves it. Its layer is its own object's layer. Hidden
// or disabled, it leaves the physics world.
#pragma once

#include "core/Component.h"
#include "core/physics/IPhysics.h"

namespace bv {

class Rigidbody;

class Collider : public Component {
 public:
  Collider() = default;
  Collider(const Collider& o);

  bool isTrigger() const { return trigger_; }
  void setTrigger(bool on);
  const PhysicsMaterial& material() const { return material_; }
  void setMaterial(const PhysicsMaterial& m);
  Vec3 center() const { return center_; }
  void setCenter(Vec3 c);
  // The body it belongs to now, or null.
  Rigidbody* attachedRigidbody() const;
  // World-space bounds of the shape.
  Bounds bounds() const;
  ColliderId colliderId() const { return id_; }

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;
  void onPoseChanged(int mode) override;
  void onLayerChanged() override;

  // Finds its body again (after the hierarchy or a body changed).
  void reseat();

 protected:
  virtual ShapeType shapeType() const = 0;
  virtual float shapeRadius() const { return 0.5f; }
  virtual Vec3 shapeSize() const { return Vec3::one(); }
  void shapeChanged();

 private:
  IPhysics* engine() const;
  void create();
  void release();
  Rigidbody* findBody() const;
  void poseFor(Rigidbody* rb, Vec3& pos, Quat& rot) const;
  // Notes what the seat just found depended on; seatHolds tells, after a
  // pose change of the given mode, whether finding it again would give the
  // same body and the same pose in it.
  void stampSeat(Rigidbody* rb);
  bool seatHolds(int mode) const;

  bool trigger_ = false;
  PhysicsMaterial material_;
  Vec3 center_;
  ColliderId id_ = 0;
  RawRef body_;  // the Rigidbody component it is attached to
  Vec3 lastScale_ = Vec3::one();
  Vec3 lastPos_;   // pose last handed to the engine (in the body, or world)
  Quat lastRot_;
  // The bridge's body epoch when the seat was last found (0 = never), and
  // the body's world scale then (read for a collider on a child of the
  // body's object, whose pose in the body is scaled by it).
  uint64_t seatEpoch_ = 0;
  Vec3 seatScale_;
};

class SphereCollider : public Comp<SphereCollider, Collider> {
 public:
  float radius() const { return radius_; }
  void setRadius(float r) {
    radius_ = r;
    shapeChanged();
  }

 protected:
  ShapeType shapeType() const override { return ShapeType::Sphere; }
  float shapeRadius() const override { return radius_; }

 private:
  float radius_ = 0.5f;
};

class BoxCollider : public Comp<BoxCollider, Collider> {
 public:
  // Full size in the object's own frame.
  Vec3 size() const { return size_; }
  void setSize(Vec3 s) {
    size_ = s;
    shapeChanged();
  }

 protected:
  ShapeType shapeType() const override { return ShapeType::Box; }
  Vec3 shapeSize() const override { return size_; }

 private:
  Vec3 size_ = Vec3::one();
};

}  // namespace bv
