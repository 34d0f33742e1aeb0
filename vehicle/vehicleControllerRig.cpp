// vehicleController: assembly of the physical rig around the template's
// meshes, once, on creation of the car.
#include "core/GameObject.h"
#include "core/World.h"
#include "core/physics/Collider.h"
#include "core/physics/Joint.h"
#include "core/physics/Rigidbody.h"
#include "core/render/MeshFilter.h"
#include "core/render/MeshRenderer.h"
#include "vehicle/MyWheelEffects.h"
#include "vehicle/VehicleCollision.h"
#include "vehicle/vehicleController.h"
#include "vehicle/wheel.h"

namespace bv {

namespace {

// The local bounds of the first mesh on W or below it; false without one.
bool wheelMeshBounds(GameObject& w, Bounds& out) {
  MeshFilter* mf = w.getComponentInChildren<MeshFilter>();
  if (!mf || !mf->sharedMesh()) return false;
  out = mf->sharedMesh()->bounds();
  return true;
}

}  // namespace

void vehicleController::BuildRig() {
  World& w = world();
  const std::string& n = gameObject()->name();
  // Slot order throughout: left back, left front, right back, right front.
  GameObject* W[4] = {wheelLeftBack.get(), wheelLeftFront.get(), wheelRightBack.get(), wheelRightFront.get()};
  static const char* const kWheelField[4] = {"wheelLeftBack", "wheelLeftFront", "wheelRightBack", "wheelRightFront"};
  static const char* const kColName[4] = {"colLB", "colLF", "colRB", "colRF"};
  Ref<GameObject>* colSlot[4] = {&colLB, &colLF, &colRB, &colRF};
  Vec3 wheelPos[4];
  for (int i = 0; i < 4; ++i) {
    if (W[i]) {
      wheelPos[i] = W[i]->transform().position();
    } else {
      // A template error; the wheel then sits at the car's origin with no mesh.
      log(std::string("no ") + kWheelField[i] + " object; that wheel has no mesh");
      wheelPos[i] = transform().position();
    }
  }

  // 1. The physics body, between the four wheels, turned like the car.
  GameObject* pb = w.createObject(n + " physics");
  pb->transform().setPositionAndRotation((wheelPos[0] + wheelPos[1] + wheelPos[2] + wheelPos[3]) * 0.25f,
                                         transform().rotation());
  physicsBody = pb;
  Transform& pbt = pb->transform();

  // 2. The wheels root.
  GameObject* wr = w.createObject(n + " wheels");
  wr->transform().setPositionAndRotation(pbt.position(), pbt.rotation());
  wheels = wr;

  // 3. The physics body's rigid body.
  auto* rb = pb->addComponent<Rigidbody>();
  rb->setContinuousCollision(true);
  rb->setMass(100);
  rb->setDrag(drag);
  rb->setAngularDrag(angularDrag);
  rbody = rb;

  // 4. Sound scales.
  skidVolume = 0.6f;
  accelVolume = 0.4f;

  // 5. Wheel colliders, wheel components and the wheel meshes' new parents.
  float radius[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    GameObject* Wi = W[i];
    Bounds mb;
    if (Wi && !wheelMeshBounds(*Wi, mb)) log(std::string(kWheelField[i]) + " '" + Wi->name() + "' has no mesh");

    GameObject* col = w.createObject(kColName[i]);
    auto* sphere = col->addComponent<SphereCollider>();
    col->setLayer(layers::CarWheel);
    float scaleY = 1;
    if (Wi) {
      Transform& wt = Wi->transform();
      scaleY = wt.childCount() > 0 ? wt.child(0)->lossyScale().y : wt.lossyScale().y;
    }
    radius[i] = mb.size().z * 0.5f * scaleY;
    sphere->setRadius(radius[i]);
    sphere->setMaterial(tirePhysicsMat);
    sphere->setCenter(Vec3::zero());
    // The mesh's local centre is added as it is, neither turned nor scaled.
    col->transform().setPosition(wheelPos[i] + mb.center);
    col->transform().setParent(&pbt, true);
    *colSlot[i] = col;

    auto* fx = col->addComponent<MyWheelEffects>();
    fx->SkidTrailPrefab = skidPrefab;
    wheelEffect[i] = fx;

    auto* wh = col->addComponent<wheel>();
    wh->vehicleObj = gameObject();
    wh->wheelObj = Wi;
    wh->wheelLB = i == 0;
    wh->wheelLF = i == 1;
    wh->wheelRB = i == 2;
    wh->wheelRF = i == 3;
    wh->wheelHangDistance = wheelHangDistance;

    if (!Wi) continue;
    const bool front = i == 1 || i == 3;
    if (!front) {
      Wi->transform().setParent(&wr->transform(), true);
    } else {
      GameObject* pivot = w.createObject(i == 1 ? "turnLF" : "turnRF");
      pivot->transform().setParent(&wr->transform(), true);
      pivot->transform().setPositionAndRotation(wheelPos[i], wr->transform().rotation());
      Wi->transform().setParent(&pivot->transform(), true);
      (i == 1 ? turnLF : turnRF) = pivot;
    }
  }

  // 6. The suspension body carries the visible body.
  GameObject* sb = w.createObject(n + " suspension");
  sb->transform().setPositionAndRotation(pbt.position(), pbt.rotation());
  suspensionBody = sb;
  if (vehicleBody) vehicleBody->transform().setParent(&sb->transform(), true);
  else log("no vehicleBody object");

  // 7. Its rigid body floats: only the joint holds it.
  auto* jb = sb->addComponent<Rigidbody>();
  jb->setUseGravity(false);
  jb->setMass(10);
  jb->setDrag(1);
  jb->setAngularDrag(2);
  jbody = jb;

  // 8. The visible body is welded to the suspension body.
  if (vehicleBody) {
    auto* fixed = vehicleBody->getComponent<FixedJoint>();
    if (!fixed) fixed = vehicleBody->addComponent<FixedJoint>();
    fixed->setConnectedBody(jb);
  }

  // 9. The sprung joint between suspension and physics body.
  auto* joint = sb->addComponent<CharacterJoint>();
  joint->axis = {1, 0, 0};
  joint->swingAxis = {1, 0, 0};
  joint->twistSpring = joint->swingSpring = suspensionTension * 400.0f;
  joint->twistDamper = joint->swingDamper = 0.4f;
  joint->lowTwistLimit = -suspensionLengths.x;
  joint->highTwistLimit = suspensionLengths.x;
  joint->swing1Limit = suspensionLengths.y * 0.1f;
  joint->swing2Limit = suspensionLengths.z;
  joint->limitBounciness = 1;
  joint->setConnectedBody(rb);

  // 10. Track, wheelbase and the right-front radius.
  const float track = distance(wheelPos[1], wheelPos[3]);
  const float base = distance(wheelPos[1], wheelPos[0]);
  const float r = radius[3];

  // 11. The suspension box, off while the body carries its own joint.
  float e = 0;
  if (vehicleBody) {
    if (auto* mr = vehicleBody->getComponent<MeshRenderer>())
      e = mr->worldBounds().extents.z;
    else
      log("vehicleBody '" + vehicleBody->name() + "' has no mesh renderer");
  }
  auto* susBox = sb->addComponent<BoxCollider>();
  susBox->setSize({track * 0.5f - r, r * 0.5f, 2.0f * e});
  susBox->setCenter({0, r, 0});
  susBox->setMaterial(bodyPhysicsMat);
  susBox->setEnabled(false);

  // 12. Contacts of both bodies reach this controller.
  sb->addComponent<VehicleCollision>()->vehicle = this;
  pb->addComponent<VehicleCollision>()->vehicle = this;

  // 13. Layers.
  sb->setLayer(layers::CarBody);
  pb->setLayer(layers::Car);

  // 14. Centres of mass around the suspension box centre.
  jb->setCenterOfMass({0, 1.5f * r, 0});
  rb->setCenterOfMass({0, 0.5f * r, 0});
  defaultCOG = rb->centerOfMass();

  // 15. The chassis box.
  auto* chassis = pb->addComponent<BoxCollider>();
  chassis->setSize({track - r, 3.0f * r, base - r});
  chassis->setCenter({0, r, 0});
  chassis->setMaterial(bodyPhysicsMat);
}

}  // namespace bv
