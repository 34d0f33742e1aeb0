/*
 * Keeps the best scores in a map that the constructor fills from the data file and reportScore()
 * writes back when a score improves. Sign-in state lives in memory only and gates reporting.
 * Results are decided at once, but callers learn them later, through a callback posted to the main
 * queue.
 */
#include "engine/sdk/SimLeaderboard.h"

#include <nlohmann/json.hpp>

#include "engine/sdk/SdkHandlerList.h"

namespace bv {

SimLeaderboard::SimLeaderboard(MainQueue& queue, ILog& log, const std::string& dataDir)
    : queue_(queue), log_(log), file_(dataDir, kFileName, log, "leaderboard") {
  load();
}

void SimLeaderboard::load() {
  std::string error;
  const auto text = file_.read(error);
  if (!error.empty()) {
    // Unreadable: leave it alone and write nothing over it.
    log_.line("leaderboard: " + error + "; keeping scores in memory");
    file_.disable();
    return;
  }
  if (!text) return;
  // Parsed into a local map first, so a bad entry found late cannot leave best_ half filled. One
  // bad board rejects the whole file: with "a" at 5 and "b" at 1.5, neither is loaded.
  std::map<std::string, int64_t> boards;
  std::string problem;
  // With exceptions turned off, a syntax error comes back as a discarded value.
  const auto j = nlohmann::json::parse(*text, nullptr, false);
  if (j.is_discarded()) {
    problem = "is not valid JSON";
  } else if (!j.is_object() || !j.contains("boards") || !j["boards"].is_object()) {
    problem = "has no \"boards\" object";
  } else {
    for (const auto& [name, entry] : j["boards"].items()) {
      if (!entry.is_object() || !entry.contains("best") || !entry["best"].is_number_integer()) {
        problem = "has a board \"" + name + "\" without an integer \"best\"";
        break;
      }
      boards[name] = entry["best"].get<int64_t>();
    }
  }
  if (problem.empty()) {
    best_ = std::move(boards);
    return;
  }
  const std::string aside = file_.moveAside();
  log_.line("leaderboard: " + file_.path() + " " + problem +
            (aside.empty() ? "; left as it is, scores kept in memory" : "; moved to " + aside + ", starting empty"));
}

void SimLeaderboard::save() {
  nlohmann::json boards = nlohmann::json::object();
  for (const auto& [name, score] : best_) boards[name] = {{"best", score}};
  nlohmann::json j = nlohmann::json::object();
  j["version"] = 1;
  j["boards"] = boards;
  file_.replace(j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

void SimLeaderboard::setUser(const std::string& name, const std::string& id, bool underage) {
  user_ = {true, name, id, underage};
}

void SimLeaderboard::signIn(std::function<void(const LeaderboardSignIn&)> done, AliveFn alive) {
  LeaderboardSignIn result;
  // A failed attempt hands back a default result and leaves signedIn_ as it was, so it does not
  // sign out a player already signed in.
  if (!signInFails_) {
    signedIn_ = true;
    result = user_;
  }
  postIfAlive(queue_, std::move(alive), std::move(done), result);
}

void SimLeaderboard::reportScore(const std::string& board, int64_t score, std::function<void(bool)> done,
                                 AliveFn alive) {
  bool ok = signedIn_ && !reportFails_ && !board.empty();
  if (ok) {
    const auto it = best_.find(board);
    // A tie or a lower score still reports success but writes nothing: with a best of 50, 40 gives
    // true and no save, while 60 replaces it and rewrites the file.
    if (it == best_.end() || score > it->second) {
      best_[board] = score;
      save();
    }
  }
  postIfAlive(queue_, std::move(alive), std::move(done), ok);
}

std::optional<int64_t> SimLeaderboard::best(const std::string& board) const {
  const auto it = best_.find(board);
  if (it == best_.end()) return std::nullopt;
  return it->second;
}

}  // namespace bv
