// The screen dump is built whole in memory (every page is the same size) and
// handed to the printer in one write, so a slow device or pipe costs one call.
#include "print/gdump.h"

#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace print {

namespace {

// Two line ends at the spacing in force, then ESC A 4: line spacing 4/72 inch,
// exactly the four pins a band uses, so bands meet without gap or overlap.
constexpr char kPreamble[] = {'\r', '\n', '\r', '\n', 0x1B, 'A', 0x04};
// ESC L 192 3: double-density bit image of 192 + 3 * 256 = 960 columns.
constexpr char kBandHead[] = {0x1B, 'L', static_cast<char>(0xC0), 0x03};

std::string errno_text() { return std::strerror(errno); }

bool send_to_command(std::string_view bytes, const std::string& command, engine::Error* error) {
  FILE* pipe = ::popen(command.c_str(), "w");
  if (pipe == nullptr) {
    *error = engine::Error{command, 0, {}, "cannot start: " + errno_text()};
    return false;
  }
  // A command that stops reading must not kill the program; the write then
  // fails with EPIPE instead. Set after popen so the command keeps the default.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous);
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), pipe) == bytes.size();
  written = std::fflush(pipe) == 0 && written;
  std::string write_error = written ? "" : errno_text();
  int status = ::pclose(pipe);
  sigaction(SIGPIPE, &previous, nullptr);
  if (status == -1) {
    *error = engine::Error{command, 0, {}, "cannot finish: " + errno_text()};
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = engine::Error{command, 0, {},
                           WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                             : "ended by signal " + std::to_string(WTERMSIG(status))};
    return false;
  }
  if (!written) {
    *error = engine::Error{command, 0, {}, "write failed: " + write_error};
    return false;
  }
  return true;
}

bool send_to_path(std::string_view bytes, const std::string& path, engine::Error* error) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    *error = engine::Error{path, 0, {}, "cannot open: " + errno_text()};
    return false;
  }
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (!written) *error = engine::Error{path, 0, {}, "write failed: " + errno_text()};
  if (std::fclose(out) != 0 && written) {
    *error = engine::Error{path, 0, {}, "write failed: " + errno_text()};
    written = false;
  }
  return written;
}

}  // namespace

std::string gdump_bytes(const display::Screen& screen) {
  std::string out(kGdumpSize, '\0');
  char* p = out.data();
  std::memcpy(p, kPreamble, sizeof kPreamble);
  p += sizeof kPreamble;
  for (int lineno = 0; lineno < kBandCount; ++lineno) {
    std::memcpy(p, kBandHead, sizeof kBandHead);
    p += sizeof kBandHead;
    // Row 479 first, at the left margin; the band's leftmost column fires the top pin.
    for (int y = display::kHeight - 1; y >= 0; --y) {
      const uint8_t* q = &screen.px[static_cast<size_t>(y) * display::kWidth + 4 * lineno];
      char c = static_cast<char>((q[0] ? 0x80 : 0) | (q[1] ? 0x40 : 0) | (q[2] ? 0x20 : 0) |
                                 (q[3] ? 0x10 : 0));
      *p++ = c;
      *p++ = c;
    }
    *p++ = '\r';
    *p++ = '\n';
  }
  *p++ = '\x0c';
  return out;
}

std::string gdump_bytes(const display::Graphics& g) { return gdump_bytes(g.screen); }

std::string printer_destination(const std::string& option_value) {
  if (!option_value.empty()) return option_value;
  const char* env = std::getenv("VELMORA_PRINTER");
  if (env != nullptr && *env != '\0') return env;
  return "PRN";
}

bool send_to_printer(std::string_view bytes, const std::string& dest, engine::Error* error) {
  const bool sent = !dest.empty() && dest[0] == '|' ? send_to_command(bytes, dest.substr(1), error)
                                                    : send_to_path(bytes, dest, error);
  if (!sent) error->file = dest;  // the destination as the user gave it
  return sent;
}

bool gdump(const display::Graphics& g, const std::string& dest, engine::Error* error) {
  return send_to_printer(gdump_bytes(g), dest, error);
}

}  // namespace print
