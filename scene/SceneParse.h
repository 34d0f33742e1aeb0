// Turning the scene file's JSON into SceneData, part by part.
//
// Internal to scene/. The parse runs top-down in one ParseContext: the named
// tables (materials, sounds, physics materials, models, prefabs) first, so
// that every later reference by name is checked as it is read. Split by
// concern: SceneParseLook.cpp (tables and objects), SceneParseStage.cpp
// (stage manager, courses, chasers, ground), SceneParseCars.cpp,
// SceneParseUi.cpp (widgets, bindings, actions), SceneParseManagers.cpp
// (camera, upgrades, garage, win-a-car, offline gold, ads, notifications).
#pragma once

#include <string>

#include "scene/JsonNode.h"
#include "scene/SceneData.h"

namespace bv {

struct ParseContext {
  explicit ParseContext(SceneData& d) : data(d) {}
  SceneData& data;
  const Json* models = nullptr;  // reusable object descriptions ("like")

  // Named references; a missing name fails at `key` of `n`.
  void material(JsonNode& n, std::string_view key, const std::string& name) const;
  void sound(JsonNode& n, std::string_view key, const std::string& name) const;
  void prefab(JsonNode& n, std::string_view key, const std::string& name) const;
  void physicsMaterial(JsonNode& n, std::string_view key, const std::string& name) const;
  // The same, reading the name first; `optional` allows an absent key.
  std::string materialRef(JsonNode& n, std::string_view key);
  std::string soundRef(JsonNode& n, std::string_view key);
  std::string optionalSoundRef(JsonNode& n, std::string_view key);
  std::string prefabRef(JsonNode& n, std::string_view key);
  std::string physicsMaterialRef(JsonNode& n, std::string_view key);

  // `j` with its "like" model (and that model's own) laid under it, read
  // in place: the node points into `j` and the models.
  JsonNode withModel(const Json& j, const std::string& path);
};

// Look (SceneParseLook.cpp).
void parseTables(ParseContext& c, JsonNode& top);
void parsePrefabs(ParseContext& c, JsonNode& top);
ObjectData parseObject(ParseContext& c, const Json& j, const std::string& path);
ObjectData parseObjectIn(ParseContext& c, JsonNode& parent, std::string_view key);
std::vector<ObjectData> parseObjectList(ParseContext& c, JsonNode& parent, std::string_view key, bool required);
ParticleData parseParticles(JsonNode& n);
CameraData parseCamera(JsonNode& n);
std::vector<AnimatorStateData> parseAnimator(JsonNode& n);

// Stage (SceneParseStage.cpp).
void parseStage(ParseContext& c, JsonNode& top);
SpawnerData parseSpawner(ParseContext& c, JsonNode& n);

// Cars (SceneParseCars.cpp).
void parseCars(ParseContext& c, JsonNode& top);

// Screens (SceneParseUi.cpp).
void parseUi(ParseContext& c, JsonNode& top);

// Managers (SceneParseManagers.cpp).
void parseManagers(ParseContext& c, JsonNode& top);

}  // namespace bv
