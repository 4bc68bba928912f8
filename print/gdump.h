// The screen dump for an 8-pin Epson-compatible dot-matrix printer: the chart
// as a bit image turned a quarter turn clockwise, one dot for every pixel that
// is not background, and where that byte stream is sent.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "display/graphics.h"
#include "base/error.h"

namespace print {

// Every dump has this size: preamble 7, 160 bands of 966, form feed 1.
constexpr size_t kGdumpSize = 7 + 160 * 966 + 1;  // 154,568
constexpr int kBandCount = 160;
constexpr int kBandSize = 966;  // ESC L nL nH, 960 column bytes, CR LF

// The whole printer stream for `screen`, byte for byte as it goes to the printer.
std::string gdump_bytes(const display::Screen& screen);
// The printer stream for the screen of `g` (any non-zero pixel prints).
std::string gdump_bytes(const display::Graphics& g);

// The destination in force: `option_value` (--printer) if not empty, else the
// environment variable VELMORA_PRINTER if set and not empty, else "PRN".
std::string printer_destination(const std::string& option_value);

// Sends `bytes` to `dest`: a path opened for binary writing (file or device),
// or "|COMMAND", run by /bin/sh with the bytes on its standard input. False,
// with *error naming `dest` and the reason, when it cannot be opened, a write
// or the close fails, or the command does not exit with status 0. SIGINT,
// SIGTERM and SIGHUP end a blocked open or write (false, the reason naming the
// signal), and are then raised again for the program's own handlers.
bool send_to_printer(std::string_view bytes, const std::string& dest, base::Error* error);

// The `p` command's dump: the screen of `g` to `dest`. False with the reason
// in *error; what the program does then is the shell's to decide.
bool gdump(const display::Graphics& g, const std::string& dest, base::Error* error);

}  // namespace print
