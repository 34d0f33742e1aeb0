// Reading one JSON object of the scene file, with the checks every value
// gets: the right type, a finite number, no key left unread.
//
// A JsonNode wraps an object and the path that names it in messages
// ("courses[1].objectSpawners[0]"). Each read marks its key; done() refuses
// a key that nothing read (a typo must not pass silently). A missing key is
// reported at done() unless an unknown key is found first, because a typo
// is the likelier cause of both. The first problem ends the whole load: it
// is thrown as a DataError and caught by loadSceneData.
//
// Internal to scene/: only the scene's .cpp files include it.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/Input.h"
#include "core/Math.h"

namespace bv {

using Json = nlohmann::ordered_json;

// The one message of a refused scene file.
struct DataError {
  std::string message;
};

// Shortest text of a number that reads back the same ("0", "2.5").
std::string numText(double v);
// A JSON value as short text for a message (long values are cut).
std::string jsonText(const Json& j);

class JsonNode {
 public:
  // `j` must be an object; `path` names it ("" for the file's top level).
  JsonNode(const Json& j, std::string path);

  const std::string& path() const { return path_; }
  // "path.key" (or "key" at the top level).
  std::string at(std::string_view key) const;
  bool has(std::string_view key) const;
  const Json& raw() const { return *j_; }

  // Scalars; without a default the key is required.
  float num(std::string_view key);
  float num(std::string_view key, float def);
  int integer(std::string_view key);
  int integer(std::string_view key, int def);
  bool flag(std::string_view key);
  bool flag(std::string_view key, bool def);
  std::string str(std::string_view key);
  std::string str(std::string_view key, const std::string& def);
  Vec2 vec2(std::string_view key);
  Vec2 vec2(std::string_view key, Vec2 def);
  Vec3 vec3(std::string_view key);
  Vec3 vec3(std::string_view key, Vec3 def);
  // [r, g, b] or [r, g, b, a], each 0..1.
  Color color(std::string_view key);
  Color color(std::string_view key, Color def);
  std::vector<int> ints(std::string_view key);
  std::vector<std::string> strings(std::string_view key);
  std::vector<std::string> strings(std::string_view key, std::vector<std::string> def);
  // One of `names`, returned as its index.
  int choice(std::string_view key, const std::vector<std::string_view>& names);
  int choice(std::string_view key, const std::vector<std::string_view>& names, int def);

  // Nested objects.
  JsonNode object(std::string_view key);
  std::optional<JsonNode> optObject(std::string_view key);
  // An array of objects, each with its own path ("key[i]").
  std::vector<JsonNode> objects(std::string_view key);
  std::vector<JsonNode> objects(std::string_view key, bool required);
  // The members of an object used as a name -> value map, in file order.
  std::vector<std::pair<std::string, JsonNode>> members(std::string_view key);
  // Marks a key as read without reading it (handled elsewhere).
  void accept(std::string_view key);

  // Refuses unread keys, then a missing required key.
  void done();

  [[noreturn]] void fail(std::string_view key, const std::string& what) const;
  [[noreturn]] void failHere(const std::string& what) const;

 private:
  const Json* find(std::string_view key);
  const Json* need(std::string_view key);
  double number(std::string_view key, const Json& v);

  const Json* j_;
  std::string path_;
  std::unordered_set<std::string> read_;
  std::string missing_;  // first required key that was absent
};

// Range checks with the usual message: "path.key must be > 0, got 0".
void mustBePositive(const JsonNode& n, std::string_view key, double v);
void mustBeAtLeast(const JsonNode& n, std::string_view key, double v, double lo);
void mustBeNotNegative(const JsonNode& n, std::string_view key, double v);
// "path.key must be within lo..hi, got v"; for values whose size makes the
// game's work grow without bound (lanes, segments, reminders).
void mustBeWithin(const JsonNode& n, std::string_view key, double v, double lo, double hi);
// Each component of a vector within -limit..limit.
void mustBeWithin(const JsonNode& n, std::string_view key, Vec3 v, double limit);

// Largest nesting of lists and objects the scene file may use.
constexpr int kMaxJsonDepth = 64;
// How deep `j` nests (without recursion: any depth is safe to measure).
int jsonDepth(const Json& j);
// `s` on one line: control characters become visible escapes.
std::string oneLine(const std::string& s);

}  // namespace bv
