/*
 * Plays endless mode under the autopilot for a set amount of game time and judges whether the game
 * held up. The command checks its options, picks a data directory and calls superviseSoak, which
 * forks: the child runs runSoak while the parent relays its two output pipes and watches a frame
 * counter in shared memory. runSoak steps the driver frame by frame, with RunTracker following
 * scene reloads and SoakProbe checking poses and taking samples. If the child exits normally, its
 * own output and exit code stand; otherwise the parent writes a failed verdict from the last
 * shared progress.
 */
#include "app/SoakCommand.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <new>
#include <ostream>
#include <sstream>
#include <streambuf>

#include "app/Autopilot.h"
#include "app/CommandLine.h"
#include "app/GameHost.h"
#include "app/ScratchDataDir.h"
#include "core/Random.h"
#include "core/World.h"
#include "engine/store/DataDir.h"
#include "stage/StageManager.h"
#include "ui/UIManager.h"

namespace bv {

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kBadArguments = 2;
constexpr double kMaxHours = 1000;          // keeps the frame count far from overflow
constexpr double kStallWallSeconds = 60;    // no frame in this long: the game hangs
constexpr double kReloadWaitSeconds = 60;   // after a result, the next run must begin by then

static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<double>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "the progress is shared with another process through plain memory");

std::string seconds(double s) {
  std::ostringstream o;
  o << std::fixed << std::setprecision(1) << s;
  return o.str();
}

// Null while no stage manager exists, so callers must check the result.
UIManager* uiManager() {
  StageManager* sm = StageManager::stageManager.get();
  return sm ? sm->uiManager.get() : nullptr;
}

// Tracks the runs from the outside, as playHeadless does: after a game end
// the autopilot presses retry, and the run counts as new once the scene
// has a new stage manager.
class RunTracker {
 public:
  explicit RunTracker(Autopilot& pilot) : pilot_(pilot) {}
  int runs() const { return runs_; }

  // After each frame; an error line when the next run never begins.
  std::string afterFrame(uint64_t frame, double frameSeconds) {
    // Two states: playing, until the game end shows up, then waiting, until a different stage
    // manager appears.
    if (!waiting_) {
      UIManager* ui = uiManager();
      if (ui && ui->isGameEnd) {
        pilot_.finishRun(false);
        // A handle, not a pointer: the new scene's manager may reuse the address.
        before_ = StageManager::stageManager.raw();
        waiting_ = true;
        since_ = frame;
      }
      return {};
    }
    // Between scenes there may be no stage manager at all; that still counts as waiting.
    if (StageManager::stageManager && !(StageManager::stageManager.raw() == before_)) {
      waiting_ = false;
      pilot_.resetRun();
      ++runs_;
      return {};
    }
    // The wait is measured in game time: at 1/60 s a frame, the error comes once more than 3600
    // frames have passed since the game end.
    if (static_cast<double>(frame - since_) * frameSeconds > kReloadWaitSeconds)
      return "the result screen offered no way to the next run (run " + std::to_string(runs_) + ", game second " +
             seconds(static_cast<double>(frame) * frameSeconds) + ")";
    return {};
  }

 private:
  Autopilot& pilot_;
  int runs_ = 1;
  bool waiting_ = false;
  RawRef before_;
  uint64_t since_ = 0;
};

// An output stream buffer on a file descriptor (the child's pipes).
class FdBuf : public std::streambuf {
 public:
  // The descriptor is only borrowed: the destructor writes out what is buffered but does not close
  // it.
  explicit FdBuf(int fd) : fd_(fd) { setp(buf_, buf_ + sizeof buf_); }
  ~FdBuf() override { sync(); }

 protected:
  // Called when the buffer is full. sync empties it, which makes room for the character that did
  // not fit; an eof argument asks for the flush alone.
  int overflow(int c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    const char* p = pbase();
    size_t left = static_cast<size_t>(pptr() - pbase());
    // write may take only part of the data or be interrupted by a signal, so this goes on until
    // all of it is out.
    while (left > 0) {
      const ssize_t n = ::write(fd_, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;
      p += n;
      left -= static_cast<size_t>(n);
    }
    setp(buf_, buf_ + sizeof buf_);
    return 0;
  }

 private:
  int fd_;
  char buf_[4096];
};

}  // namespace

