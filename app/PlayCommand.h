// Adds `play` and `replay` to the command line.
#pragma once

namespace CLI {
class App;
}

namespace bv {

struct CommandLine;

void registerPlayCommand(CLI::App& app, CommandLine& cli);

}  // namespace bv
