// How SIGINT, SIGTERM and SIGHUP end the program. The handlers only do
// async-signal-safe work; whatever needs more (writing the screenshot) runs
// after the handler, at a safe point of the normal flow. A signal the program
// was started with ignored (nohup) stays ignored.
#pragma once

#include <csignal>

namespace shell {

// For the batch commands: the signal removes the temporary file being
// written, if any, and ends the program as the signal does by default (the
// shell sees status 128 + N). A data file is never left half written.
void end_on_stop_signals();

// For a headless run: the signal is only noted in stop_signal(); the headless
// back end ends the run at its next look for input, so the screenshot is
// written. A second signal ends the program at once, as end_on_stop_signals.
void note_stop_signals();

// The signal noted by note_stop_signals, 0 while none came.
const volatile std::sig_atomic_t* stop_signal();

// Ends the program as `signal` does by default (after the caller's clean-up).
[[noreturn]] void end_by_signal(int signal);

}  // namespace shell
