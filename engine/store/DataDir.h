// Where a player's files live: one data directory holding settings.db and
// the other files the game keeps. The command line may name it (--data);
// otherwise it follows the XDG base directory rules.
#pragma once

#include <optional>
#include <string>

namespace bv {

struct DataDir {
  std::string path;   // the directory, when error is empty
  std::string error;  // one plain line, or empty

  bool ok() const { return error.empty(); }

  // The explicit directory when given, else $XDG_DATA_HOME/brisvane (when
  // set and absolute), else $HOME/.local/share/brisvane. Null environment
  // values count as unset. Nothing is created.
  static DataDir choose(const std::optional<std::string>& explicitDir, const char* xdgDataHome,
                        const char* home);
  // choose() with this process's environment.
  static DataDir choose(const std::optional<std::string>& explicitDir);
  // Creates `dir` and its parents; returns an error line or empty.
  static std::string create(const std::string& dir);
  // The settings store inside `dir`.
  static std::string settingsPath(const std::string& dir);
};

}  // namespace bv
