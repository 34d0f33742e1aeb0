// Objects made from their descriptions: the drawn mesh, colliders, bodies
// and the stage's components, with their children; and the rebase of a
// spawner's template onto its rearmost part.
#include <algorithm>
#include <limits>

#include "core/GameObject.h"
#include "core/audio/AudioSource.h"
#include "core/physics/Collider.h"
#include "core/physics/Rigidbody.h"
#include "core/render/Animator.h"
#include "core/render/MeshRenderer.h"
#include "core/render/ParticleEffect.h"
#include "core/render/TextLabel3D.h"
#include "core/render/TrailRenderer.h"
#include "scene/SceneAssembly.h"
#include "stage/AutoDestroy.h"
#include "stage/CourseNPC.h"
#include "stage/CourseObject.h"
#include "stage/FractureObject.h"
#include "stage/ItemObject.h"
#include "stage/NPCCar.h"
#include "stage/NPCCarTrigger.h"
#include "stage/RandomMaterial.h"

namespace bv {

// ---- objects -------------------------------------------------------------------

namespace {

// Turns ObjectData descriptions into live objects: makeObject creates the object, poses it, adds a
// component for each part the description has and then recurses into the children. Materials,
// sounds and prefabs are fetched by name from the assembly's tables, so those must be filled
// first. Whether the result shows is decided by the caller after the call. A spawner's template
// then goes through rebaseTemplate, which moves its root to the rearmost drawn part while parts
// and colliders keep their place; this relies on the template's own mesh sitting on a child.
void setPose(GameObject& g, const ObjectData& o) {
  Transform& t = g.transform();
  t.setLocalPose(o.position, Quat::euler(o.rotation));
  t.setLocalScale(o.scale);
}

void fillNPCCar(NPCCar& n, const NPCCarData& d) {
  n.isCrossRoadCar = d.isCrossRoadCar;
  n.minVelocityZ = d.minVelocityZ;
  n.maxVelocityZ = d.maxVelocityZ;
  n.minVelocityX = d.minVelocityX;
  n.maxVelocityX = d.maxVelocityX;
  n.useLineChange = d.useLineChange;
  n.lineChangeSpeedMin = d.lineChangeSpeedMin;
  n.lineChangeSpeedMax = d.lineChangeSpeedMax;
  n.lineChangeMin = d.lineChangeMin;
  n.lineChangeMax = d.lineChangeMax;
  n.isChasing = d.isChasing;
  n.startChasingFromBack = d.startChasingFromBack;
  n.chasingDist = d.chasingDist;
  n.chasingSpeed = d.chasingSpeed;
  n.chasingSpeedMax = d.chasingSpeedMax;
  n.chasingMaxRot = d.chasingMaxRot;
  n.score = d.score;
  // The cast takes the described value as it is, so it must match the component's enum; the same
  // holds for moveType and itemType in makeObject.
  n.arithmetic = static_cast<NPCCar::Arithmetic>(d.arithmetic);
}

void fillParticles(ParticleEffect& p, const ParticleData& d) {
  p.duration = d.duration;
  p.loop = d.loop;
  p.playOnAwake = d.playOnAwake;
  p.rate = d.rate;
  p.burst = d.burst;
  p.lifetime = d.lifetime;
  p.speed = d.speed;
  p.size = d.size;
  p.color = d.color;
  p.gravity = d.gravity;
  p.maxParticles = d.maxParticles;
}

}  // namespace

// With no parent the object comes back hidden; with one, its active state is not touched here, so
// callers set it. Components are added before children, so a parent is complete when its children
// are made.
GameObject* SceneAssembly::makeObject(const ObjectData& o, Transform* parent, bool meshOnChild) {
  GameObject* g = w_.createObject(o.name, parent);
  // A root is hidden until its components are in place; the caller decides
  // whether it shows.
  if (!parent) g->setActive(false);
  setPose(*g, o);
  g->setLayer(o.layer);

  // A spawner template draws its own mesh from a child, so that its root can
  // move to the rearmost part without moving anything drawn.
  GameObject* drawn = g;
  if (meshOnChild && o.mesh.kind != MeshKind::None) {
    drawn = w_.createObject(o.name + " mesh", &g->transform());
    // The drawn child needs the layer as well, since only the object itself received it above.
    drawn->setLayer(o.layer);
  }
  addMesh(*drawn, o.mesh, o.material);
  if (o.randomMaterials) {
    // Goes on the object that carries the renderer, which is the mesh child for a spawner
    // template. A name missing from the table is added as null.
    auto* rm = drawn->addComponent<RandomMaterial>();
    for (const std::string& m : *o.randomMaterials) rm->materials.push_back(material(m));
  }
  if (o.rigidbody) {
    const RigidbodyData& r = *o.rigidbody;
    auto* rb = g->addComponent<Rigidbody>();
    rb->setMass(r.mass);
    rb->setDrag(r.drag);
    rb->setAngularDrag(r.angularDrag);
    rb->setUseGravity(r.useGravity);
    rb->setKinematic(r.isKinematic);
    rb->setContinuousCollision(r.continuousCollision);
    rb->setConstraints(r.constraints);
  }
  for (size_t i = 0; i < o.colliders.size(); ++i) {
    const BoxColliderData& c = o.colliders[i];
    GameObject* holder = g;
    // A layer of 0 or more gives the collider a child object of its own, so one object can have
    // colliders on several layers. With layers -1 and 8, the first box stays on g and the second
    // goes to a new child.
    if (c.layer >= 0) {
      holder = w_.createObject(o.name + " collider", &g->transform());
      holder->setLayer(c.layer);
    }
    auto* box = holder->addComponent<BoxCollider>();
    box->setSize(c.size);
    box->setCenter(c.center);
    box->setTrigger(c.trigger);
    // An empty name leaves the collider's own default in place.
    if (!c.material.empty()) box->setMaterial(physicsMaterial(c.material));
  }
  if (o.courseObject) {
    auto* co = g->addComponent<CourseObject>();
    co->activeLevel = o.courseObject->activeLevel;
    co->isPassScoreUpObject = o.courseObject->isPassScoreUpObject;
  }
  if (o.npcCar) {
    auto* n = g->addComponent<NPCCar>();
    fillNPCCar(*n, *o.npcCar);
    // Both prefabs must be in prefabs_ by the time this car is built, because the pointer is
    // looked up now and a missing name gives null. An empty name leaves the field untouched.
    if (!o.npcCar->arithmeticTextPrefab.empty()) n->arithmeticTextPrefab = prefab(o.npcCar->arithmeticTextPrefab);
    if (!o.npcCar->NPCCarTriggerPrefab.empty()) n->NPCCarTriggerPrefab = prefab(o.npcCar->NPCCarTriggerPrefab);
  }
  if (o.courseNPC) {
    auto* p = g->addComponent<CourseNPC>();
    p->moveType = static_cast<CourseNPC::MoveType>(o.courseNPC->moveType);
    p->moveDist = o.courseNPC->moveDist;
    p->isGirl = o.courseNPC->isGirl;
    p->animationName = o.courseNPC->animationName;
    p->animationDeathName = o.courseNPC->animationDeathName;
  }
  // The test is for presence, not value: an item type of 0 still adds the component. The destroy
  // time below is handled the same way.
  if (o.itemType) g->addComponent<ItemObject>()->itemType = static_cast<ItemObject::ItemType>(*o.itemType);
  if (o.fractureObject) g->addComponent<FractureObject>();
  if (o.npcCarTrigger) g->addComponent<NPCCarTrigger>();
  if (o.audioSource) {
    auto* a = g->addComponent<AudioSource>();
    a->playOnAwake = o.audioSource->playOnAwake;
    a->setLoop(o.audioSource->loop);
    a->setVolume(o.audioSource->volume);
    a->setPitch(o.audioSource->pitch);
    if (!o.audioSource->clip.empty()) a->setClip(sound(o.audioSource->clip));
  }
  if (o.animator) {
    auto* an = g->addComponent<Animator>();
    for (const AnimatorStateData& s : *o.animator) an->addState(s.name, s.length, s.loop);
  }
  if (o.particles) fillParticles(*g->addComponent<ParticleEffect>(), *o.particles);
  if (o.trail) {
    auto* t = g->addComponent<TrailRenderer>();
    t->time = o.trail->time;
    t->minVertexDistance = o.trail->minVertexDistance;
    t->startWidth = o.trail->startWidth;
    t->endWidth = o.trail->endWidth;
    t->startColor = o.trail->startColor;
    t->endColor = o.trail->endColor;
  }
  if (o.label) {
    auto* l = g->addComponent<TextLabel3D>();
    l->setText(o.label->text);
    l->color = o.label->color;
    l->size = o.label->size;
    l->billboard = o.label->billboard;
  }
  if (o.autoDestroy) g->addComponent<AutoDestroy>()->destroyTime = *o.autoDestroy;

  for (const ObjectData& k : o.children) {
    // Recurses to any depth. meshOnChild is not passed on, so the request for a separate mesh
    // child concerns the template itself.
    GameObject* child = makeObject(k, &g->transform());
    child->setActive(k.active);
  }
  return g;
}

// Example: a root at z 10 with drawn parts at 10 and 4 gives refZ 4 and delta -6, so the root
// moves to 4 while the parts stay at 10 and 4. The root's own active flag is not tested, only
// those of the objects below it.
void SceneAssembly::rebaseTemplate(GameObject& tpl) {
  // The rearmost position of a drawn part, as the spawner will see the
  // template once shown (parts hidden themselves do not count).
  float refZ = std::numeric_limits<float>::max();
  auto walk = [&](auto& self, GameObject& o) -> void {
    if (o.getComponent<MeshRenderer>()) refZ = std::min(refZ, o.transform().position().z);
    for (int i = 0; i < o.transform().childCount(); ++i) {
      GameObject& k = *o.transform().child(i)->gameObject();
      // activeSelf reads the child's own flag, so a hidden ancestor such as a course does not make
      // its parts drop out. A hidden child takes its whole subtree out of the search.
      if (k.activeSelf()) self(self, k);
    }
  };
  walk(walk, tpl);
  Transform& t = tpl.transform();
  const float delta = refZ - t.position().z;
  // With no drawn part refZ still has its starting value, and a delta of 0 means the root is
  // already in place; either way nothing moves.
  if (refZ == std::numeric_limits<float>::max() || delta == 0) return;
  // Children keep their world place; only the root moves back to the part.
  std::vector<Vec3> kept;
  // All positions are read before the root moves, since moving it carries the children along.
  for (int i = 0; i < t.childCount(); ++i) kept.push_back(t.child(i)->position());
  Vec3 p = t.position();
  t.setPosition({p.x, p.y, refZ});
  for (int i = 0; i < t.childCount(); ++i) t.child(i)->setPosition(kept[static_cast<size_t>(i)]);
  // Colliders on the root keep their world place too.
  const Vec3 shift = t.inverseTransformDirection(Vec3{0, 0, -delta});
  for (BoxCollider* box : tpl.getComponents<BoxCollider>()) {
    const Vec3 s = t.lossyScale();
    // The centre is in local units, so the world shift is turned into the root's axes and divided
    // by its scale. With delta -6, no rotation and scale 2, the shift of 6 adds 3 to the centre's
    // z.
    box->setCenter(box->center() + Vec3{shift.x / s.x, shift.y / s.y, shift.z / s.z});
  }
}

}  // namespace bv
