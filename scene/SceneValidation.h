// The scene checks that need the built scene: the game folders' own checks
// (stage/StageValidation.h, economy/EconomyValidation.h, ui/UIValidation.h)
// run on the scene as the assembly makes it, in a scratch world where
// nothing is created or started. Internal to scene/: loadSceneData calls it
// once the file has been read.
#pragma once

#include <string>

namespace bv {

struct SceneData;

// The first problem of the built scene, or "" when there is none.
std::string checkBuiltScene(const SceneData& d);

}  // namespace bv
