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
// A node may also stand for objects laid over each other (an object over its
// "like" model, a car over carDefaults) exactly as merge_patch would merge
// them, without making the merged copy: it reads each key from the layer
// that wins it. The nodes point into the JSON tree, which must outlive them.
//
// Internal to scene/: only the scene's .cpp files include it.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
  // Most layers a node may have: an object and the eight models at most
  // that its "like" chain may name.
  static constexpr int kMaxLayers = 9;

  // `j` must be an object; `path` names it ("" for the file's top level).
  JsonNode(const Json& j, std::string path);
  // The objects of `layers` (lowest first) merged: each is laid over the
  // ones below it as merge_patch lays a patch. `baseBelow`: the lowest is
  // taken whole (a model, carDefaults); false: it too is a patch, laid over
  // an empty object (its nulls drop keys). `skipLike`: the layers' "like"
  // keys are no part of it (they named the models).
  JsonNode(const Json* const* layers, int count, bool baseBelow, bool skipLike, std::string path);

  const std::string& path() const { return path_; }
  // "path.key" (or "key" at the top level).
  std::string at(std::string_view key) const;
  bool has(std::string_view key) const;
  // The value of `key` (marked read), or null when absent. A merged object
  // is made once and kept by this node: the pointer lives as long as it.
  const Json* value(std::string_view key);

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
  // A value as layers, lowest first: a single layer taken whole is the
  // value itself; anything else is an object merged from them.
  struct Layers {
    std::array<const Json*, kMaxLayers> at{};
    int count = 0;
    bool baseBelow = true;
    bool single() const { return count == 1 && baseBelow; }
  };
  // One member of a merged node, in the merged order.
  struct Entry {
    const std::string* key;
    Layers value;
  };

  void merge();
  // One bit of a 64-bit filter for `key`: a lookup whose bit no member set
  // can skip the search.
  static uint64_t keyBit(std::string_view key);
  int indexOf(std::string_view key) const;  // member or entry index, -1 when absent
  int size() const;
  const std::string& keyAt(int i) const;
  Layers layersAt(int i) const;
  void markRead(int i);
  bool isRead(int i) const;
  const Json& made(const Layers& l, bool skipLike);
  JsonNode node(const Layers& l, std::string path) const;
  bool look(std::string_view key, Layers& out);  // marks read
  const Json* find(std::string_view key);
  const Json* need(std::string_view key);
  double number(std::string_view key, const Json& v);

  const Json::object_t* plain_ = nullptr;  // the object, when it is one object taken whole
  Layers self_;                            // the layers it is made of
  bool skipLike_ = false;
  std::vector<Entry> entries_;             // the merged members, when not plain
  std::string path_;
  uint64_t read_ = 0;                      // read members below 64
  std::vector<bool> readMore_;             // and from 64 on
  mutable int hint_ = 0;                   // where the next lookup starts
  uint64_t keyBits_ = 0;                   // keyBit of every member
  std::string missing_;                    // first required key that was absent
  std::vector<std::unique_ptr<Json>> made_;  // merged values handed out by value()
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
