// What a contact or trigger hook receives.
#pragma once

#include "core/Math.h"

namespace bv {

class Collider;
class GameObject;
class Rigidbody;

struct Contact {
  Collider* thisCollider = nullptr;   // the receiver's collider in the pair
  Collider* otherCollider = nullptr;  // the other collider
  GameObject* otherObject = nullptr;  // the other collider's own object
  Rigidbody* otherBody = nullptr;     // the body the other collider belongs to, if any
  Vec3 point;                         // first contact point, world
  Vec3 normal;                        // pointing toward the receiver
  Vec3 relativeVelocity;
};

}  // namespace bv
