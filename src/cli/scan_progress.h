// The progress line a long chain walk shows on a terminal: "scanning block
// H of T" on standard error, redrawn in place and erased when the walk
// ends. It appears only when standard error is a terminal and the walk has
// taken more than a second; standard output is never touched.
//
// One per command run, on the command's thread.
#pragma once

#include <functional>

#include "chain/scan.h"

namespace vlt::cli {

// The walk options for a command: the default number of connections and,
// when standard error is a terminal, the progress line.
chain::WalkOptions terminalWalkOptions();

}  // namespace vlt::cli