int runSoak(const SoakOptions& o, std::ostream& out, std::ostream& err, SoakReport* report, SoakProgress* progress) {
  HostOptions ho;
  ho.dataDir = o.dataDir;
  ho.fixedClock = true;
  ho.quietLog = true;
  int code = 0;
  auto host = GameHost::createReporting(ho, err, code);
  if (!host) return code;

  World& w = host->world();
  HeadlessDriver& driver = host->driver();
  // The game's generator and the autopilot get the same seed, so one option sets both.
  Random::seed(static_cast<int>(o.seed));
  AutopilotOptions po;
  po.endless = true;
  po.onSaveMe = ContinueChoice::Ad;
  po.seed = o.seed;
  Autopilot pilot(w, po);
  // The source refers to pilot, which is destroyed before host; that is why it is detached after
  // the loop.
  driver.setInputSource([&pilot](uint64_t frame, Input& in) { pilot.drive(frame, in); });
  host->startGame();

  const double dt = driver.frameSeconds();
  // Time is counted in whole frames: two hours at 1/60 s a frame would be 432000.
  const auto totalFrames = static_cast<uint64_t>(std::llround(o.gameSeconds / dt));
  // At least 1, because a sample interval that rounds to no frames would make the modulo below
  // divide by zero.
  const auto sampleFrames = static_cast<uint64_t>(std::max(1LL, std::llround(o.sampleSeconds / dt)));
  SoakProbe probe(w);
  RunTracker tracker(pilot);
  SoakReport r;
  std::string problem;
  uint64_t frame = 0;
  while (frame < totalFrames && problem.empty()) {
    // Only runFrame is timed; the hook, the checks and the sampling below stay out of the frame
    // cost.
    const auto start = std::chrono::steady_clock::now();
    driver.runFrame();
    const auto cost = std::chrono::steady_clock::now() - start;
    probe.addFrameCost(std::chrono::duration<double, std::micro>(cost).count());
    ++frame;
    // Multiplied out from the frame count rather than summed, so rounding errors do not pile up
    // over a long run.
    const double t = static_cast<double>(frame) * dt;
    if (progress) {
      // Stored only after the frame has finished, which is what the supervisor's stall check
      // relies on. Relaxed order is enough, as the numbers are read on their own and guard no
      // other data.
      progress->frames.store(frame, std::memory_order_relaxed);
      progress->gameSeconds.store(t, std::memory_order_relaxed);
    }
    // Runs before the checks, so a fault planted by the hook can be caught in the same frame.
    if (o.afterFrame) o.afterFrame(w, frame);

    problem = tracker.afterFrame(frame, dt);
    const bool sampleNow = frame % sampleFrames == 0;
    // A problem found by the tracker is kept; the pose check only runs when there is none yet.
    if (problem.empty()) {
      if (std::string bad = probe.findBadPose(sampleNow); !bad.empty())
        problem = bad + " (run " + std::to_string(tracker.runs()) + ", game second " + seconds(t) + ")";
    }
    // A sample that falls due is still taken on the frame that found a problem. endl flushes each
    // line, so it reaches the parent even if the game dies soon after.
    if (sampleNow) {
      r.samples.push_back(probe.take(t, tracker.runs()));
      out << soakSampleLine(r.samples.back(), o.json) << std::endl;
    }
    if (progress) progress->runs.store(tracker.runs(), std::memory_order_relaxed);
  }
  driver.setInputSource(nullptr);
  host->store().flush();

  r.runs = tracker.runs();
  r.gameSeconds = static_cast<double>(frame) * dt;
  r.verdict = judgeSoak(r.samples);
  if (!problem.empty()) {
    // What went wrong during the run comes first; growth was judged on the part played.
    r.verdict.ok = false;
    r.verdict.problem = problem;
  }
  out << soakVerdictLine(r.verdict, r.gameSeconds, r.runs, r.samples.size(), o.json) << std::endl;
  if (!r.verdict.ok) err << "brisvane: soak: " << r.verdict.problem << "\n";
  // Taken before r is moved into the caller's report.
  const int rc = r.verdict.ok ? kOk : kFailed;
  if (report) *report = std::move(r);
  return rc;
}

