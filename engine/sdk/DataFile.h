// One file of the simulated SDKs in the player's data directory.
//
// The name is ours (a constant such as "leaderboard.json"), never taken from
// outside input; anything but a plain file name disables the file. A whole
// file is replaced by writing a temporary file beside it, syncing it and
// renaming it over the old one, so a crash leaves the old or the new content,
// never half of one. A log file is appended one whole line per write.
//
// The first failure (the directory cannot be made, a write or rename fails)
// writes one line to the log and turns the file off: the simulator goes on in
// memory and nothing more is written or logged. An empty directory path
// means "memory only" from the start, without a log line.
#pragma once

#include <optional>
#include <string>

#include "core/sdk/ILog.h"

namespace bv {

class DataFile {
 public:
  // `owner` starts the log line ("leaderboard: cannot write ...").
  DataFile(const std::string& dir, const std::string& name, ILog& log, std::string owner);
  ~DataFile();
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  bool enabled() const { return enabled_; }
  const std::string& path() const { return path_; }

  // The whole content; empty when the file does not exist or is off. A file
  // that exists but cannot be read gives an error line in `error`.
  std::optional<std::string> read(std::string& error) const;
  // Replaces the whole content (temporary file, sync, rename).
  bool replace(const std::string& content);
  // Appends `line` and a newline in one write. A torn last line left by an
  // earlier crash is closed first, so the new line stands alone.
  bool appendLine(const std::string& line);
  // Renames a damaged file to <name>.damaged (replacing an older one) so a
  // fresh one can be written; when that fails the file is turned off instead,
  // which keeps the damaged file as it is. Returns the new path or empty.
  std::string moveAside();
  // Stops all writing (an unreadable file stays as it is).
  void disable();

 private:
  bool fail(const std::string& what, int err);
  bool ensureDir();

  std::string dir_, path_, owner_;
  ILog& log_;
  bool enabled_ = false;
  bool dirMade_ = false;
  int appendFd_ = -1;
};

}  // namespace bv
