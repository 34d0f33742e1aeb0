// What the command line chose: the global options and the work of the one
// subcommand given. Each subcommand lives in its own file with a register
// function that adds it to the CLI11 app; when parsing picks it, its
// callback sets `run`, which main calls once parsing is done.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

namespace bv {

struct CommandLine {
  std::optional<std::string> dataDir;  // --data DIR, when given
  // The chosen subcommand; returns the process exit code.
  std::function<int(std::ostream& out, std::ostream& err)> run;
};

}  // namespace bv
