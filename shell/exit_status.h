// How the program ends. The shell alone decides the exit status; the lower
// layers report what happened (an engine::Error, a typed signal from the
// display) and the shell maps it to one of these.
#pragma once

namespace shell {

enum ExitStatus : int {
  kExitDone = 0,          // finished normally (batch command done, headless keys used up)
  kExitQuit = 1,          // the user left with `x`, or no memory for the pattern map
  kExitBadInput = 2,      // bad data file, bad option, nothing written
  kExitWriteFailed = 3,   // a file, the standard output or the printer could not be written
  kExitNoGraphics = 255,  // graphics could not be used
};

}  // namespace shell
