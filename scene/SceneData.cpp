/*
 * Turns scene text into either a complete SceneData or one error message. The path version reads
 * the whole file and passes its text on, so both entry points share the same checks. These run
 * from cheap to costly: JSON syntax, an object at the top, nesting depth, the sections one by one,
 * and last a check of the parsed scene as a whole. The first problem ends the load, and exceptions
 * from parsing become messages here.
 */
#include "scene/SceneData.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/Layers.h"
#include "scene/JsonNode.h"
#include "scene/JsonRead.h"
#include "scene/SceneParse.h"
#include "scene/SceneValidation.h"

#ifndef BRISVANE_SCENE_DIR
#error "BRISVANE_SCENE_DIR must name the folder of the shipped scene file"
#endif

namespace bv {

namespace {

// nlohmann's parse message without its exception tag.
std::string parseMessage(const char* what) {
  std::string s = what;
  if (s.rfind("[json.exception.", 0) == 0) {
    const size_t close = s.find("] ");
    if (close != std::string::npos) s = s.substr(close + 2);
  }
  return s;
}

SceneData parseScene(const Json& j) {
  SceneData data;
  ParseContext c(data);
  JsonNode top(j, "");
  parseTables(c, top);
  parsePrefabs(c, top);
  if (auto r = top.optObject("render")) {
    data.fogColor = r->color("fogColor");
    r->done();
  }
  if (auto ph = top.optObject("physics")) {
    for (JsonNode& pair : ph->objects("ignoreCollisions", false)) {
      const std::vector<std::string> names = pair.strings("between");
      // The loop below reads names[0] and names[1], so the count is tested first; three names give
      // "must name two layers, got 3".
      if (names.size() != 2) pair.fail("between", "must name two layers, got " + std::to_string(names.size()));
      int l[2];
      for (int i = 0; i < 2; ++i)
        if ((l[i] = layerFromName(names[i])) < 0) pair.fail("between", "names no layer \"" + names[i] + "\"");
      data.ignoredLayerPairs.emplace_back(l[0], l[1]);
      pair.done();
    }
    ph->done();
  }
  parseStage(c, top);
  parseCars(c, top);
  parseManagers(c, top);
  parseUi(c, top);
  top.done();
  return data;
}

}  // namespace

SceneLoad loadSceneDataFromText(const std::string& text, const std::string& sourceName) {
  SceneLoad out;
  Json j;
  try {
    j = readJson(text);
  } catch (const nlohmann::json::exception& e) {
    // Syntax errors, and numbers too large for any type ("1e999").
    out.error = oneLine(sourceName + " is not valid JSON: " + parseMessage(e.what()));
    return out;
  }
  if (!j.is_object()) {
    out.error = oneLine(sourceName + " must hold one JSON object, got " + jsonText(j));
    return out;
  }
  // Everything below walks the values recursively: refuse what nests absurdly.
  if (jsonDepth(j) > kMaxJsonDepth) {
    out.error = oneLine(sourceName + " nests lists and objects more than " + std::to_string(kMaxJsonDepth) + " deep");
    return out;
  }
  try {
    SceneData data = parseScene(j);
    std::string problem = checkBuiltScene(data);
    if (!problem.empty()) {
      out.error = oneLine(problem);
      return out;
    }
    // Data is stored only once the whole-scene check has returned an empty problem, so a result
    // with an error holds no data.
    out.data = std::move(data);
  } catch (const DataError& e) {
    out.error = oneLine(e.message);
  } catch (const nlohmann::json::exception& e) {
    // A value of an unexpected shape that a reader did not test first.
    out.error = oneLine(sourceName + ": " + parseMessage(e.what()));
  }
  // Covers an exception whose message was empty: without data, the caller still gets a text to
  // show.
  if (!out.data && out.error.empty()) out.error = sourceName + " could not be read";
  return out;
}

SceneLoad loadSceneData(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    SceneLoad out;
    out.error = "cannot read the scene file " + path + ": " + std::strerror(errno);
    return out;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    SceneLoad out;
    out.error = "cannot read the scene file " + path;
    return out;
  }
  return loadSceneDataFromText(text.str(), path);
}

std::string defaultScenePath() { return std::string(BRISVANE_SCENE_DIR) + "/game_scene.json"; }

}  // namespace bv
