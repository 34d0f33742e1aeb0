// Skid trails of one wheel. While a skid lasts, one trail rides on the wheel
// collider object; 0.1 s after the skid ends (or when the next skid starts,
// if that is sooner) it is moved into the shared "Skid Trails - Detached"
// root so it stays on the road; every trail is destroyed 7 s after its
// creation. The car drives it through EmitTireSmoke (PlaySkid) and
// EndSkidTrail (StopSkid).
#pragma once

#include "core/Component.h"
#include "core/Ref.h"
#include "core/Routine.h"

namespace bv {

class GameObject;

class MyWheelEffects : public Comp<MyWheelEffects> {
 public:
  Ref<GameObject> SkidTrailPrefab;  // the car's skid-trail template, set by the rig
  // Holds the trails left on the road; one per scene, made by the first start.
  static Ref<GameObject> skidTrailsDetachedParent;

  // A trail is being laid (written only here).
  bool skidding() const { return skidding_; }

  // Starts a skid trail unless one is being laid.
  void EmitTireSmoke();
  // Lays one trail: clones it and puts it on this wheel.
  Routine StartSkidTrail();
  // Ends the current skid.
  void EndSkidTrail();

  // The trail on this wheel now, or null.
  GameObject* currentTrail() const { return m_SkidTrail.get(); }

  void onStart() override;
  void tick() override;
  void visitRefs(RefVisitor& v) override {
    v(SkidTrailPrefab);
    v(m_SkidTrail);
  }

 private:
  // Moves the trail on this wheel, if any, onto the road where it lies.
  void leaveTrail();

  bool skidding_ = false;
  Ref<GameObject> m_SkidTrail;  // the trail attached to this wheel
  float skidTime = 0;           // scaled seconds since the last skid ended
};

}  // namespace bv