int superviseSoak(const std::function<int(std::ostream&, std::ostream&, SoakProgress&)>& body, double stallSeconds,
                  bool json, std::ostream& out, std::ostream& err) {
  // Must be mapped shared and before the fork. Ordinary memory would be copied, and the parent
  // would never see the child's counters move.
  void* shared = ::mmap(nullptr, sizeof(SoakProgress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) {
    err << "brisvane: soak: cannot share memory with the game process: " << std::strerror(errno) << "\n";
    return kFailed;
  }
  auto* progress = new (shared) SoakProgress();
  struct Unmap {
    void* p;
    ~Unmap() { ::munmap(p, sizeof(SoakProgress)); }
  } unmap{shared};

  int outPipe[2], errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) {
    err << "brisvane: soak: cannot make a pipe: " << std::strerror(errno) << "\n";
    return kFailed;
  }
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    err << "brisvane: soak: cannot make a pipe: " << std::strerror(errno) << "\n";
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return kFailed;
  }
  // Text still buffered at the fork would exist in both processes and could come out twice.
  out.flush();
  err.flush();
  const pid_t pid = ::fork();
  if (pid < 0) {
    err << "brisvane: soak: cannot start the game process: " << std::strerror(errno) << "\n";
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
    return kFailed;
  }
  if (pid == 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    int rc = kFailed;
    {
      // The inner scope matters: these buffers write out their remainder when destroyed, and _exit
      // below would skip that.
      FdBuf ob(outPipe[1]), eb(errPipe[1]);
      std::ostream childOut(&ob), childErr(&eb);
      try {
        rc = body(childOut, childErr, *progress);
      } catch (const std::exception& e) {
        // Reported by the parent as a crash; the reason goes first.
        childErr << "brisvane: soak: the game stopped on an exception: " << e.what() << std::endl;
        // Aborting ends the child by a signal, which the parent reports as a crash. abort runs no
        // destructors, so the message above had to be flushed by endl.
        std::abort();
      }
    }
    // No exit handlers: they belong to the parent (a test runner, say).
    ::_exit(rc);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);

  // Pass the output on until both pipes close; watch that frames go on.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::ostream* to[2] = {&out, &err};
  // The parent has closed its copies of the write ends; while it held them, the reads would never
  // see end of file and this count would never reach 0.
  int openPipes = 2;
  bool stalled = false;
  uint64_t lastFrames = 0;
  // The stall clock starts here, so the time the child needs to start up and finish its first
  // frame counts too.
  auto lastChange = std::chrono::steady_clock::now();
  while (openPipes > 0) {
    // The 250 ms timeout lets the stall check below run even when the child prints nothing.
    const int n = ::poll(fds, 2, 250);
    if (n < 0 && errno != EINTR) break;
    for (int i = 0; i < 2 && n > 0; ++i) {
      // A hang-up is read as well: the read returns what is left in the pipe and then 0, which
      // closes this end.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        to[i]->write(buf, got);
        to[i]->flush();
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll ignores negative descriptors, so the other pipe can go on alone.
        fds[i].fd = -1;
        --openPipes;
      }
    }
    const uint64_t frames = progress->frames.load(std::memory_order_relaxed);
    const auto now = std::chrono::steady_clock::now();
    if (frames != lastFrames) {
      lastFrames = frames;
      lastChange = now;
    } else if (!stalled && std::chrono::duration<double>(now - lastChange).count() > stallSeconds) {
      // Set once, so the kill is sent once. The loop then goes on until the dead child's pipes
      // close, passing on its last output.
      stalled = true;
      ::kill(pid, SIGKILL);
    }
  }
  // Descriptors are still open here only if poll failed and broke the loop.
  for (const pollfd& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  int status = 0;
  // Retried when a signal interrupts it, as status is only filled in by a wait that succeeds.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  // The mapping outlives the child, so these are the last values it stored before it ended.
  const std::string where = "after frame " + std::to_string(progress->frames.load()) + " (game second " +
                            seconds(progress->gameSeconds.load()) + ", run " + std::to_string(progress->runs.load()) +
                            ")";
  std::string problem;
  // Tested first, because the supervisor's own SIGKILL would otherwise be reported as a crash.
  if (stalled) {
    problem = "the game stopped advancing: no frame finished in " + seconds(stallSeconds) + " s of wall time " + where;
  } else if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    problem = "the game crashed (signal " + std::to_string(sig) + ", " + ::strsignal(sig) + ") " + where;
  } else if (WIFEXITED(status)) {
    // A child that exited by itself has already printed its outcome, so its code is passed on with
    // no second verdict.
    return WEXITSTATUS(status);
  } else {
    problem = "the game process ended in an unknown way " + where;
  }
  SoakVerdict v;
  v.ok = false;
  v.problem = problem;
  v.growth = "not judged, the game did not finish";
  // NaN marks the ratios as not measured; a 0 would read as a real result.
  v.frameRatio = v.objectRatio = v.memoryRatio = std::nan("");
  out << soakVerdictLine(v, progress->gameSeconds.load(), progress->runs.load(), 0, json) << std::endl;
  err << "brisvane: soak: " << problem << "\n";
  return kFailed;
}

