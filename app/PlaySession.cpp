/*
 * Plays a series of headless runs on a GameHost, reports each one, and saves or loads the
 * recordings that let a series be played again. playHeadless installs an input source that feeds
 * each frame from the autopilot or from a recording, then steps the driver until the result screen
 * shows or the frame cap is reached. Button presses are kept as object paths, which objectPath
 * writes and findByPath resolves in the replayed scene. The JSON report lines double as the
 * expected result of a replay, so their format is part of the recording.
 */
#include "app/PlaySession.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "app/GameHost.h"
#include "core/GameObject.h"
#include "core/Random.h"
#include "core/World.h"
#include "core/ui/UIButton.h"
#include "stage/StageManager.h"
#include "ui/UIManager.h"
#include "vehicle/vehicleController.h"

namespace bv {

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kRecordingVersion = 1;

// A timeout wins over a clear: a car that crossed the line but ran out of frames before the result
// screen is reported as "timeout".
std::string resultName(bool cleared, bool timedOut) {
  if (timedOut) return "timeout";
  return cleared ? "cleared" : "crashed";
}

// Looked up afresh by every caller, because a scene reload replaces the manager. Null while no
// stage manager exists.
UIManager* uiManager() {
  StageManager* sm = StageManager::stageManager.get();
  return sm ? sm->uiManager.get() : nullptr;
}

// Watches one run from the outside: what the report needs and the player
// could see on screen.
struct RunWatch {
  int hits = 0;
  int pickups = 0;
  int nearPasses = 0;
  float lastEnergy = -1;
  bool cleared = false;

  // Call after each frame. The counters are copied, not added up, so the last values remain if the
  // car goes away. `cleared` latches: once seen it stays true for the rest of the run.
  void observe(World&) {
    StageManager* sm = StageManager::stageManager.get();
    vehicleController* car = sm ? sm->car() : nullptr;
    if (!car) return;
    hits = car->runStats.hits;
    pickups = car->runStats.pickups;
    nearPasses = car->runStats.nearPasses;
    if (sm->isLevelEnd && car->isFinish) cleared = true;
  }
};

// Follows a path such as "Canvas/Panel/Button": the first part must name a live object without a
// parent, and each further part a child found from there. Gives null as soon as a part is missing,
// and for an empty path. Among roots of the same name the first in the world's order wins.
GameObject* findByPath(World& w, const std::string& path) {
  std::stringstream ss(path);
  std::string part;
  GameObject* cur = nullptr;
  while (std::getline(ss, part, '/')) {
    if (!cur) {
      for (auto& o : w.objects())
        if (!o->isDestroyed() && !o->transform().parent() && o->name() == part) {
          cur = o.get();
          break;
        }
    } else {
      Transform* t = cur->transform().find(part);
      cur = t ? t->gameObject() : nullptr;
    }
    if (!cur) return nullptr;
  }
  return cur;
}

}  // namespace

// Builds the path from the object upwards, putting each parent in front: "Button", then
// "Panel/Button", then "Canvas/Panel/Button". A null object gives an empty string.
std::string objectPath(const GameObject* o) {
  std::string p;
  for (const Transform* t = o ? &o->transform() : nullptr; t; t = t->parent())
    p = p.empty() ? t->gameObject()->name() : t->gameObject()->name() + "/" + p;
  return p;
}

std::string toJsonLine(const RunReport& r) {
  // The ordered type keeps the keys in the order they are set here. Replays compare these lines as
  // text, so changing a key, its place or the rounding makes existing recordings fail to match.
  nlohmann::ordered_json j;
  j["run"] = r.run;
  j["level"] = r.level;
  j["mode"] = r.mode;
  j["result"] = r.result;
  j["score"] = r.score;
  j["distance_score"] = r.distanceScore;
  j["gold_before"] = r.goldBefore;
  j["gold_after"] = r.goldAfter;
  j["best_score"] = r.bestScore;
  j["new_best"] = r.newBest;
  j["continues"] = r.continues;
  j["near_passes"] = r.nearPasses;
  j["pickups"] = r.pickups;
  j["hits"] = r.hits;
  j["frames"] = r.frames;
  // Rounded to milliseconds: 12.34567 becomes 12.346.
  j["game_seconds"] = std::round(r.gameSeconds * 1000.0) / 1000.0;
  return j.dump();
}

std::string toTextLine(const RunReport& r) {
  std::ostringstream s;
  // "level 3 cleared", or "endless level 3 timeout": the mode is named only when it is not plain.
  s << "run " << r.run << ": " << (r.mode == "level" ? "" : r.mode + " ") << "level " << r.level << " " << r.result
    << ", score " << r.score
    << " (distance " << r.distanceScore << "), gold " << r.goldBefore << " -> " << r.goldAfter << ", best "
    << r.bestScore << (r.newBest ? " (new best)" : "") << ", continues " << r.continues << ", near passes "
    << r.nearPasses << ", pickups " << r.pickups << ", hits " << r.hits << ", " << r.frames << " frames, "
    << std::round(r.gameSeconds * 10.0) / 10.0 << " s";
  return s.str();
}

