// `brisvane play` and `brisvane replay`: the game in a window, or headless
// runs driven by the autopilot or by a recording.
#include "app/PlayCommand.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <sstream>

#include "app/CommandLine.h"
#include "app/GameHost.h"
#include "app/PlaySession.h"
#include "app/ScratchDataDir.h"
#include "app/WindowLaunch.h"
#include "app/WindowPlay.h"
#include "engine/store/DataDir.h"

namespace bv {

namespace {

// The same exit code that GameHost::create gives for bad options, so a command exits alike
// whichever of the two turns the arguments down.
constexpr int kBadArguments = 2;

// Where CLI11 puts the parsed options of `play`; runPlay turns them into HostOptions,
// SessionOptions and WindowArgs. Some defaults stand for "not given" and lie outside what the
// option checks accept: level 0 leaves the stored level alone, and seed -1 leaves the random
// generator unseeded.
struct PlayArgs {
  bool headless = false;
  bool autopilot = false;
  int level = 0;
  bool endless = false;
  int runs = 1;
  int64_t seed = -1;
  double maxSeconds = 600;
  std::string continueChoice = "ad";
  std::string upgrades = "none";
  std::string ads;
  std::string scene;
  bool json = false;
  std::string record;
  std::string window = "540x960";
  bool fullscreen = false;
  int64_t frames = -1;
  std::string screenshotAt;
  std::string screenshotDir;
  bool noSound = false;
  bool stats = false;
  std::string tour;
  bool trace = false;
};

// Leaves `c` untouched and returns false for an unknown word, so the caller can quote the bad
// value in its error line.
bool parseContinue(const std::string& s, ContinueChoice& c) {
  if (s == "ad") c = ContinueChoice::Ad;
  else if (s == "gold") c = ContinueChoice::Gold;
  else if (s == "none") c = ContinueChoice::None;
  else return false;
  return true;
}

// Chooses the data directory; an error line when none can be named. The
// host makes it, and plays on without saving when it cannot.
std::string dataDirFor(const CommandLine& cli, std::string& path) {
  // Empty text is the success value here. Callers test the returned string, and `path` is set only
  // when it is empty.
  const DataDir dir = DataDir::choose(cli.dataDir);
  if (!dir.ok()) return dir.error;
  path = dir.path;
  return {};
}

// Checks the arguments first, then hands over to the window executable if this one has no window,
// and only then builds the host. The order matters because building the host may create the data
// directory and open the store, which a refused command line must not do.
int runPlay(const CommandLine& cli, const PlayArgs& a, std::ostream& out, std::ostream& err) {
  SessionOptions so;
  if (!parseContinue(a.continueChoice, so.pilot.onSaveMe)) {
    err << "brisvane: --continue must be ad, gold or none, got '" << a.continueChoice << "'\n";
    return kBadArguments;
  }
  if (a.upgrades != "none" && a.upgrades != "auto") {
    err << "brisvane: --upgrades must be none or auto, got '" << a.upgrades << "'\n";
    return kBadArguments;
  }
  // Set before the host exists, like the continue choice above: both come from the arguments
  // alone. The session fields that need the host, such as clockStart, are filled in after it is
  // made.
  so.pilot.autoUpgrade = a.upgrades == "auto";
  if (a.runs < 1) {
    err << "brisvane: --runs must be at least 1, got " << a.runs << "\n";
    return kBadArguments;
  }
  // Written as a negation so that NaN is refused too: `a.maxSeconds <= 0` would be false for NaN
  // and let it through.
  if (!(a.maxSeconds > 0)) {
    err << "brisvane: --max-seconds must be above 0\n";
    return kBadArguments;
  }
  // 0 passes because it is the default and means that no level was asked for; playHeadless then
  // keeps the level already in the store.
  if (a.level < 0) {
    err << "brisvane: --level must be at least 1, got " << a.level << "\n";
    return kBadArguments;
  }
  if (!a.record.empty() && !a.headless) {
    err << "brisvane: --record needs --headless\n";
    return kBadArguments;
  }
  // Names one option even when both were given: with --tour and --stats together the message
  // speaks of --tour.
  if (a.headless && (!a.tour.empty() || a.stats)) {
    err << "brisvane: " << (a.tour.empty() ? "--stats" : "--tour") << " needs the window (leave out --headless)\n";
    return kBadArguments;
  }
  // Before anything is opened: the window executable starts from the same arguments.
  if (!a.headless && !cli.playInWindow) return launchWindowExecutable(cli.args, err);
  HostOptions ho;
  if (std::string e = dataDirFor(cli, ho.dataDir); !e.empty()) {
    err << "brisvane: " << e << "\n";
    return kBadArguments;
  }
  ho.scenePath = a.scene;
  ho.adsSpec = a.ads;
  // Headless time follows the frames instead of the wall clock, so a recorded run can be replayed
  // with the same times. Window play keeps the real clock.
  ho.fixedClock = a.headless;
  ho.quietLog = a.headless;
  int code = 0;
  auto host = GameHost::createReporting(ho, err, code);
  if (!host) return code;

  so.level = a.level;
  so.endless = a.endless;
  so.runs = a.runs;
  // so.seed stays empty without --seed, which is different from seed 0: `--seed 0` does seed the
  // generator.
  if (a.seed >= 0) so.seed = static_cast<uint64_t>(a.seed);
  so.maxSeconds = a.maxSeconds;
  so.json = a.json;
  // The host has already parsed this text for its ad simulator. The session carries it only to
  // write it into a recording, from which a replay sets up the same simulator.
  so.adsSpec = a.ads;
  so.recordPath = a.record;
  // Readable only once the host is made, since the host picks the instant: no start was asked for
  // above, so a headless run starts at the current time. In window play it stays 0.
  so.clockStart = host->clockStart();
  // The trace goes to the error stream so that the report lines on standard output stay parseable.
  if (a.trace) so.pilot.trace = &err;
  if (a.headless) {
    if (!a.autopilot) {
      err << "brisvane: --headless needs --autopilot (nobody else can play without a window)\n";
      return kBadArguments;
    }
    return playHeadless(*host, so, out, err);
  }
  WindowArgs wa;
  wa.size = a.window;
  wa.fullscreen = a.fullscreen;
  wa.frames = a.frames;
  wa.screenshotAt = a.screenshotAt;
  wa.screenshotDir = a.screenshotDir;
  wa.autopilot = a.autopilot;
  wa.sound = !a.noSound;
  wa.stats = a.stats;
  wa.tourDir = a.tour;
  return cli.playInWindow(*host, so, wa, out, err);
}

// Rebuilds the recorded starting conditions, plays the recorded input through playHeadless and
// compares the reports. Exit code 0 means every report line matched; 1 means a difference or a
// failed session, and bad files or options give 2 or the host's own code.
int runReplay(const CommandLine& cli, const std::string& file, bool json, std::ostream& out, std::ostream& err) {
  Recording rec;
  std::string error;
  if (!loadRecording(file, rec, error)) {
    err << "brisvane: " << error << "\n";
    return kBadArguments;
  }
  // A replay rewrites the store with the recording's: never the player's
  // own unless --data names a directory.
  HostOptions ho;
  // Declared before the host so that it is destroyed after it: the host's destructor still flushes
  // the store, whose file lies in this directory.
  ScratchDataDir scratch;
  if (cli.dataDir) {
    if (std::string e = dataDirFor(cli, ho.dataDir); !e.empty()) {
      err << "brisvane: " << e << "\n";
      return kBadArguments;
    }
  } else {
    if (!scratch.make("replay", err)) return 1;
    ho.dataDir = scratch.path();
  }
  // The ad settings and the clock's start are inputs to the run just like the pointer. If either
  // differed from the recording, the game could take another course under the same presses.
  ho.adsSpec = rec.adsSpec;
  ho.fixedClock = true;
  ho.clockUtcSeconds = rec.clockStart;
  ho.quietLog = true;
  int code = 0;
  // Uses create() and not createReporting(), so only a failure is printed; a message about the
  // store is not passed on here.
  auto host = GameHost::create(ho, error, code);
  if (!host) {
    err << "brisvane: " << error << "\n";
    return code;
  }
  SessionOptions so;
  so.level = rec.level;
  so.endless = rec.endless;
  so.runs = rec.runs;
  so.seed = rec.seed;
  so.maxSeconds = rec.maxSeconds;
  so.json = true;
  so.replay = &rec;
  // The session's lines are held back instead of going straight to `out`, because the caller may
  // want the text form. Either way nothing is printed until the last run is over.
  std::ostringstream lines;
  std::vector<RunReport> reports;
  int rc = playHeadless(*host, so, lines, err, &reports);
  std::vector<std::string> got;
  // Compared as JSON lines whatever the output form, since that is how a recording stores its
  // reports.
  for (auto& r : reports) got.push_back(toJsonLine(r));
  if (json) {
    out << lines.str();
  } else {
    for (auto& r : reports) out << toTextLine(r) << "\n";
  }
  // A session that failed reports its own code first; comparing its incomplete reports would only
  // add a misleading second message.
  if (rc != 0) return rc;
  // Compares the whole lists, so a missing run, a changed order or one differing field all count
  // as a difference.
  if (got != rec.reports) {
    err << "brisvane: the replay differs from the recording\n";
    return 1;
  }
  return 0;
}

}  // namespace

// Parsing happens after this function has returned, so the option targets live in shared pointers
// that the callbacks copy. `cli` is captured by reference and must outlive both the parsing and
// the call of `run`.
void registerPlayCommand(CLI::App& app, CommandLine& cli) {
  auto a = std::make_shared<PlayArgs>();
  CLI::App* play = app.add_subcommand("play", "Play the game: in a window, or --headless with --autopilot");
  play->add_flag("--headless", a->headless, "No window: runs at full speed (needs --autopilot)");
  play->add_flag("--autopilot", a->autopilot, "The autopilot plays (in a window: a demo to watch)");
  // The check keeps a typed 0 from being taken for the "not given" default; the seed's check below
  // does the same for -1.
  play->add_option("--level", a->level, "Write Level = N before the first run")->check(CLI::PositiveNumber);
  play->add_flag("--endless", a->endless, "Start runs in endless mode");
  play->add_option("--runs", a->runs, "Runs in a row (the scene reloads after each result)")
      ->check(CLI::PositiveNumber);
  play->add_option("--seed", a->seed, "Seed the random generator at start-up")->check(CLI::NonNegativeNumber);
  play->add_option("--max-seconds", a->maxSeconds, "Game-time cap per run, seconds (default 600)")
      ->check(CLI::PositiveNumber);
  play->add_option("--continue", a->continueChoice, "The autopilot's answer on the save-me panel: ad, gold or none")
      ->check(CLI::IsMember({"ad", "gold", "none"}));
  play->add_option("--upgrades", a->upgrades, "auto: the autopilot spends its gold on upgrades before each run (default none)")
      ->check(CLI::IsMember({"none", "auto"}));
  play->add_option("--ads", a->ads, "The simulated ad SDK: fill=..,latency=..,loadfail=..,watch=..,order=..");
  play->add_option("--scene", a->scene, "Another scene data file")->check(CLI::ExistingFile);
  play->add_flag("--json", a->json, "One JSON object per run");
  play->add_option("--record", a->record, "Save the run's input and starting state to FILE");
  play->add_option("--window", a->window, "Window size WxH (default 540x960)");
  play->add_flag("--fullscreen", a->fullscreen, "Full screen");
  play->add_option("--frames", a->frames, "Stop after N frames (window)")->check(CLI::PositiveNumber);
  play->add_option("--screenshot-at", a->screenshotAt, "Frames to capture, F1,F2,... (window)");
  play->add_option("--screenshot-dir", a->screenshotDir, "Where --screenshot-at writes (window)");
  play->add_flag("--no-sound", a->noSound, "Play silently: no sound device is opened (window)");
  play->add_flag("--stats", a->stats,
                 "Run uncapped and print the median and p99 frame time and the fps at exit (window)");
  play->add_option("--tour", a->tour,
                   "Walk every panel, saving one picture of each into DIR; exits 1 if a panel never showed "
                   "(window; plays into the data directory, so give it a scratch --data)");
  play->add_flag("--trace", a->trace, "The autopilot says what it sees, twice a second (standard error)");
  // Only stores the work, since the output streams are not known until main calls `run`. The inner
  // lambda holds its own copy of `a`, which keeps the values alive until then.
  play->callback([&cli, a] {
    cli.run = [&cli, a](std::ostream& out, std::ostream& err) { return runPlay(cli, *a, out, err); };
  });

  auto file = std::make_shared<std::string>();
  auto json = std::make_shared<bool>(false);
  CLI::App* replay = app.add_subcommand("replay", "Play a recorded run again and check it ends the same");
  replay->add_option("FILE", *file, "A file written by play --record")->required()->check(CLI::ExistingFile);
  replay->add_flag("--json", *json, "One JSON object per run");
  replay->callback([&cli, file, json] {
    cli.run = [&cli, file, json](std::ostream& out, std::ostream& err) {
      return runReplay(cli, *file, *json, out, err);
    };
  });
}

}  // namespace bv
