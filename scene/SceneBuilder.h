// Builds the game scene from checked scene data.
//
// buildGameScene creates every object, component, reference and value of
// the one game scene: services, the streaming root, the world (ground,
// markers, end line, camera rig, the garage and win-a-car stages, courses
// and every template, hidden), the wallet (whose creation puts the selected
// car into the scene), the managers and the screens, wired to their
// operations. Nothing starts before the next frame: the World runs every
// creation hook inside this build and every start hook after it.
//
// registerGameScene makes "GameScene" build from the data at every load, so
// a restart (a reload of the scene) builds a fresh copy.
#pragma once

#include <memory>

namespace bv {

class World;
struct SceneData;

void buildGameScene(World& w, const SceneData& d);
void registerGameScene(World& w, std::shared_ptr<const SceneData> d);

}  // namespace bv
