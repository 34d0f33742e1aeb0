// The stage manager's values, its traffic and item spawners, the courses and
// crossings, the chasers and the ground. Ranges the stage's own checks cover
// (stage/StageValidation.h) are left to them; this reads types and names.
#include <cmath>
#include <limits>

#include "scene/SceneParse.h"

namespace bv {

// Serves both the spawners of a course and the two held by the stage manager. Most keys fall back
// to zero or false, so a spawner needs to state only what it uses. Whether a minimum lies below
// its maximum is not tested here.
SpawnerData parseSpawner(ParseContext& c, JsonNode& n) {
  SpawnerData s;
  s.name = n.str("name");
  s.betweenDistanceMin = n.num("betweenDistanceMin", 0);
  s.betweenDistanceMax = n.num("betweenDistanceMax", 0);
  // This flag decides which gaps count: when set, the Easy and Hard pairs, otherwise
  // betweenDistanceMin and betweenDistanceMax. rowsAdvance in the scene validation makes the same
  // choice.
  s.useLevelDifficulty = n.flag("useLevelDifficulty", false);
  s.betweenDistanceEasy = n.vec2("betweenDistanceEasy", Vec2{});
  s.betweenDistanceHard = n.vec2("betweenDistanceHard", Vec2{});
  s.lineWidth = n.num("lineWidth", 0);
  s.lineCount = n.integer("lineCount", 0);
  s.lineRandWidth = n.num("lineRandWidth", 0);
  s.lineRandHeight = n.num("lineRandHeight", 0);
  s.noSpawnBeginDist = n.num("noSpawnBeginDist", 0);
  s.noSpawnEndDist = n.num("noSpawnEndDist", 0);
  s.spawnAtEndLine = n.flag("spawnAtEndLine", false);
  s.alignLeftToLine = n.flag("alignLeftToLine", false);
  s.alignRightToLine = n.flag("alignRightToLine", false);
  s.alignX = n.vec2("alignX", Vec2{});
  // The game's work per row and per build grows with these: keep them sane.
  mustBeWithin(n, "lineCount", s.lineCount, 0, 64);
  // Negative distances down to -1000 are allowed for both ends.
  mustBeWithin(n, "noSpawnBeginDist", s.noSpawnBeginDist, -1000, 10000);
  mustBeWithin(n, "noSpawnEndDist", s.noSpawnEndDist, -1000, 10000);
  s.templates = parseObjectList(c, n, "templates", true);
  // Throws DataError directly, because the message has to point at one element of the list, such
  // as templates[2], and not just at the key.
  for (size_t i = 0; i < s.templates.size(); ++i)
    if (!s.templates[i].courseObject)
      throw DataError{n.at("templates") + "[" + std::to_string(i) + "] (" + s.templates[i].name +
                      ") needs a CourseObject (every spawned template carries one)"};
  n.done();
  return s;
}

namespace {

// The longest stretch built in one frame, units: a longer one would stall it.
constexpr float kMaxStretch = 10000;

// Tests both parts of the pair: [100, 12000] fails on its second value. The comparison is written
// negated so that a NaN, which compares false with everything, is refused as well. Only the upper
// limit is tested.
void maxLength(JsonNode& n, std::string_view key, Vec2 v) {
  if (n.has(key) && !(v.x <= kMaxStretch && v.y <= kMaxStretch))
    n.fail(key, "must hold lengths of at most " + numText(kMaxStretch) + " units, got [" + numText(v.x) + ", " +
                    numText(v.y) + "]");
}

// A crossing must state its courseDist, while an ordinary course may leave it out and gets 0.
CourseData parseCourse(ParseContext& c, JsonNode& n, bool crossing) {
  CourseData d;
  d.name = n.str("name");
  d.courseDist = crossing ? n.num("courseDist") : n.num("courseDist", 0);
  if (n.has("courseDist") && d.courseDist > kMaxStretch)
    n.fail("courseDist", "must be at most " + numText(kMaxStretch) + " units, got " + numText(d.courseDist));
  // The spawners must be read before randomSpawners, whose names are turned into positions in this
  // list.
  for (JsonNode& s : n.objects("objectSpawners")) d.objectSpawners.push_back(parseSpawner(c, s));
  for (const std::string& name : n.strings("randomSpawners", {})) {
    // The loop does not stop at the first match, so with spawners named A, B, A the name "A"
    // becomes index 2.
    int found = -1;
    for (size_t i = 0; i < d.objectSpawners.size(); ++i)
      if (d.objectSpawners[i].name == name) found = static_cast<int>(i);
    // Relies on fail() not returning; otherwise -1 would be stored as an index.
    if (found < 0) n.fail("randomSpawners", "names no spawner \"" + name + "\" of this course");
    d.randomSpawners.push_back(found);
  }
  n.done();
  return d;
}

void parseChase(ParseContext& c, JsonNode& top) {
  JsonNode n = top.object("ChaseManager");
  ChaseData& d = c.data.chase;
  d.activeLevel = n.integer("activeLevel");
  mustBeAtLeast(n, "activeLevel", d.activeLevel, 1);
  d.spawnTimeMin = n.num("spawnTimeMin");
  d.spawnTimeMax = n.num("spawnTimeMax");
  d.chaser = parseObjectIn(c, n, "chaserPrefab");
  // The NPCCar part is tested for presence before its flag is read. A chaser with the part but
  // isChasing false is refused too.
  if (n.has("chaserPrefab") && !(d.chaser.npcCar && d.chaser.npcCar->isChasing))
    n.fail("chaserPrefab", "must carry an NPCCar with isChasing true");
  n.done();
}

void parseGround(ParseContext& c, JsonNode& top) {
  JsonNode n = top.object("ground");
  GroundData& g = c.data.ground;
  g.y = n.num("y");
  g.material = c.materialRef(n, "material");
  if (n.has("outline")) {
    // The corners are read from the raw JSON, so their shape is checked by hand. Fewer than 3
    // corners enclose no area.
    const Json& pts = *n.value("outline");
    if (!pts.is_array() || pts.size() < 3) n.fail("outline", "must be a list of 3 or more [x, z] corners");
    for (size_t i = 0; i < pts.size(); ++i) {
      const Json& p = pts[i];
      // The order of the tests matters: p[0] and p[1] are touched only once p is known to be an
      // array of exactly two.
      if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
        n.fail("outline", "corner [" + std::to_string(i) + "] must be [x, z], got " + jsonText(p));
      // Read as double and compared with the largest float before narrowing. A value such as 1e39
      // is valid JSON but beyond a float's range of about 3.4e38, and converting it would be
      // undefined.
      const double x = p[0].get<double>(), z = p[1].get<double>();
      const double big = std::numeric_limits<float>::max();
      if (!(std::fabs(x) <= big && std::fabs(z) <= big))
        n.fail("outline", "corner [" + std::to_string(i) + "] must hold finite numbers, got " + jsonText(p));
      g.outline.push_back({static_cast<float>(x), static_cast<float>(z)});
    }
  } else {
    n.strings("outline");  // records the missing key
  }
  // The safety box is optional. It is built in a local and stored only after its checks, so
  // without the key g.safety stays as it was.
  if (auto s = n.optObject("safety")) {
    BoxColliderData b;
    b.size = s->vec3("box");
    // Every side must be above zero; a flat box such as [10, 0, 10] is refused.
    if (s->has("box") && !(b.size.x > 0 && b.size.y > 0 && b.size.z > 0)) s->fail("box", "must hold sizes > 0");
    g.safetyPosition = s->vec3("at");
    b.material = s->has("material") ? c.physicsMaterialRef(*s, "material") : std::string();
    s->done();
    g.safety = b;
  }
  n.done();
}

}  // namespace

// Reads the stage manager's own values and spawners, then the courses, the crossings, the chasers
// and the ground.
void parseStage(ParseContext& c, JsonNode& top) {
  JsonNode n = top.object("StageManager");
  StageData& s = c.data.stage;
  s.testStage = n.flag("testStage", false);
  s.level = n.integer("level", 1);
  s.maxLevel = n.integer("maxLevel");
  s.levelLength = n.vec2("levelLength");
  s.forwardPivot = n.vec3("forwardPivot");
  s.BehindPivot = n.vec3("BehindPivot");
  s.sameCourseCount = n.integer("sameCourseCount");
  s.courseDistEasy = n.vec2("courseDistEasy");
  s.courseDistHard = n.vec2("courseDistHard");
  maxLength(n, "courseDistEasy", s.courseDistEasy);
  maxLength(n, "courseDistHard", s.courseDistHard);
  // The first stretch reaches from the look-behind to the look-ahead.
  if (n.has("forwardPivot") && s.forwardPivot.z > 2000)
    n.fail("forwardPivot", "must lie at most 2000 units ahead (z), got " + numText(s.forwardPivot.z));
  // Only z is limited. Together with the limit on forwardPivot, the first stretch spans at most
  // 2000 + 2000 = 4000 units, well under kMaxStretch.
  if (n.has("BehindPivot") && s.BehindPivot.z < -2000)
    n.fail("BehindPivot", "must lie at most 2000 units behind (z), got " + numText(s.BehindPivot.z));
  s.courseUnit = n.num("courseUnit");
  // Entry i belongs to crossCourses[i]; the scene validation takes it as the level at which that
  // crossing first runs.
  s.crossApearLevel = n.ints("crossApearLevel");
  s.startEngineSound = c.soundRef(n, "startEngineSound");
  s.saveMeSuccessSound = c.soundRef(n, "saveMeSuccessSound");
  s.successSound = c.soundRef(n, "successSound");
  s.font = n.str("font");
  s.saveMeNeedCoin = n.integer("saveMeNeedCoin", 100);
  mustBeNotNegative(n, "saveMeNeedCoin", s.saveMeNeedCoin);
  {
    JsonNode sp = n.object("npcSpawner");
    if (n.has("npcSpawner")) s.npcSpawner = parseSpawner(c, sp);
  }
  {
    JsonNode sp = n.object("itemSpawner");
    if (n.has("itemSpawner")) s.itemSpawner = parseSpawner(c, sp);
  }
  s.endLine = parseObjectIn(c, n, "endLine");
  s.endLineEffect = parseObjectIn(c, n, "endLineEffect");
  n.done();

  // File order is kept and matters: the position of a course sets the level at which it first
  // runs.
  for (JsonNode& cn : top.objects("courses")) c.data.courses.push_back(parseCourse(c, cn, false));
  for (JsonNode& cn : top.objects("crossCourses")) c.data.crossCourses.push_back(parseCourse(c, cn, true));
  parseChase(c, top);
  parseGround(c, top);
}

}  // namespace bv
