// Releases a chasing traffic car from its template every few seconds. The
// chasers live under this object, outside the streaming root, so this
// manager also removes the ones that fell behind the player car's
// look-behind (nothing else would).
#pragma once

#include <vector>

#include "core/Component.h"
#include "core/Ref.h"

namespace bv {

class GameObject;
class StageManager;

class ChaseManager : public Comp<ChaseManager> {
 public:
  Ref<StageManager> stageManager;  // scene-set
  Ref<GameObject> player;          // the player car's object, set on start
  Ref<GameObject> chaserPrefab;    // template of a chasing traffic car
  float spawnTimeMin = 0;          // range of the release interval, seconds
  float spawnTimeMax = 0;
  float currentSpawnTime = 0;      // seconds until the next release

  void SpawnChaser();

  void onStart() override;
  void tick() override;
  void visitRefs(RefVisitor& v) override {
    v(stageManager);
    v(player);
    v(chaserPrefab);
    v(released_);
  }

  // Chasers released and not yet removed.
  const std::vector<Ref<GameObject>>& released() const { return released_; }

 private:
  void dropChasersBehind();
  std::vector<Ref<GameObject>> released_;
};

}  // namespace bv
