// The two signals the display throws where a run cannot go on. The display
// never ends the program: the shell catches these and decides the exit status
// (shell/exit_status.h), so it includes this header and nothing else of the
// display's.
#pragma once

namespace display {

// A graphics operation on a device that is not open. The line
// "BGI Error: Graphics not initialized (use 'initgraph')" is already on the
// text console when this is thrown.
struct NotInitialized {};

// A key was waited for that can never come: the headless run's keys are used
// up, or there is no window to type into.
struct NoMoreInput {};

}  // namespace display