namespace {

struct SoakArgs {
  double hours = 2;
  int64_t seed = 1;
  double sampleSeconds = 10;
  bool json = false;
};

int runSoakCommand(const CommandLine& cli, const SoakArgs& a, std::ostream& out, std::ostream& err) {
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  if (!(a.hours > 0) || a.hours > kMaxHours) {
    err << "brisvane: --hours must be above 0 and at most " << kMaxHours << ", got " << a.hours << "\n";
    return kBadArguments;
  }
  const double length = a.hours * 3600;
  // An interval longer than the soak would never come due: for 2 hours the limit is 7200 seconds.
  if (!(a.sampleSeconds > 0) || a.sampleSeconds > length) {
    err << "brisvane: --sample-seconds must be above 0 and at most the soak's length (" << length << " s), got "
        << a.sampleSeconds << "\n";
    return kBadArguments;
  }
  SoakOptions o;
  o.gameSeconds = length;
  // The option's non-negative check keeps this cast from wrapping.
  o.seed = static_cast<uint64_t>(a.seed);
  o.sampleSeconds = a.sampleSeconds;
  o.json = a.json;

  // A soak spends gold and levels: without --data it plays in a scratch
  // directory of its own, never in the player's.
  ScratchDataDir scratch;
  if (cli.dataDir) {
    const DataDir dir = DataDir::choose(cli.dataDir);
    if (!dir.ok()) {
      err << "brisvane: " << dir.error << "\n";
      return kBadArguments;
    }
    o.dataDir = dir.path;
  } else {
    // scratch lives until this function returns, so the directory is removed only after the child
    // has ended. The child leaves through _exit or a signal and never runs its own copy of the
    // destructor.
    if (!scratch.make("soak", err)) return kFailed;
    o.dataDir = scratch.path();
  }
  const int rc = superviseSoak(
      [&o](std::ostream& childOut, std::ostream& childErr, SoakProgress& p) {
        // No report is asked for, since one filled in the child's memory would not reach the
        // parent.
        return runSoak(o, childOut, childErr, nullptr, &p);
      },
      kStallWallSeconds, o.json, out, err);
  return rc;
}

}  // namespace

void registerSoakCommand(CLI::App& app, CommandLine& cli) {
  // Shared with the callbacks, because CLI11 writes the parsed options into it after this function
  // has returned.
  auto a = std::make_shared<SoakArgs>();
  CLI::App* soak = app.add_subcommand(
      "soak", "Endless headless play by the autopilot for hours of game time, checking that nothing grows or breaks");
  soak->add_option("--hours", a->hours, "Game time to play, hours (default 2; 0.5 is half an hour)");
  soak->add_option("--seed", a->seed, "Seed the random generator and the autopilot (default 1)")
      ->check(CLI::NonNegativeNumber);
  soak->add_option("--sample-seconds", a->sampleSeconds, "Game seconds between two samples (default 10)");
  soak->add_flag("--json", a->json, "Samples and the verdict as JSON lines");
  soak->footer("Without --data the soak plays in a scratch directory, removed afterwards. Exit code 0: passed; "
               "1: a problem (named on standard error); 2: bad arguments.");
  soak->callback([&cli, a] {
    cli.run = [&cli, a](std::ostream& out, std::ostream& err) { return runSoakCommand(cli, *a, out, err); };
  });
}

}  // namespace bv
