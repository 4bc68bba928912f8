// The one error value of the program. Whatever goes wrong reading or writing a
// file, or parsing an option, is described by an Error that travels up to the
// shell unchanged; only the shell prints it (message()) and chooses the exit
// status (shell/exit_status.h).
//
// Built as its own small library (velmora_error) so that every layer can
// report with it without depending on the rest of the engine.
#pragma once

#include <string>
#include <string_view>

namespace engine {

struct Error {
  std::string file;  // the file as the user named it; "" when no file is to blame
  int line = 0;      // 1-based line of the file; 0 when no line is to blame
  std::string text;  // the offending text exactly as found (raw bytes); "" when none
  std::string what;  // the fault in words, e.g. "is not a number" or "cannot write: No space left on device"
  long offset = -1;  // byte offset in a binary file, shown instead of a line; -1 when none

  // One line for stderr: `<file>: line <n>: "<text>" <what>`, leaving out the
  // parts that are empty. The file name is made printable; the text is quoted,
  // escaped and cut by quote_text, so no byte of a file or of a name reaches
  // the terminal raw and no message grows unbounded.
  std::string message() const;
};

// `"text"` quoted for an error line: at most 40 bytes, non-printable bytes as \xNN.
std::string quote_text(std::string_view text);

// A name from outside (a file name, an option's value) made safe for a
// terminal: control bytes, DEL and the C1 controls as \xNN, the rest as it is
// (so a name in UTF-8 still reads as itself). Unlike quote_text, never cut.
std::string printable(std::string_view name);

// An Error for a failed system call: `what` is the system's reason for
// `error_number` (strerror), after `doing` and ": " when `doing` is not empty.
Error system_error(std::string file, int error_number, std::string_view doing = {});

}  // namespace engine
