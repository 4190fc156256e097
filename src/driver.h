// bluekey's run: the operands in, the files opened and checked, the composite written, the
// messages and the exit status out.
#pragma once

#include "files.h"

namespace bluekey {

// The whole run, from the operands after the program name's; returns the exit status (0 or 1).
int runBluekey(int argc, PathChar** argv);

}  // namespace bluekey
