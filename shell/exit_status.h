// How the program ends. The shell alone decides the exit status; the lower
// layers report what happened (an base::Error, a typed signal from the
// display) and the shell maps it to one of these:
//
//   an base::Error                by its kind, in exit_status_of alone
//   the shell's own EndRun{status}  x (1), or an error's status
//   display::NoMoreInput            0: the headless keys are used up
//   display::NotInitialized         255: drawing without graphics
//
// kExitStatusMeanings is the one table of what each status means: the help
// texts print it, and a test holds README.md and doc/velmora.1 to it.
#pragma once

#include <string>
#include <string_view>

#include "display/signals.h"
#include "base/error.h"

namespace shell {

enum ExitStatus : int {
  kExitDone = 0,          // finished normally (batch command done, headless keys used up)
  kExitQuit = 1,          // the user left with `x`, or no memory for the pattern map
  kExitBadInput = 2,      // bad data file, bad option, nothing written
  kExitWriteFailed = 3,   // a file, the standard output or the printer could not be written
  kExitUnreachable = 4,   // fetch: the source cannot be reached for now, or the folder is busy: try again later
  kExitNoGraphics = 255,  // graphics could not be used
};

// The status an error of `kind` ends the program with.
constexpr ExitStatus exit_status_of(base::ErrorKind kind) {
  switch (kind) {
    case base::ErrorKind::parse:
    case base::ErrorKind::read:
    case base::ErrorKind::option:
      return kExitBadInput;
    case base::ErrorKind::write:
    case base::ErrorKind::printer:
    case base::ErrorKind::installation:
      return kExitWriteFailed;
    case base::ErrorKind::resource:
      return kExitQuit;
    case base::ErrorKind::unreachable:
      return kExitUnreachable;
  }
  return kExitBadInput;
}

struct ExitStatusMeaning {
  const char* status;
  const char* meaning;
};

// Every status the program ends with, and when.
inline constexpr ExitStatusMeaning kExitStatusMeanings[] = {
    {"0", "done"},
    {"1", "left with x, or no memory for the pattern map"},
    {"2", "bad input: a bad option, or a file missing, unreadable or malformed; nothing is written"},
    {"3", "a file, the standard output or the printer could not be written, the old file is kept; or a module is missing or stale (install velmora again)"},
    {"4", "velmora fetch: for now the source cannot be reached, times out, cuts the answer or the TLS handshake short, answers 408, 429 or 5xx or with its daily limit, or asked to wait (Retry-After) and its time has not come, or another program is writing the folder; nothing is written, try again later"},
    {"255", "graphics could not be used"},
    {"129, 130, 143", "ended by SIGHUP, SIGINT or SIGTERM; the file being written is whole"},
};

// "Exit status:" and a line for each row of kExitStatusMeanings that the
// command (as typed: "velmora", "velmora fetch") can end with, for its help
// text: 1 and 255 only where they can happen, 1 without x in a batch command,
// 4 only for fetch.
std::string exit_status_help(std::string_view command = "velmora");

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
