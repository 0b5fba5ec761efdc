// Entry of the vltwallet console program: dispatches the command word to
// its handler and ends the process through the one exit path.
#pragma once

namespace vlt::cli {

// Runs the command named by argv[1]; returns the process status (0 or 1).
int Main(int argc, char** argv);

}  // namespace vlt::cli
