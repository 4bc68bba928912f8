// How the program ends. The shell alone decides the exit status; the lower
// layers report what happened (an engine::Error, a typed signal from the
// display) and the shell maps it to one of these:
//
//   the shell's own EndRun{status}  x (1), a data file fault (2), no memory (1),
//                                   the printer failing (3)
//   display::NoMoreInput            0: the headless keys are used up
//   display::NotInitialized         255: drawing without graphics
//   an engine::Error                2 for reading or options, 3 for writing,
//                                   chosen where the batch command reports it;
//                                   4 for a source fetch could not get
#pragma once

#include "display/graphics.h"

namespace shell {

enum ExitStatus : int {
  kExitDone = 0,          // finished normally (batch command done, headless keys used up)
  kExitQuit = 1,          // the user left with `x`, or no memory for the pattern map
  kExitBadInput = 2,      // bad data file, bad option, nothing written
  kExitWriteFailed = 3,   // a file, the standard output or the printer could not be written
  kExitUnreachable = 4,   // fetch: the source could not be reached or answered with an HTTP error
  kExitNoGraphics = 255,  // graphics could not be used
};

// Ends the interactive run from inside the shell with a status; whatever had
// to be said has been said before it is thrown.
struct EndRun {
  ExitStatus status;
};

// Runs `body` (start-up and the command loop) and gives the status the run
// ended with, whichever layer ended it.
template <typename Body>
ExitStatus run_to_end(Body&& body) {
  try {
    body();
  } catch (const EndRun& end) {
    return end.status;
  } catch (const display::NoMoreInput&) {
    return kExitDone;
  } catch (const display::NotInitialized&) {
    return kExitNoGraphics;
  }
  return kExitDone;
}

}  // namespace shell
