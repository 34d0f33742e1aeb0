// Exact geometry of our two collider shapes (box and sphere) in the world:
// sizes from a collider description, bounds, ray entry and overlap tests.
// Rays and trigger overlaps use these instead of Bullet's margin-rounded
// convex tests, so a hit distance or an overlap is exact for the current pose.
#pragma once

#include <LinearMath/btTransform.h>

#include "core/physics/IPhysics.h"

namespace bv::phys {

// Smallest half extent or radius a shape may have, m.
constexpr float kMinExtent = 1e-4f;

struct WorldShape {
  ShapeType type = ShapeType::Box;
  btTransform pose = btTransform::getIdentity();  // shape centre and axes, world
  btVector3 half{0, 0, 0};                        // box half extents, m
  btScalar radius = 0;                            // sphere radius, m
};

// World-scaled sizes: a box's size times |scale|, a sphere's radius times the
// largest |scale| component; never below kMinExtent.
btVector3 boxHalfExtents(const ColliderDesc& d);
btScalar sphereRadius(const ColliderDesc& d);
// The shape centre in the collider's own frame (centre scaled).
btVector3 shapeOffset(const ColliderDesc& d);
btScalar shapeVolume(const ColliderDesc& d);
// Principal moments of the solid shape of the given mass about its centre.
btVector3 shapeInertia(const ColliderDesc& d, btScalar mass);

WorldShape makeWorldShape(const ColliderDesc& d, const btTransform& shapePose);
void worldAabb(const WorldShape& s, btVector3& lo, btVector3& hi);

// Where a ray from o along unit d enters a box (its pose in the world and
// half extents) or a sphere (its centre and radius), with t in [0, maxT] and
// the outward surface normal there. False when it misses, or when o lies
// inside the shape (a ray starting on the surface and heading in hits at 0).
// Of a shape only what the test reads is passed: a ray through a body's
// ball needs its centre, not its whole pose.
bool rayBoxEnter(const btTransform& pose, const btVector3& half, const btVector3& o, const btVector3& d, btScalar maxT,
                 btScalar& t, btVector3& normal);
bool raySphereEnter(const btVector3& centre, btScalar radius, const btVector3& o, const btVector3& d, btScalar maxT,
                    btScalar& t, btVector3& normal);

// True when the two solids overlap or touch.
bool overlaps(const WorldShape& a, const WorldShape& b);

}  // namespace bv::phys
