#include "app/BalanceCommand.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "app/BalanceReport.h"
#include "app/CommandLine.h"
#include "scene/SceneData.h"

extern char** environ;

namespace bv {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kBadArguments = 2;
constexpr int kBadScene = 3;

// Bounds that keep the run list and the rows a sane size.
constexpr int kMaxLevel = 100000;
constexpr int64_t kMaxRuns = 10'000'000;

// ---- children ------------------------------------------------------------------

// One child process and what it has said so far.
struct Child {
  pid_t pid = -1;
  int fd = -1;           // read end of its standard output
  std::string pending;   // output after the last full line
  std::string dir;       // its data directory (stderr.txt is in there)
  int seed = 0;
  int level = 0;         // the level it plays (one run), or the one it is on (campaign)
  int lines = 0;         // run lines read
  bool stopped = false;  // we ended it: the campaign had what it needed
  // Campaign state.
  int tries = 0;         // runs at `level` so far
  int nextUnit = 1;      // first campaign level not yet counted in the progress
  bool finished = false; // cleared the last level or gave up
};

// Starts `exe args...` with standard output on a pipe and standard error in
// `errPath`. Never through a shell.
bool spawnChild(const std::string& exe, const std::vector<std::string>& args, const std::string& errPath,
                Child& c, std::string& error) {
  int p[2];
  // Close-on-exec: a sibling must not hold this pipe open after we are done with it.
  if (pipe2(p, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, p[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> all{exe};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(p[1]);
  if (rc != 0) {
    ::close(p[0]);
    error = "cannot start " + exe + ": " + std::strerror(rc);
    return false;
  }
  c.pid = pid;
  c.fd = p[0];
  return true;
}

// The last non-empty line of the child's standard error, for messages.
std::string lastErrorLine(const std::string& dir) {
  std::ifstream f(dir + "/stderr.txt");
  std::string line, last;
  while (std::getline(f, line))
    if (!line.empty()) last = line;
  return last;
}

std::string exitText(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("killed by signal ") + std::to_string(WTERMSIG(status));
  return "ended oddly";
}

// ---- progress ------------------------------------------------------------------

std::string duration(double seconds) {
  const long s = std::lround(std::max(seconds, 0.0));
  char buf[32];
  if (s >= 3600) std::snprintf(buf, sizeof buf, "%ldh%02ldm", s / 3600, (s / 60) % 60);
  else if (s >= 60) std::snprintf(buf, sizeof buf, "%ldm%02lds", s / 60, s % 60);
  else std::snprintf(buf, sizeof buf, "%lds", s);
  return buf;
}

// The progress line: in place on a terminal, else one line per tenth.
class Progress {
 public:
  Progress(std::ostream& err, bool inPlace, double totalWeight)
      : err_(err), inPlace_(inPlace), total_(std::max(totalWeight, 1e-9)), start_(Clock::now()) {}

  // `weightDone`: what is done, in the same measure as the total (expected
  // run length), so the estimate holds while long levels are still out.
  void update(double weightDone, const std::string& counts, bool force = false) {
    const double share = std::clamp(weightDone / total_, 0.0, 1.0);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    std::string line = "balance: " + counts + ", " + duration(elapsed) + " elapsed";
    if (share > 0 && share < 1) line += ", about " + duration(elapsed * (1 - share) / share) + " to go";
    if (inPlace_) {
      const auto now = Clock::now();
      if (!force && now - lastDraw_ < std::chrono::milliseconds(200)) return;
      lastDraw_ = now;
      std::string padded = line;
      if (padded.size() < width_) padded.append(width_ - padded.size(), ' ');
      width_ = line.size();
      err_ << '\r' << padded << std::flush;
      shown_ = true;
      return;
    }
    const int tenth = static_cast<int>(std::floor(share * 10 + 1e-9));
    if (tenth > lastTenth_ || (force && share >= 1 && lastTenth_ < 10)) {
      lastTenth_ = tenth;
      err_ << line << "\n" << std::flush;
    }
  }
  // A message line that must not be overwritten by the progress line.
  void message(const std::string& line) {
    if (inPlace_ && shown_) {
      err_ << '\r' << std::string(width_, ' ') << '\r';
      width_ = 0;
    }
    err_ << line << "\n" << std::flush;
  }
  void finish() {
    if (inPlace_ && shown_) err_ << "\n" << std::flush;
  }
  double elapsed() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

 private:
  std::ostream& err_;
  bool inPlace_;
  double total_;
  Clock::time_point start_;
  Clock::time_point lastDraw_{};
  size_t width_ = 0;
  bool shown_ = false;
  int lastTenth_ = -1;  // the first update prints
};

// ---- the pool ------------------------------------------------------------------

class Pool {
 public:
  Pool(const BalanceOptions& o, std::vector<float> weight, std::ostream& err, const std::string& runsDir)
      : o_(o), weight_(std::move(weight)), runsDir_(runsDir), exe_(o.exe.empty() ? "/proc/self/exe" : o.exe),
        progress_(err, o.progressInPlace, totalWeight()) {}

  std::vector<RunRecord> records;
  std::vector<RunFailure> failures;
  std::vector<int> stoppedAt;  // per campaign that gave up: the level

  void run() {
    // One run per level and seed; the longest levels first, so that no long
    // run starts last. A campaign per seed with auto upgrades.
    if (o_.autoUpgrade) {
      for (int s = 1; s <= o_.seeds; ++s) queue_.push_back({1, s});
    } else {
      for (int l = o_.lastLevel; l >= o_.firstLevel; --l)
        for (int s = 1; s <= o_.seeds; ++s) queue_.push_back({l, s});
    }
    int jobs = o_.jobs > 0 ? o_.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    jobs = static_cast<int>(std::min<int64_t>(jobs, static_cast<int64_t>(queue_.size())));
    showProgress(true);
    while (!queue_.empty() || !active_.empty()) {
      while (static_cast<int>(active_.size()) < jobs && !queue_.empty()) {
        auto [level, seed] = queue_.front();
        queue_.pop_front();
        start(level, seed);
      }
      if (active_.empty()) continue;
      std::vector<pollfd> fds;
      for (auto& c : active_) fds.push_back({c->fd, POLLIN, 0});
      const int n = ::poll(fds.data(), fds.size(), 250);
      if (n < 0 && errno != EINTR) {
        abandon(std::string("cannot wait for the runs (poll: ") + std::strerror(errno) + ")");
        break;
      }
      for (size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents) readFrom(*active_[i]);
      // Children whose output ended are done.
      for (size_t i = 0; i < active_.size();) {
        if (active_[i]->fd < 0) {
          finish(*active_[i]);
          active_.erase(active_.begin() + static_cast<long>(i));
        } else {
          ++i;
        }
      }
      showProgress(false);
    }
    showProgress(true);
    progress_.finish();
  }

  double elapsed() const { return progress_.elapsed(); }

 private:
  // Expected length of a run at a level (the report's level length).
  double weightOf(int level) const {
    const size_t i = static_cast<size_t>(level - 1);
    return i < weight_.size() ? std::max(1.0, static_cast<double>(weight_[i])) : 1.0;
  }
  double totalWeight() const {
    double t = 0;
    const int from = o_.autoUpgrade ? 1 : o_.firstLevel;
    for (int l = from; l <= o_.lastLevel; ++l) t += weightOf(l);
    return t * o_.seeds;
  }

  void showProgress(bool force) {
    std::string counts;
    if (o_.autoUpgrade) {
      counts = std::to_string(runsDone_) + " runs, " + std::to_string(campaignsDone_) + "/" +
               std::to_string(o_.seeds) + " campaigns done";
    } else {
      const int64_t total = static_cast<int64_t>(o_.lastLevel - o_.firstLevel + 1) * o_.seeds;
      counts = std::to_string(runsDone_) + "/" + std::to_string(total) + " runs, " +
               std::to_string(total - runsDone_) + " left";
    }
    progress_.update(weightDone_, counts, force);
  }

  // The pool cannot go on: every run still out or queued is a failure, and
  // the children still running are ended, each by its own id.
  void abandon(const std::string& why) {
    for (auto& c : active_) {
      ::kill(c->pid, SIGTERM);
      if (c->fd >= 0) ::close(c->fd);
      int status = 0;
      while (::waitpid(c->pid, &status, 0) < 0 && errno == EINTR) {
      }
      fail(c->level, c->seed, why);
      skip(*c);
    }
    active_.clear();
    for (auto [level, seed] : queue_) {
      Child c;
      c.level = level;
      c.seed = seed;
      fail(level, seed, why);
      skip(c);
    }
    queue_.clear();
  }

  void fail(int level, int seed, const std::string& message) {
    failures.push_back({level, seed, message});
    progress_.message("brisvane: balance: level " + std::to_string(level) + " seed " + std::to_string(seed) + ": " +
                      message);
  }

  void start(int level, int seed) {
    auto c = std::make_unique<Child>();
    c->seed = seed;
    c->level = level;
    c->dir = runsDir_ + (o_.autoUpgrade ? "/campaign-s" + std::to_string(seed)
                                        : "/l" + std::to_string(level) + "-s" + std::to_string(seed));
    std::error_code ec;
    fs::create_directories(c->dir, ec);
    if (ec) {
      fail(level, seed, "cannot make its data directory " + c->dir + ": " + ec.message());
      skip(*c);
      return;
    }
    char maxSeconds[32];
    std::snprintf(maxSeconds, sizeof maxSeconds, "%.17g", o_.maxSeconds);
    std::vector<std::string> args = {"--data", c->dir, "play", "--headless", "--autopilot", "--level",
                                     std::to_string(level), "--seed", std::to_string(seed), "--json",
                                     "--max-seconds", maxSeconds};
    if (o_.autoUpgrade) {
      // Enough runs for every level's tries; the campaign is stopped sooner.
      const int64_t runs = static_cast<int64_t>(o_.lastLevel) * o_.tries;
      args.insert(args.end(), {"--runs", std::to_string(std::min<int64_t>(runs, 1'000'000'000)), "--upgrades", "auto"});
    } else {
      args.insert(args.end(), {"--runs", "1"});
    }
    if (!o_.scenePath.empty()) args.insert(args.end(), {"--scene", o_.scenePath});
    std::string error;
    if (!spawnChild(exe_, args, c->dir + "/stderr.txt", *c, error)) {
      fail(level, seed, error);
      skip(*c);
      return;
    }
    active_.push_back(std::move(c));
  }

  // A child that never ran still counts as done for the progress line.
  void skip(Child& c) {
    if (o_.autoUpgrade) {
      for (int l = c.nextUnit; l <= o_.lastLevel; ++l) weightDone_ += weightOf(l);
      ++campaignsDone_;
    } else {
      ++runsDone_;
      weightDone_ += weightOf(c.level);
    }
  }

  void readFrom(Child& c) {
    char buf[65536];
    const ssize_t n = ::read(c.fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      ::close(c.fd);
      c.fd = -1;
      if (!c.pending.empty()) line(c, c.pending);
      c.pending.clear();
      return;
    }
    c.pending.append(buf, static_cast<size_t>(n));
    size_t nl;
    while ((nl = c.pending.find('\n')) != std::string::npos) {
      std::string l = c.pending.substr(0, nl);
      c.pending.erase(0, nl + 1);
      line(c, l);
    }
  }

  void line(Child& c, const std::string& text) {
    if (c.finished || text.empty()) return;
    RunRecord r;
    std::string error;
    if (!parseRunLine(text, c.seed, r, error)) {
      fail(c.level, c.seed, error + ": " + text.substr(0, 120));
      if (o_.autoUpgrade) stopCampaign(c, false);
      c.finished = true;
      return;
    }
    ++c.lines;
    if (!o_.autoUpgrade) {
      records.push_back(r);
      c.finished = true;  // one run per child
      return;
    }
    records.push_back(r);
    ++runsDone_;
    if (r.level != c.level) {
      c.level = r.level;
      c.tries = 0;
    }
    ++c.tries;
    if (r.result == "cleared") {
      // Everything up to this level is behind the campaign now.
      for (int l = c.nextUnit; l <= std::min(r.level, o_.lastLevel); ++l) weightDone_ += weightOf(l);
      c.nextUnit = std::max(c.nextUnit, r.level + 1);
      c.level = r.level + 1;
      c.tries = 0;
      if (r.level >= o_.lastLevel) stopCampaign(c, true);
    } else if (c.tries >= o_.tries) {
      stoppedAt.push_back(r.level);
      progress_.message("balance: seed " + std::to_string(c.seed) + " gave up at level " + std::to_string(r.level) +
                        " after " + std::to_string(c.tries) + (c.tries == 1 ? " try" : " tries"));
      stopCampaign(c, true);
    }
  }

  // Ends a campaign we need no more from; `asPlanned` false after a bad line.
  void stopCampaign(Child& c, bool asPlanned) {
    c.finished = true;
    c.stopped = asPlanned;
    ::kill(c.pid, SIGTERM);
  }

  void finish(Child& c) {
    int status = 0;
    while (::waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
    }
    const bool exitedOk = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (o_.autoUpgrade) {
      // Stopped by us, or after a bad line (already reported): nothing more to say.
      if (!c.stopped && !c.finished) {
        const std::string why = c.lines == 0 ? "the campaign printed no run line" : "the campaign ended early";
        const std::string e = lastErrorLine(c.dir);
        fail(c.level, c.seed, why + " (" + exitText(status) + (e.empty() ? "" : ": " + e) + ")");
      }
      for (int l = c.nextUnit; l <= o_.lastLevel; ++l) weightDone_ += weightOf(l);
      c.nextUnit = o_.lastLevel + 1;
      ++campaignsDone_;
      return;
    }
    ++runsDone_;
    weightDone_ += weightOf(c.level);
    if (c.lines == 0 && !c.finished) {
      const std::string e = lastErrorLine(c.dir);
      fail(c.level, c.seed, "printed no run line (" + exitText(status) + (e.empty() ? "" : ": " + e) + ")");
    } else if (!exitedOk && c.lines > 0) {
      const std::string e = lastErrorLine(c.dir);
      fail(c.level, c.seed, "the run ended with " + exitText(status) + (e.empty() ? "" : ": " + e));
    }
  }

  const BalanceOptions& o_;
  std::vector<float> weight_;  // level length per level, from level 1
  std::string runsDir_;
  std::string exe_;
  Progress progress_;
  std::deque<std::pair<int, int>> queue_;  // (level, seed) still to start
  std::vector<std::unique_ptr<Child>> active_;
  int64_t runsDone_ = 0;
  int campaignsDone_ = 0;
  double weightDone_ = 0;
};

// ---- arguments -----------------------------------------------------------------

bool parseLevel(const std::string& s, int& v) {
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, v);
  return ec == std::errc() && p == end;
}

std::string checkOptions(const BalanceOptions& o) {
  if (o.firstLevel < 1 || o.lastLevel < o.firstLevel) return "--levels must be a range A-B with 1 <= A <= B";
  if (o.lastLevel > kMaxLevel) return "--levels goes up to " + std::to_string(kMaxLevel) + " at most";
  if (o.seeds < 1) return "--seeds must be at least 1, got " + std::to_string(o.seeds);
  if (o.jobs < 0) return "--jobs must be at least 1, got " + std::to_string(o.jobs);
  if (o.tries < 1) return "--tries must be at least 1, got " + std::to_string(o.tries);
  if (!(o.maxSeconds > 0) || !std::isfinite(o.maxSeconds)) return "--max-seconds must be above 0";
  if (static_cast<int64_t>(o.lastLevel - o.firstLevel + 1) * o.seeds > kMaxRuns)
    return "--levels and --seeds ask for more than " + std::to_string(kMaxRuns) + " runs";
  if (o.outDir.empty()) return "--out must name a directory";
  return {};
}

}  // namespace

bool parseLevelRange(const std::string& text, int& first, int& last, std::string& error) {
  const size_t dash = text.find('-');
  const std::string a = dash == std::string::npos ? text : text.substr(0, dash);
  const std::string b = dash == std::string::npos ? text : text.substr(dash + 1);
  int lo = 0, hi = 0;
  if (!parseLevel(a, lo) || !parseLevel(b, hi)) {
    error = "--levels must be a range like 1-50, got '" + text + "'";
    return false;
  }
  if (lo < 1 || hi < lo) {
    error = "--levels must be a range A-B with 1 <= A <= B, got '" + text + "'";
    return false;
  }
  first = lo;
  last = hi;
  return true;
}

int runBalance(const BalanceOptions& o, std::ostream& out, std::ostream& err) {
  if (std::string e = checkOptions(o); !e.empty()) {
    err << "brisvane: " << e << "\n";
    return kBadArguments;
  }
  const std::string scenePath = o.scenePath.empty() ? defaultScenePath() : o.scenePath;
  SceneLoad scene = loadSceneData(scenePath);
  if (!scene.data) {
    err << "brisvane: " << scene.error << "\n";
    return kBadScene;
  }

  // The out directory first: a long balance must not end unable to write.
  std::error_code ec;
  fs::create_directories(o.outDir, ec);
  if (ec || !fs::is_directory(o.outDir)) {
    err << "brisvane: cannot make the out directory " << o.outDir << (ec ? ": " + ec.message() : "") << "\n";
    return kFailed;
  }
  std::string runsDir = (fs::path(o.outDir) / "runs-XXXXXX").string();
  if (!mkdtemp(runsDir.data())) {
    err << "brisvane: cannot make a directory for the runs in " << o.outDir << ": " << std::strerror(errno) << "\n";
    return kFailed;
  }

  std::vector<DifficultyInputs> inputs;
  std::vector<float> lengths;  // from level 1, to weigh the progress
  for (int l = 1; l <= o.lastLevel; ++l) {
    DifficultyInputs d = difficultyAt(*scene.data, l);
    lengths.push_back(d.levelLength);
    if (l >= o.firstLevel) inputs.push_back(d);
  }

  Pool pool(o, lengths, err, runsDir);
  pool.run();

  BalanceSettings s;
  s.firstLevel = o.firstLevel;
  s.lastLevel = o.lastLevel;
  s.seeds = o.seeds;
  s.autoUpgrade = o.autoUpgrade;
  s.maxSeconds = o.maxSeconds;
  s.tries = o.tries;
  const std::vector<LevelRow> rows = summarize(pool.records, pool.failures, pool.stoppedAt, o.firstLevel, o.lastLevel);
  std::string error;
  const bool written = writeReportFiles(o.outDir, s, rows, inputs, pool.failures, error);

  out << toTable(rows);
  if (!written) {
    err << "brisvane: " << error << "\n";
    return kFailed;
  }
  err << "balance: " << pool.records.size() << " runs in " << duration(pool.elapsed()) << "; wrote "
      << (fs::path(o.outDir) / "balance.csv").string() << ", balance.json and balance.svg\n";
  if (!pool.failures.empty()) {
    // Kept for a look at what the failed children wrote.
    err << "brisvane: balance: " << pool.failures.size() << (pool.failures.size() == 1 ? " run" : " runs")
        << " failed; their data directories are kept in " << runsDir << "\n";
    return kFailed;
  }
  fs::remove_all(runsDir, ec);
  return kOk;
}

void registerBalanceCommand(CLI::App& app, CommandLine& cli) {
  struct Args {
    BalanceOptions o;
    std::string levels = "1-50";
    std::string upgrades = "none";
  };
  auto a = std::make_shared<Args>();
  CLI::App* b = app.add_subcommand("balance", "Autopilot runs over levels and seeds: the difficulty report");
  b->add_option("--levels", a->levels, "Levels A-B (default 1-50)");
  // Ranges are checked by runBalance, with plain messages.
  b->add_option("--seeds", a->o.seeds, "Seeds 1..S per level (default 20)");
  CLI::Option* jobs = b->add_option("--jobs", a->o.jobs, "Runs at once (default: one per core)");
  b->add_option("--upgrades", a->upgrades, "none: every run on a fresh install; auto: a campaign per seed that buys upgrades")
      ->check(CLI::IsMember({"none", "auto"}));
  b->add_option("--tries", a->o.tries, "With --upgrades auto: runs at one level before a campaign gives up (default 10)");
  b->add_option("--out", a->o.outDir, "Where balance.csv, balance.json and balance.svg go (default balance-out)");
  b->add_option("--max-seconds", a->o.maxSeconds, "Game-time cap per run, seconds (default 600)");
  b->add_option("--scene", a->o.scenePath, "Another scene data file (the runs and the inputs use it)")
      ->check(CLI::ExistingFile);
  b->callback([&cli, a, jobs] {
    const bool jobsGiven = jobs->count() > 0;
    cli.run = [a, jobsGiven](std::ostream& out, std::ostream& err) {
      BalanceOptions o = a->o;
      std::string error;
      // 0 means one per core inside; given on the command line it is a mistake.
      if (jobsGiven && o.jobs < 1) {
        err << "brisvane: --jobs must be at least 1, got " << o.jobs << "\n";
        return kBadArguments;
      }
      if (!parseLevelRange(a->levels, o.firstLevel, o.lastLevel, error)) {
        err << "brisvane: " << error << "\n";
        return kBadArguments;
      }
      if (a->upgrades != "none" && a->upgrades != "auto") {
        err << "brisvane: --upgrades must be none or auto, got '" << a->upgrades << "'\n";
        return kBadArguments;
      }
      o.autoUpgrade = a->upgrades == "auto";
      o.progressInPlace = ::isatty(STDERR_FILENO) == 1;
      return runBalance(o, out, err);
    };
  });
}

}  // namespace bv
