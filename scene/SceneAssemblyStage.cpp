// The road's side of the world: the stage manager's markers and end line,
// the courses and crossings with their spawners and templates, the traffic
// and item spawners, the chasers and the ground.
#include "core/GameObject.h"
#include "core/physics/Collider.h"
#include "core/render/MeshRenderer.h"
#include "scene/SceneAssembly.h"
#include "stage/ChaseManager.h"
#include "stage/Course.h"
#include "stage/ObjectSpawner.h"
#include "stage/PolygonGenerator.h"

namespace bv {

ObjectSpawner* SceneAssembly::makeSpawner(const SpawnerData& s, Transform* parent, bool shown) {
  GameObject* g = w_.createObject(s.name, parent);
  g->setActive(shown);
  auto* sp = g->addComponent<ObjectSpawner>();
  sp->betweenDistanceMin = s.betweenDistanceMin;
  sp->betweenDistanceMax = s.betweenDistanceMax;
  sp->useLevelDifficulty = s.useLevelDifficulty;
  sp->betweenDistanceEasy = s.betweenDistanceEasy;
  sp->betweenDistanceHard = s.betweenDistanceHard;
  sp->lineWidth = s.lineWidth;
  sp->lineCount = s.lineCount;
  sp->lineRandWidth = s.lineRandWidth;
  sp->lineRandHeight = s.lineRandHeight;
  sp->noSpawnBeginDist = s.noSpawnBeginDist;
  sp->noSpawnEndDist = s.noSpawnEndDist;
  sp->spawnAtEndLine = s.spawnAtEndLine;
  sp->alignLeftToLine = s.alignLeftToLine;
  sp->alignRightToLine = s.alignRightToLine;
  sp->alignX = s.alignX;
  // Templates stay shown below the spawner: its creation collects the shown
  // ones, and the spawner hides each again after every row.
  for (const ObjectData& t : s.templates) {
    GameObject* tpl = makeObject(t, &g->transform(), /*meshOnChild=*/true);
    tpl->setActive(t.active);
    rebaseTemplate(*tpl);
  }
  return sp;
}

Course* SceneAssembly::makeCourse(const CourseData& c, Transform* parent) {
  GameObject* g = w_.createObject(c.name, parent);
  g->setActive(false);  // the stage manager shows it around each build
  g->transform().setLocalPosition({0, 0, kTemplateZ});
  auto* course = g->addComponent<Course>();
  course->courseDist = c.courseDist;
  std::vector<ObjectSpawner*> made;
  for (const SpawnerData& s : c.objectSpawners) made.push_back(makeSpawner(s, &g->transform(), true));
  for (int i : c.randomSpawners) course->randomSpawners.push_back(made[static_cast<size_t>(i)]);
  return course;
}

void SceneAssembly::makeGround(Transform* world) {
  const GroundData& gd = d_.ground;
  GameObject* g = w_.createObject("Ground", world);
  g->setLayer(layers::Ground);
  auto* poly = g->addComponent<PolygonGenerator>();
  std::vector<Ref<GameObject>> markers;
  for (size_t i = 0; i < gd.outline.size(); ++i) {
    GameObject* m = w_.createObject("corner" + std::to_string(i), &g->transform());
    m->transform().setLocalPosition({gd.outline[i].x, gd.y, gd.outline[i].y});
    markers.push_back(m);
  }
  poly->CreatePolygon(markers);
  if (auto* r = g->getComponent<MeshRenderer>()) r->setSharedMaterial(material(gd.material));
  if (gd.safety) {
    GameObject* s = w_.createObject("GroundSafety", world);
    s->setLayer(layers::Ground);
    s->transform().setLocalPosition(gd.safetyPosition);
    auto* box = s->addComponent<BoxCollider>();
    box->setSize(gd.safety->size);
    if (!gd.safety->material.empty()) box->setMaterial(physicsMaterial(gd.safety->material));
  }
}

void SceneAssembly::makeStage(BuiltScene& b, Transform* world) {
  const StageData& s = d_.stage;
  makeGround(world);

  // The two markers: their world z is the car's look-ahead and look-behind.
  forwardPivot_ = w_.createObject("forwardPivot", world);
  forwardPivot_->transform().setLocalPosition(s.forwardPivot);
  behindPivot_ = w_.createObject("BehindPivot", world);
  behindPivot_->transform().setLocalPosition(s.BehindPivot);

  endLine_ = makeObject(s.endLine, world);
  endLine_->setActive(s.endLine.active);
  endLineEffect_ = makeObject(s.endLineEffect, &endLine_->transform());
  endLineEffect_->setActive(false);  // shown by the UI manager's end-line effect

  GameObject* courses = w_.createObject("Courses", world);
  for (const CourseData& c : d_.courses) b.courses.push_back(makeCourse(c, &courses->transform()));
  GameObject* crossings = w_.createObject("CrossCourses", world);
  for (const CourseData& c : d_.crossCourses) b.crossCourses.push_back(makeCourse(c, &crossings->transform()));

  GameObject* spawners = w_.createObject("Spawners", world);
  spawners->transform().setLocalPosition({0, 0, kTemplateZ});
  b.npcSpawner = makeSpawner(s.npcSpawner, &spawners->transform(), false);
  b.itemSpawner = makeSpawner(s.itemSpawner, &spawners->transform(), false);

  // Chasers: released from behind the player once a run at a level that
  // has them begins (the start controls show this group).
  GameObject* chase = w_.createObject("Chasers", world);
  chase->setActive(false);
  b.chaseGroup = chase;
  b.chase = chase->addComponent<ChaseManager>();
  GameObject* tpl = makeObject(d_.chase.chaser, &chase->transform());
  tpl->setActive(false);
  tpl->transform().setPosition(tpl->transform().position() + Vec3{0, 0, kTemplateZ});
  b.chase->chaserPrefab = tpl;
  b.chase->spawnTimeMin = d_.chase.spawnTimeMin;
  b.chase->spawnTimeMax = d_.chase.spawnTimeMax;
}

}  // namespace bv
