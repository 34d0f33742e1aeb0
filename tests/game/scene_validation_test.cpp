// A broken scene file is refused with one message naming the object and the
// field: each case edits the shipped file in one place.
#include <gtest/gtest.h>

#include "scene_support.h"

namespace bv::test {
namespace {

// One row of the table: a label for the trace, an edit applied to the parsed shipped file, and the
// complete message the loader must then give. The edit changes its argument in place, so it must
// work on references into that tree and not on copies of its parts.
struct BrokenCase {
  const char* what;
  std::function<void(SceneJson&)> edit;
  std::string message;
};

// The first course's spawner of that name.
SceneJson& spawner(SceneJson& j, size_t course, const std::string& name, const char* list = "courses") {
  // The result refers into `j`, so what a case writes through it lands in the tree that is loaded.
  // The non-const operator[] adds a missing key as null and a null has nothing to iterate, so a
  // wrong list name or course number finds no spawner and ends at the throw.
  for (auto& s : j[list][course]["objectSpawners"])
    if (s["name"] == name) return s;
  throw std::runtime_error("no spawner " + name);
}

const std::vector<BrokenCase>& brokenCases() {
  // Built at the first call and kept for the rest of the run. The expected messages hold positions
  // and names from the shipped file, such as `courses[0] (Suburb).objectSpawners[1]
  // (HousesRight)`, so reordering or renaming things there means changing the rows that mention
  // them. A fault is reported where the data is used and not where it was written: an edit in
  // carDefaults is expected at cars[0], and one in models at the spawner whose template uses that
  // model.
  static const std::vector<BrokenCase> kCases = {
      // ---- values the game needs in range ----
      {"maxLevel below 1", [](SceneJson& j) { j["StageManager"]["maxLevel"] = 0; },
       "StageManager.maxLevel must be >= 1, got 0"},
      {"an upgrade maximum below 1", [](SceneJson& j) { j["LevelUpManager"]["levelUpMax"][1] = 0; },
       "LevelUpManager.levelUpMax[1] must be >= 1, got 0"},
      {"randomTimeInterval below 1", [](SceneJson& j) { j["LocalNotification"]["randomTimeInterval"] = 0; },
       "LocalNotification.randomTimeInterval must be >= 1, got 0"},
      {"an unlabelled DIVIDE car with score 0",
       [](SceneJson& j) { j["models"]["npcTanker"]["NPCCar"]["score"] = 0; },
       "StageManager.npcSpawner (TrafficSpawner).template (tanker) (tanker).score must be non-zero for a DIVIDE car "
       "without a label, got 0"},
      {"an empty star list", [](SceneJson& j) { j["WinACarScene"]["star3Cars"] = SceneJson::array(); },
       "WinACarScene.star3Cars must not be empty"},
      {"a star list naming no car", [](SceneJson& j) { j["WinACarScene"]["star2Cars"][1] = "Rocket"; },
       "WinACarScene.star2Cars names no car \"Rocket\" (see cars)"},
      {"a star list naming a car of another rank", [](SceneJson& j) { j["WinACarScene"]["star1Cars"][0] = "Bolt"; },
       "WinACarScene.star1Cars[0] 'Bolt' rankStar must be 1, got 3"},
      {"a wheel without a mesh", [](SceneJson& j) { j["cars"][2]["wheels"]["radius"] = 0; },
       "cars[2].wheels.radius must be > 0, got 0"},
      {"no cries of a hit pedestrian",
       [](SceneJson& j) { j["carDefaults"]["vehicleController"]["npcDeadClips"] = SceneJson::array(); },
       "cars[0].vehicleController.npcDeadClips must hold at least one sound (cries of a hit pedestrian)"},
      {"no cries of a hit girl",
       [](SceneJson& j) { j["carDefaults"]["vehicleController"]["npcGirlDeadClips"] = SceneJson::array(); },
       "cars[0].vehicleController.npcGirlDeadClips must hold at least one sound (cries of a hit pedestrian)"},
      {"no speed reference for the engine sound", [](SceneJson& j) { j["cars"][4]["vehicleController"]["minVelocityZ"] = 0; },
       "cars[4].vehicleController.minVelocityZ must be > 0 (the engine sound's speed reference), got 0"},
      {"a level length of 0", [](SceneJson& j) { j["StageManager"]["levelLength"][1] = 0; },
       "StageManager.levelLength.y must be > 0, got 0"},
      {"the forward pivot behind the car", [](SceneJson& j) { j["StageManager"]["forwardPivot"][2] = -10; },
       "StageManager.forwardPivot.z must be > 0, got -10"},
      {"the behind pivot ahead of the car", [](SceneJson& j) { j["StageManager"]["BehindPivot"][2] = 5; },
       "StageManager.BehindPivot.z must be < 0, got 5"},
      {"sameCourseCount below 1", [](SceneJson& j) { j["StageManager"]["sameCourseCount"] = 0; },
       "StageManager.sameCourseCount must be >= 1, got 0"},
      {"crossApearLevel short of an entry", [](SceneJson& j) { j["StageManager"]["crossApearLevel"].erase(2); },
       "StageManager.crossApearLevel must have one entry per crossing (3), got 2"},
      {"a crossing of length 0", [](SceneJson& j) { j["crossCourses"][1]["courseDist"] = 0; },
       "crossCourses[1] (RailCrossing).courseDist must be > 0, got 0"},
      {"a negative gap", [](SceneJson& j) { spawner(j, 0, "HousesRight")["betweenDistanceMin"] = -1; },
       "courses[0] (Suburb).objectSpawners[1] (HousesRight).betweenDistanceMin must be >= 0, got -1"},
      {"a negative level gap", [](SceneJson& j) { j["StageManager"]["npcSpawner"]["betweenDistanceHard"][0] = -2; },
       "StageManager.npcSpawner (TrafficSpawner).betweenDistanceHard.x must be >= 0, got -2"},
      {"spawnTimeMin of 0", [](SceneJson& j) { j["ChaseManager"]["spawnTimeMin"] = 0; },
       "ChaseManager.spawnTimeMin must be > 0, got 0"},
      {"spawnTimeMax of 0", [](SceneJson& j) { j["ChaseManager"]["spawnTimeMax"] = 0; },
       "ChaseManager.spawnTimeMax must be > 0, got 0"},
      {"an empty materials list",
       [](SceneJson& j) { spawner(j, 1, "TowersLeft")["templates"][0]["children"][0]["randomMaterials"] = SceneJson::array(); },
       "courses[1] (Downtown).objectSpawners[2] (TowersLeft).template (towerC) (shaft).materials must not be empty"},
      {"an empty roster",
       [](SceneJson& j) {
         j["cars"] = SceneJson::array();
         // The star lists have to be emptied along with the roster, or their names would refer to
         // cars that are gone. An empty star list has a message of its own, so this row also holds
         // the loader to reporting the empty roster ahead of it.
         for (const char* k : {"star1Cars", "star2Cars", "star3Cars"}) j["WinACarScene"][k] = SceneJson::array();
       },
       "Shop.carsRoot must hold at least one roster entry, got 0 (0 templates)"},
      {"an upgrade track list of two", [](SceneJson& j) { j["LevelUpManager"]["levelUpBasePrices"].erase(2); },
       "LevelUpManager.levelUpBasePrices must have 3 entries, got 2"},
      {"a save-me countdown of 0", [](SceneJson& j) { j["SaveMeUI"]["countTime"] = 0; },
       "SaveMeUI.countTime must be > 0, got 0"},
      {"a random series with nothing to choose",
       [](SceneJson& j) { j["LocalNotification"]["notifications"] = SceneJson::array(); },
       "LocalNotification.notifications must hold at least one reminder for the random series to choose from"},
      {"a car without its skid trail", [](SceneJson& j) { j["carDefaults"]["vehicleController"].erase("skidPrefab"); },
       "cars[0].vehicleController.skidPrefab is missing"},
      {"the camera following the car itself", [](SceneJson& j) { j["camera"]["SmoothFollow"]["target"] = "Comet"; },
       "camera.SmoothFollow.target must not be the player car itself (a car swap would leave the camera on the old "
       "car); use \"CarFollow\""},
      // ---- the stage's own cases ----
      {"courseUnit of 0", [](SceneJson& j) { j["StageManager"]["courseUnit"] = 0; },
       "StageManager.courseUnit must be > 0, got 0"},
      {"rows that cannot advance",
       [](SceneJson& j) {
         // Only the templates are replaced. The gap range of 0 in the expected message comes from
         // the shipped Road spawner, so giving that spawner a gap would change what this row gets.
         SceneJson& road = spawner(j, 0, "Road");
         // A template with an empty CourseObject adds no length to a row. The explicit array()
         // matters: it wraps the one template in a list, while the inner braces become an object
         // because each pair starts with a string.
         road["templates"] = SceneJson::array({SceneJson{{"name", "nothing"}, {"CourseObject", SceneJson::object()}}});
       },
       "courses[0] (Suburb).objectSpawners[0] (Road): rows cannot advance (every template has zero extent and the "
       "gap range is 0)"},
      {"no segment course", [](SceneJson& j) { j["courses"] = SceneJson::array(); },
       "StageManager.courses must hold at least one course, got none"},
      {"no crossing at level 1", [](SceneJson& j) { j["StageManager"]["crossApearLevel"][0] = 2; },
       "StageManager.crossApearLevel must allow a crossing at every level (an entry <= 1), got none"},
      {"a spawner with nothing at the first level of its course",
       [](SceneJson& j) {
         // Every template has to be raised, since a single one allowed at level 6 would satisfy
         // the check; 7 is the first level above it. The assignment replaces the whole
         // CourseObject, so any other field it held is dropped as well.
         for (auto& t : spawner(j, 1, "Walkers")["templates"]) t["CourseObject"] = {{"activeLevel", 7}};
       },
       "courses[1] (Downtown).objectSpawners[3] (Walkers).actualSpawnObjects must hold a template allowed at level 6, "
       "got none"},
      {"a crossing spawner with nothing at its first level",
       [](SceneJson& j) {
         // Same idea for a crossing, hence the list name passed to spawner(). Here the first level
         // is 8, and 9 lies just above it.
         for (auto& t : spawner(j, 1, "Train", "crossCourses")["templates"]) t["CourseObject"] = {{"activeLevel", 9}};
       },
       "crossCourses[1] (RailCrossing).objectSpawners[1] (Train).actualSpawnObjects must hold a template allowed at "
       "level 8, got none"},
      // ---- sizes that would stall or swamp the game later ----
      {"rows that barely advance",
       [](SceneJson& j) {
         SceneJson& walkers = spawner(j, 0, "Walkers");
         // The template has no length again, but this time the gap is not 0: the shortest template
         // 0 plus the smallest gap 0.1 makes 0.1 units per row. Rows do advance, so the message
         // for rows that cannot advance does not apply, and the minimum of 0.5 is what refuses the
         // file.
         walkers["templates"] = SceneJson::array({SceneJson{{"name", "ghost"}, {"CourseObject", SceneJson::object()}}});
         walkers["betweenDistanceMin"] = 0.1;
         // The maximum is set together with the minimum so that the gap range stays a single value
         // and the row tests nothing but the step size.
         walkers["betweenDistanceMax"] = 0.1;
       },
       "courses[0] (Suburb).objectSpawners[3] (Walkers): rows must advance at least 0.5 units (shortest template 0 "
       "plus smallest gap 0.1)"},
      {"too many lanes", [](SceneJson& j) { j["StageManager"]["npcSpawner"]["lineCount"] = 65; },
       "StageManager.npcSpawner.lineCount must be within 0..64, got 65"},
      {"a segment longer than a frame can build", [](SceneJson& j) { j["StageManager"]["courseDistHard"][1] = 20000; },
       "StageManager.courseDistHard must hold lengths of at most 10000 units, got [260, 20000]"},
      {"a look-ahead beyond reason", [](SceneJson& j) { j["StageManager"]["forwardPivot"][2] = 5000; },
       "StageManager.forwardPivot must lie at most 2000 units ahead (z), got 5000"},
      {"a series of countless reminders",
       [](SceneJson& j) {
         // The count checked is the quotient of the two fields, so both are set: 100000 / 1 gives
         // 100000 reminders against a limit of 200. Neither value alone tells how long the series
         // gets.
         j["LocalNotification"]["randomTimeInterval"] = 1;
         j["LocalNotification"]["randomTimeMax"] = 100000;
       },
       "LocalNotification.randomTimeMax gives 100000 reminders (randomTimeMax / randomTimeInterval); at most 200"},
      {"a wheel of countless sides", [](SceneJson& j) { j["carDefaults"]["wheels"]["segments"] = 100000; },
       "cars[0].wheels.segments must be within 3..128, got 100000"},
      {"a box larger than any world", [](SceneJson& j) { j["models"]["coin"]["colliders"][0]["box"] = SceneJson::array({1e7, 1, 1}); },
       "StageManager.itemSpawner.templates[0].children[0].colliders[0].box must hold values within -200000..200000, got "
       "[10000000, 1, 1]"},
      // ---- the file itself ----
      {"a key with a line break", [](SceneJson& j) { j["StageManager"]["course\nUnit"] = 20; },
       "StageManager.course\\nUnit: unknown key"},
      {"a typo in a key", [](SceneJson& j) { j["StageManager"]["courseUnt"] = 20; },
       "StageManager.courseUnt: unknown key"},
      {"a typo beside the missing key",
       [](SceneJson& j) {
         // Renaming a key by mistake causes two problems at once, a missing key and an unknown
         // one. The row expects the unknown key to be reported, since that names the typo itself.
         // The rows before and after it cover each problem alone.
         j["StageManager"].erase("courseUnit");
         j["StageManager"]["courseUnt"] = 20;
       },
       "StageManager.courseUnt: unknown key"},
      {"a missing key", [](SceneJson& j) { j["StageManager"].erase("courseUnit"); }, "StageManager.courseUnit is missing"},
      {"a text for a number", [](SceneJson& j) { j["StageManager"]["maxLevel"] = "ten"; },
       "StageManager.maxLevel must be an integer, got \"ten\""},
      {"a fraction for an integer", [](SceneJson& j) { j["StageManager"]["sameCourseCount"] = 2.5; },
       "StageManager.sameCourseCount must be an integer, got 2.5"},
      {"a number beyond a float", [](SceneJson& j) { j["StageManager"]["courseUnit"] = 1e39; },
       "StageManager.courseUnit must be a finite number, got 1e+39"},
      {"a list of the wrong length", [](SceneJson& j) { j["StageManager"]["levelLength"] = SceneJson::array({1600}); },
       "StageManager.levelLength must be a list of 2 numbers, got [1600]"},
      {"a ground corner beyond a float", [](SceneJson& j) { j["ground"]["outline"][0] = SceneJson::array({1e39, 0}); },
       "ground.outline corner [0] must hold finite numbers, got [1e+39,0]"},
      {"a colour out of range", [](SceneJson& j) { j["materials"]["gold"]["color"] = SceneJson::array({1.5, 0, 0}); },
       "materials.gold.color must hold colour values within 0..1, got [1.5,0,0]"},
      {"a collision rule naming no layer",
       [](SceneJson& j) { j["physics"]["ignoreCollisions"][0]["between"][1] = "Traffic"; },
       "physics.ignoreCollisions[0].between names no layer \"Traffic\""},
      {"a collision rule with one layer",
       [](SceneJson& j) { j["physics"]["ignoreCollisions"][0]["between"] = SceneJson::array({"Car"}); },
       "physics.ignoreCollisions[0].between must name two layers, got 1"},
      {"an unknown material", [](SceneJson& j) { j["cars"][0]["body"]["material"] = "chrome"; },
       "cars[0].body.material names no material \"chrome\" (see materials)"},
      {"an unknown prefab", [](SceneJson& j) { j["carDefaults"]["vehicleController"]["crashEffect"] = "boom"; },
       "cars[0].vehicleController.crashEffect names no prefab \"boom\" (see prefabs)"},
      {"an unknown model", [](SceneJson& j) { j["StageManager"]["npcSpawner"]["templates"][0]["like"] = "limo"; },
       "StageManager.npcSpawner.templates[0].like names no model \"limo\" (see models)"},
      {"an unknown layer", [](SceneJson& j) { j["models"]["walkerMan"]["layer"] = "People"; },
       "courses[0].objectSpawners[3].templates[0].layer names no layer \"People\" (Default, Car, CarBody, CarWheel, "
       "NPCCar, NPC, NPCCharacter, Obstacle, Ground)"},
      {"a spawned template without its CourseObject",
       [](SceneJson& j) { spawner(j, 0, "Props")["templates"][0]["CourseObject"] = nullptr; },
       "courses[0].objectSpawners[4].templates[0] (trashBin) needs a CourseObject (every spawned template carries one)"},
      {"an empty colour list", [](SceneJson& j) { j["cars"][1]["colors"] = SceneJson::array(); },
       "cars[1].colors must hold at least one material (leave it out for a car without colour variants)"},
      {"near-pass zones that do not overlap", [](SceneJson& j) { j["carDefaults"]["backZone"]["center"][2] = -9; },
       "cars[0].backZone must overlap forwardZone along z (a passing car enters the back zone before it leaves the "
       "forward zone)"},
      {"a rank outside 1..3", [](SceneJson& j) { j["cars"][5]["vehicleController"]["rankStar"] = 4; },
       "cars[5].vehicleController.rankStar must be 1, 2 or 3, got 4"},
      {"an ad key in the file", [](SceneJson& j) { j["MediationAds"]["sdkKey"] = "abc"; },
       "MediationAds.sdkKey must not be in the scene file (the key is read from the environment variable "
       "BRISVANE_AD_SDK_KEY)"},
      {"a widget left unbound",
       [](SceneJson& j) {
         // The widget is looked up by name within the screen, while the messages of the later rows
         // give its position. If no child is called "score", nothing is edited, the file loads,
         // and the case fails on that. Erasing a key of `w` leaves the list being iterated
         // unchanged.
         for (auto& w : j["ui"][1]["children"])
           if (w["name"] == "score") w.erase("bind");
       },
       "ui: no widget is bound to UIManager.score1 (give one \"bind\": \"UIManager.score1\")"},
      {"a binding used twice",
       [](SceneJson& j) {
         // The binding is given to a second widget while the first keeps it. The message names the
         // later one in file order as the offender and the earlier one as the holder, so swapping
         // the two screens would swap the places in it.
         for (auto& w : j["ui"][4]["children"])
           if (w["name"] == "score") w["bind"] = "UIManager.score1";
       },
       "ui[4].children[2].bind \"UIManager.score1\" is already bound by ui[1].children[2]"},
      {"a binding on the wrong widget",
       [](SceneJson& j) {
         // The binding stays and only the widget's type changes, so the name resolves and the
         // refusal must come from the kind of widget it needs.
         for (auto& w : j["ui"][1]["children"])
           if (w["name"] == "score") w["type"] = "image";
       },
       "ui[1].children[2].bind \"UIManager.score1\" needs a text"},
      {"an unknown action",
       [](SceneJson& j) {
         // Overwriting the action also takes "start" away from the button. The unknown name is
         // nevertheless the expected message, so actions have to be resolved before the check that
         // some button starts the game.
         for (auto& w : j["ui"][0]["children"])
           if (w["name"] == "play") w["action"] = "go";
       },
       "ui[0].children[4].action names no action \"go\" (see scene/SceneBindings.cpp)"},
      {"no start control",
       [](SceneJson& j) {
         // Here the key is removed altogether, which is legal for the button itself; only the
         // check over the whole interface can notice that no start action is left.
         for (auto& w : j["ui"][0]["children"])
           if (w["name"] == "play") w.erase("action");
       },
       "ui: no button has the action \"start\""},
  };
  return kCases;
}

TEST(SceneValidation, EachBrokenFileGivesItsOneMessage) {
  for (const BrokenCase& c : brokenCases()) {
    SCOPED_TRACE(c.what);
    // loadEdited() parses the shipped text anew for each row, applies the edit, and loads the
    // result from text. No edit carries over into the next row, and the rows can stand in any
    // order.
    SceneLoad l = loadEdited(c.edit);
    EXPECT_FALSE(l.data.has_value());
    // The whole message is compared and not just a part of it, so a second problem appended to it,
    // or a different path, fails the row.
    EXPECT_EQ(l.error, c.message);
  }
}

// The table above leans on this test: a problem in the shipped file itself could come up in place
// of the one a row plants. When many rows fail together, look at this result first.
TEST(SceneValidation, TheShippedFileHasNoProblem) {
  SceneLoad l = loadSceneData(defaultScenePath());
  // Fatal and with the loader's message attached, so a broken shipped file shows its reason at
  // once.
  ASSERT_TRUE(l.data.has_value()) << l.error;
  EXPECT_EQ(l.error, "");
}

TEST(SceneValidation, TextThatIsNoSceneIsRefusedPlainly) {
  struct Text {
    const char* text;
    // Only the beginning is compared, because nlohmann's own wording follows it and is not this
    // project's to hold steady.
    const char* start;  // the message begins so
  };
  // The first text is 15 characters long, so the parser meets the end of input at column 16; the
  // empty text ends at column 1. The second is valid JSON and is refused for being a list, and the
  // message prints it in compact form, without the space.
  const Text cases[] = {
      {"{ \"materials\": ", "scene is not valid JSON: parse error at line 1, column 16"},
      {"[1, 2]", "scene must hold one JSON object, got [1,2]"},
      {"{\"a\": 1e999}", "scene is not valid JSON: number overflow parsing '1e999'"},
      {"", "scene is not valid JSON: parse error at line 1, column 1"},
  };
  for (const Text& t : cases) {
    SCOPED_TRACE(t.text);
    SceneLoad l = loadSceneDataFromText(t.text, "scene");
    EXPECT_FALSE(l.data.has_value());
    // rfind() with position 0 can match only at the very start, so this is a prefix test; any
    // other outcome gives npos and fails.
    EXPECT_EQ(l.error.rfind(t.start, 0), 0u) << l.error;
  }
  // Nesting that every recursive walk would follow to the end of the stack.
  const std::string deep = "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
  // The brackets balance, so the text is valid JSON and its depth is the only ground for refusing
  // it: 100000 lists within one object, against a limit of 64. The message is the loader's own and
  // is therefore compared whole.
  SceneLoad l = loadSceneDataFromText(deep, "scene");
  EXPECT_FALSE(l.data.has_value());
  EXPECT_EQ(l.error, "scene nests lists and objects more than 64 deep");
}

TEST(SceneValidation, AFileThatCannotBeReadIsNamed) {
  SceneLoad l = loadSceneData("/nonexistent/brisvane/scene.json");
  EXPECT_FALSE(l.data.has_value());
  // The path must appear as it was passed in. What follows the colon is left open, so the stated
  // reason may differ between systems.
  EXPECT_EQ(l.error.rfind("cannot read the scene file /nonexistent/brisvane/scene.json: ", 0), 0u) << l.error;
}

}  // namespace
}  // namespace bv::test
