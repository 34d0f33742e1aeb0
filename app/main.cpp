// The brisvane and brisvane-window executables: global options, then one
// subcommand. Both are built from this file; only brisvane-window has the
// window front end (BRISVANE_HAS_WINDOW), and brisvane hands windowed play
// over to it.
//
// Each subcommand has its own file with a register function that adds it to
// the parser; parsing selects one and main runs it. Bad arguments print one
// line and exit with code 2.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

#include "app/BalanceCommand.h"
#include "app/CommandLine.h"
#include "app/PlayCommand.h"
#include "app/SettingsCommand.h"
#include "app/SoakCommand.h"
#if BRISVANE_HAS_WINDOW
#include "app/WindowPlay.h"
#endif

namespace {

constexpr int kBadArguments = 2;

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Brisvane, an arcade driving game", "brisvane"};
  app.fallthrough();  // global options may also follow a subcommand
  app.require_subcommand(1);

  bv::CommandLine cli;
  cli.args.assign(argv, argv + argc);
#if BRISVANE_HAS_WINDOW
  cli.playInWindow = &bv::playInWindow;
#endif
  std::string dataDir;
  CLI::Option* dataOption = app.add_option(
      "--data", dataDir, "Directory of the player's files (default: $XDG_DATA_HOME/brisvane, else ~/.local/share/brisvane)");
  dataOption->type_name("DIR");

  bv::registerSettingsCommand(app, cli);
  bv::registerPlayCommand(app, cli);
  bv::registerSoakCommand(app, cli);
  bv::registerBalanceCommand(app, cli);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "brisvane: " << e.what() << " (see brisvane --help)\n";
    return kBadArguments;
  }
  if (dataOption->count() > 0) cli.dataDir = dataDir;
  if (!cli.run) {
    std::cerr << "brisvane: nothing to do (see brisvane --help)\n";
    return kBadArguments;
  }
  return cli.run(std::cout, std::cerr);
}
