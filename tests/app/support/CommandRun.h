// Runs `brisvane ARGS...` in-process the way main does: the global --data
// option, the subcommands a test registers, parse errors as exit code 2.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#if BRISVANE_HAS_WINDOW
#include "app/WindowPlay.h"
#endif

namespace bv::test {

struct CommandOutcome {
  int code = 0;
  std::string out, err;
};

using RegisterCommands = std::function<void(CLI::App&, CommandLine&)>;

inline CommandOutcome runCommand(std::vector<std::string> args, const RegisterCommands& add) {
  CLI::App app{"test", "brisvane"};
  app.fallthrough();
  app.require_subcommand(1);
  CommandLine cli;
  std::string dataDir;
  CLI::Option* data = app.add_option("--data", dataDir);
  add(app, cli);
  std::vector<std::string> argv = {"brisvane"};
  argv.insert(argv.end(), args.begin(), args.end());
  cli.args = argv;
#if BRISVANE_HAS_WINDOW
  cli.playInWindow = &playInWindow;  // as in brisvane-window
#endif
  std::vector<char*> cargs;
  for (auto& a : argv) cargs.push_back(a.data());
  CommandOutcome o;
  try {
    app.parse(static_cast<int>(cargs.size()), cargs.data());
  } catch (const CLI::ParseError& e) {
    o.code = 2;
    o.err = std::string("brisvane: ") + e.what() + "\n";
    return o;
  }
  if (data->count()) cli.dataDir = dataDir;
  std::ostringstream out, err;
  o.code = cli.run ? cli.run(out, err) : 2;
  o.out = out.str();
  o.err = err.str();
  return o;
}

}  // namespace bv::test
