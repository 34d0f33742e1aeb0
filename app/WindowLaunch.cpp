/*
 * Finds the window executable in the directory of the running binary and replaces the current
 * process with it. A missing executable or a failed start gives a message and exit code 2.
 */
#include "app/WindowLaunch.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace bv {

namespace {
constexpr int kNoWindow = 2;
constexpr const char* kWindowExecutable = "brisvane-window";
}  // namespace

std::string windowExecutablePath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return (self.parent_path() / kWindowExecutable).string();
}

int launchWindowExecutable(const std::vector<std::string>& args, std::ostream& err) {
  const std::string path = windowExecutablePath();
  if (path.empty() || ::access(path.c_str(), X_OK) != 0) {
    err << "brisvane: this build has no window (" << (path.empty() ? kWindowExecutable : path)
        << " is missing); use --headless --autopilot, or build with BRISVANE_WINDOW=ON\n";
    return kNoWindow;
  }
  // The pointers refer to the strings in args, which outlive the call. The first argument becomes
  // the new program's argv[0], and execv needs the closing null.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // execv discards this process's memory, including text still sitting in stream buffers.
  std::cout.flush();
  err.flush();
  ::execv(path.c_str(), argv.data());
  err << "brisvane: cannot start " << path << ": " << std::strerror(errno) << "\n";
  return kNoWindow;
}

}  // namespace bv
