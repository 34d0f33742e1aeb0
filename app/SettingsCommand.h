// `brisvane settings list | get KEY | set KEY VALUE | reset`: the saved
// settings from outside the game, through the same store the game uses.
//
// Exit codes: 0 done; 1 the key is missing (get) or the change could not be
// saved; 2 bad arguments. Messages go to `err`, one line each.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace bv {

struct CommandLine;

// `args` are the words after "settings"; `dataDir` holds settings.db.
int runSettingsCommand(const std::vector<std::string>& args, const std::string& dataDir, std::ostream& out,
                       std::ostream& err);

// Adds `settings` and its subcommands to the command line.
void registerSettingsCommand(CLI::App& app, CommandLine& cli);

}  // namespace bv
