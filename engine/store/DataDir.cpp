/*
 * Works out the data directory by path arithmetic, first match winning, and leaves the disk to
 * create().
 */
#include "engine/store/DataDir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace bv {

namespace fs = std::filesystem;

DataDir DataDir::choose(const std::optional<std::string>& explicitDir, const char* xdgDataHome,
                        const char* home) {
  if (explicitDir) {
    // Given but empty ends here with an error instead of falling back to the environment.
    if (explicitDir->empty()) return {{}, "the data directory given with --data is empty"};
    return {*explicitDir, {}};
  }
  // The XDG rules ignore an empty or relative value.
  if (xdgDataHome && fs::path(xdgDataHome).is_absolute()) {
    return {(fs::path(xdgDataHome) / "brisvane").string(), {}};
  }
  // A relative XDG_DATA_HOME also ends up here: "data" with home "/h" gives
  // "/h/.local/share/brisvane".
  if (home && *home) return {(fs::path(home) / ".local" / "share" / "brisvane").string(), {}};
  return {{}, "cannot choose a data directory: neither XDG_DATA_HOME nor HOME is set; give one with --data DIR"};
}

DataDir DataDir::choose(const std::optional<std::string>& explicitDir) {
  return choose(explicitDir, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

std::string DataDir::create(const std::string& dir) {
  if (dir.empty()) return "the data directory path is empty";
  // With an error_code these calls report failure through it instead of throwing. An existing
  // directory is no error.
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return "cannot create the data directory " + dir + ": " + ec.message();
  if (!fs::is_directory(dir, ec)) return "the data directory " + dir + " is not a directory";
  return {};
}

std::string DataDir::settingsPath(const std::string& dir) { return (fs::path(dir) / "settings.db").string(); }

}  // namespace bv
