// What the command line chose: the global options and the work of the one
// subcommand given. Each subcommand lives in its own file with a register
// function that adds it to the CLI11 app; when parsing picks it, its
// callback sets `run`, which main calls once parsing is done.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace bv {

class GameHost;
struct SessionOptions;
struct WindowArgs;

struct CommandLine {
  std::optional<std::string> dataDir;  // --data DIR, when given
  std::vector<std::string> args;       // the whole command line, program name first
  // The window front end, in the executable that has it built in (null in
  // the headless one, which hands windowed play to that executable).
  int (*playInWindow)(GameHost& host, const SessionOptions& so, const WindowArgs& wa, std::ostream& out,
                      std::ostream& err) = nullptr;
  // The chosen subcommand; returns the process exit code.
  std::function<int(std::ostream& out, std::ostream& err)> run;
};

}  // namespace bv
