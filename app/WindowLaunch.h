// The game's window lives in its own executable, brisvane-window, beside
// brisvane: headless commands then never load the window, sound and GL
// libraries (about a quarter of a headless run's start-up). `brisvane play`
// without --headless hands its whole command line over to it.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace bv {

// The window executable beside the running one.
std::string windowExecutablePath();

// Replaces this process by the window executable with the same arguments;
// returns only on failure, with the exit code after one message on `err`.
int launchWindowExecutable(const std::vector<std::string>& args, std::ostream& err);

}  // namespace bv