int playHeadless(GameHost& host, const SessionOptions& o, std::ostream& out, std::ostream& err,
                 std::vector<RunReport>* reports) {
  World& w = host.world();
  ISettingsStore& store = host.store();
  const Recording* rec = o.replay;

  Recording recording;
  recording.level = o.level;
  recording.endless = o.endless;
  recording.runs = o.runs;
  recording.seed = o.seed.value_or(0);
  recording.maxSeconds = o.maxSeconds;
  recording.adsSpec = o.adsSpec;
  recording.clockStart = o.clockStart;

  // The recording's store replaces whatever the host opened, so leftover keys cannot influence the
  // replay.
  if (rec) {
    store.removeAll();
    for (auto& [k, v] : rec->store) store.set(k, v);
  }
  if (o.level > 0) store.set("Level", o.level);
  // Taken after Level is written and before the first frame, so the recording holds exactly the
  // store the first run starts from.
  recording.store = store.all();
  if (o.seed) Random::seed(static_cast<int>(*o.seed));

  AutopilotOptions pilot = o.pilot;
  pilot.endless = o.endless;
  pilot.seed = o.seed.value_or(0);
  Autopilot autopilot(w, pilot);
  std::vector<std::string> pressesThisFrame;
  // The observer fires while the autopilot drives a frame; the input source below stores the
  // collected paths with that frame. Paths are used because pointers mean nothing in another
  // process.
  autopilot.setPressObserver([&](UIButton* b) { pressesThisFrame.push_back(objectPath(b->gameObject())); });

  HeadlessDriver& driver = host.driver();
  // Counts on across all runs and the reloads between them, so one recording covers the whole
  // series and must not be restarted per run.
  uint64_t frameIndex = 0;
  driver.setInputSource([&](uint64_t, Input& in) {
    pressesThisFrame.clear();
    if (rec) {
      if (frameIndex < rec->frames.size()) {
        const Recording::Frame& f = rec->frames[frameIndex];
        // Recorded clicks are delivered straight to the buttons before the pointer state is set. A
        // path that no longer leads to a button is skipped, and any effect of that shows up in the
        // compared reports.
        for (const std::string& path : f.presses)
          if (GameObject* g = findByPath(w, path))
            if (auto* b = g->getComponent<UIButton>()) b->click();
        in.setPointer(f.down, {f.x, f.y});
      } else {
        // Past the end of the recording the pointer is released where it last was, and the run
        // goes on without input until it ends or hits the cap.
        in.setPointer(false, in.pointerPosition());
      }
    } else {
      autopilot.drive(frameIndex, in);
    }
    if (!o.recordPath.empty())
      recording.frames.push_back({in.pointerHeld(), in.pointerPosition().x, in.pointerPosition().y, pressesThisFrame});
    ++frameIndex;
  });

  host.startGame();
  // The cap counts frames at 60 per second: 600 seconds give 36000 frames, and anything below one
  // second is raised to 60 frames.
  const uint64_t maxFrames = static_cast<uint64_t>(std::max(1.0, o.maxSeconds) * 60.0);
  int exitCode = kOk;
  for (int run = 1; run <= o.runs; ++run) {
    autopilot.resetRun();
    RunReport r;
    r.run = run;
    r.level = store.get("Level", 1);
    r.mode = o.endless ? "endless" : "level";
    r.goldBefore = store.get("Gold", 200);
    // Read before the run, since the store's best score may be raised by the time the run ends.
    const int bestBefore = store.get("BestScore2", 0);
    RunWatch watch;
    const uint64_t startFrame = driver.framesRun();
    const double startTime = w.time().time();
    bool ended = false;
    while (driver.framesRun() - startFrame < maxFrames) {
      driver.runFrame();
      // Observed before the end check, so the state of the very last frame still counts towards
      // the report.
      watch.observe(w);
      UIManager* ui = uiManager();
      if (ui && ui->isGameEnd) {
        ended = true;
        break;
      }
    }
    StageManager* sm = StageManager::stageManager.get();
    r.frames = driver.framesRun() - startFrame;
    r.gameSeconds = w.time().time() - startTime;
    r.score = StageManager::score;
    r.distanceScore = sm ? sm->distanceScore : 0;
    r.result = resultName(watch.cleared, !ended);
    r.goldAfter = store.get("Gold", 200);
    r.bestScore = store.get("BestScore2", 0);
    // Only a run that reached the result screen can claim a new best, and an equal score is not
    // one.
    r.newBest = ended && r.bestScore > bestBefore;
    r.continues = sm ? sm->saveMeCount : 0;
    r.hits = watch.hits;
    r.pickups = watch.pickups;
    r.nearPasses = watch.nearPasses;

    const std::string line = o.json ? toJsonLine(r) : toTextLine(r);
    out << line << std::endl;
    // Always JSON, even when text was printed, because runReplay compares against this form.
    recording.reports.push_back(toJsonLine(r));
    if (reports) reports->push_back(r);

    if (run == o.runs) break;
    if (!ended) {
      // A timeout: start the next run afresh.
      if (sm) sm->Restart();
      else w.reloadScene();
      // This frame falls between two runs: the next run takes its start frame afterwards, so
      // neither report counts it.
      driver.runFrame();
      continue;
    }
    // Next level when cleared, retry otherwise; wait for the reload.
    autopilot.finishRun(watch.cleared);
    // A handle, not a pointer: the new scene's manager may reuse the address.
    const RawRef before = StageManager::stageManager.raw();
    // Waits up to 3600 frames, one minute of game time, for a different stage manager to appear.
    // The empty moment during a reload does not count as reloaded.
    bool reloaded = driver.runUntil(
        [&] { return StageManager::stageManager && !(StageManager::stageManager.raw() == before); }, 60 * 60);
    if (!reloaded) {
      err << "brisvane: the result screen offered no way to the next run\n";
      exitCode = kFailed;
      break;
    }
  }
  // The input source refers to locals of this function, while the driver belongs to the host and
  // lives on. It must be removed before returning.
  driver.setInputSource(nullptr);
  store.flush();

  if (!o.recordPath.empty()) {
    std::string e;
    if (!saveRecording(recording, o.recordPath, e)) {
      err << "brisvane: " << e << "\n";
      return kFailed;
    }
  }
  return exitCode;
}

