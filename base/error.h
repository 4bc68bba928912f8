// The one error value of the program. Whatever goes wrong reading or writing a
// file, or parsing an option, is described by an Error that travels up to the
// shell unchanged; only the shell prints it (message()) and chooses the exit
// status from its kind (shell::exit_status_of in shell/exit_status.h).
//
// The foundation every layer may include: it depends on nothing of the
// program, and it is built as its own small library (velmora_error), so that
// the display, the engine and the printer report with it without depending
// on one another.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace base {

// What went wrong, in the few classes that decide how the program ends.
enum class ErrorKind : unsigned char {
  parse,     // a file's or a text's content is wrong (the default)
  read,      // a file could not be read: the message says "cannot read: <reason>"
  option,    // a command-line option or argument is wrong, or asks for the impossible
  write,     // a file or a stream could not be written: "cannot write: <reason>"
  printer,   // the printer could not be opened, reached or written
  resource,  // the machine lacks what the run needs (memory for the pattern map)
  unreachable,  // for now: a source on the network could not be reached, or asks to come back later
  installation,  // a part of the program (a module) is missing or of another version: install again
};

struct Error {
  std::string file;  // the file as the user named it; "" when no file is to blame
  int line = 0;      // 1-based line of the file; 0 when no line is to blame
  std::string text;  // the offending text exactly as found (raw bytes); "" when none
  std::string what;  // the fault in words, e.g. "is not a number" or "No space left on device"
  long offset = -1;  // byte offset in a binary file, shown instead of a line; -1 when none
  ErrorKind kind = ErrorKind::parse;

  // One line for stderr: `<file>: line <n>: "<text>" <verb><what>`, leaving out
  // the parts that are empty; the verb is "cannot read: " or "cannot write: "
  // for those kinds. The file name is made printable; the text is quoted,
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

// An Error of `kind` for a failed system call on `file`: `what` is the
// system's reason for `error_number` (strerror).
Error system_error(std::string file, int error_number, ErrorKind kind);

// The same for reading and writing, the usual two.
inline Error read_error(std::string file, int error_number) {
  return system_error(std::move(file), error_number, ErrorKind::read);
}
inline Error write_error(std::string file, int error_number) {
  return system_error(std::move(file), error_number, ErrorKind::write);
}

// An Error of `kind` with only a file and words.
inline Error error_of(ErrorKind kind, std::string file, std::string what) {
  Error error{std::move(file), 0, {}, std::move(what)};
  error.kind = kind;
  return error;
}

}  // namespace base