bool saveRecording(const Recording& r, const std::string& path, std::string& error) {
  nlohmann::json j;
  j["version"] = kRecordingVersion;
  j["level"] = r.level;
  j["endless"] = r.endless;
  j["runs"] = r.runs;
  j["seed"] = r.seed;
  j["max_seconds"] = r.maxSeconds;
  j["ads"] = r.adsSpec;
  j["clock_start"] = r.clockStart;
  j["store"] = nlohmann::json::object();
  for (auto& [k, v] : r.store) j["store"][k] = v;
  // Frames as compact runs of equal pointer state, presses kept apart.
  nlohmann::json frames = nlohmann::json::array();
  // Each frame becomes [down, x, y], with the list of pressed paths as a fourth element only when
  // there were presses, as in [1, 270.0, 480.0] or [0, 270.0, 480.0, ["Canvas/Play"]].
  // loadRecording tells the two apart by length.
  for (const auto& f : r.frames) {
    nlohmann::json e = nlohmann::json::array({f.down ? 1 : 0, f.x, f.y});
    if (!f.presses.empty()) e.push_back(f.presses);
    frames.push_back(std::move(e));
  }
  j["frames"] = std::move(frames);
  j["reports"] = r.reports;
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) {
    error = "cannot write the recording " + path;
    return false;
  }
  f << j.dump() << "\n";
  if (!f.good()) {
    error = "cannot write the recording " + path;
    return false;
  }
  return true;
}

// On failure returns false with one line in `error`; `r` may then be partly filled and should not
// be used.
bool loadRecording(const std::string& path, Recording& r, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "cannot read the recording " + path;
    return false;
  }
  // With exceptions turned off here, bad JSON comes back as a discarded value, which the next
  // check catches.
  nlohmann::json j = nlohmann::json::parse(f, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    error = path + " is not a recording (not JSON)";
    return false;
  }
  try {
    // A missing version reads as 0 and is refused like any other number. The at() and get() calls
    // below throw on a missing field or a wrong type, which the handler turns into the error line.
    if (j.value("version", 0) != kRecordingVersion) {
      error = path + " is a recording of another version";
      return false;
    }
    r.level = j.at("level").get<int>();
    r.endless = j.at("endless").get<bool>();
    r.runs = j.at("runs").get<int>();
    r.seed = j.at("seed").get<uint64_t>();
    r.maxSeconds = j.at("max_seconds").get<double>();
    r.adsSpec = j.at("ads").get<std::string>();
    r.clockStart = j.at("clock_start").get<int64_t>();
    r.store.clear();
    for (auto& [k, v] : j.at("store").items()) r.store.emplace_back(k, v.get<int>());
    r.frames.clear();
    for (auto& e : j.at("frames")) {
      Recording::Frame fr;
      fr.down = e.at(0).get<int>() != 0;
      fr.x = e.at(1).get<float>();
      fr.y = e.at(2).get<float>();
      if (e.size() > 3) fr.presses = e.at(3).get<std::vector<std::string>>();
      r.frames.push_back(std::move(fr));
    }
    r.reports = j.at("reports").get<std::vector<std::string>>();
  } catch (const nlohmann::json::exception& ex) {
    error = path + " is a damaged recording (" + std::string(ex.what()) + ")";
    return false;
  }
  // Well-formed JSON can still hold values the command line would refuse, so the same limits are
  // applied again here.
  if (r.runs < 1 || r.maxSeconds <= 0) {
    error = path + " is a damaged recording (runs or max_seconds out of range)";
    return false;
  }
  return true;
}

}  // namespace bv
