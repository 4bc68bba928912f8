// The screen dump is built whole in memory (every page is the same size) and
// handed to the printer in one write, so a slow device or pipe costs one call.
#include "print/gdump.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

// SIGPIPE set to `handler` for as long as the object lives: a reader that
// quits must fail the write (EPIPE), not kill the program.
class SigpipeDisposition {
 public:
  explicit SigpipeDisposition(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, &previous_);
  }
  ~SigpipeDisposition() { sigaction(SIGPIPE, &previous_, nullptr); }
  SigpipeDisposition(const SigpipeDisposition&) = delete;
  SigpipeDisposition& operator=(const SigpipeDisposition&) = delete;

 private:
  struct sigaction previous_ {};
};

// SIGINT, SIGTERM and SIGHUP interrupt a blocked open or write for as long as
// the object lives (a FIFO nobody reads, a device whose printer is off): its
// handler only notes the signal, and the call is not restarted. At the end the
// program's own handlers come back and a noted signal is raised again for
// them, so the run ends by it as it would have anywhere else. A signal the
// program has ignored stays ignored.
class StopInterruptsIo {
 public:
  StopInterruptsIo() {
    noted_ = 0;
    struct sigaction action {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kCount; ++i) {
      sigaction(kSignals[i], nullptr, &previous_[i]);
      if (previous_[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &action, nullptr);
    }
  }
  ~StopInterruptsIo() {
    for (size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
    if (noted_ != 0) std::raise(noted_);
  }
  StopInterruptsIo(const StopInterruptsIo&) = delete;
  StopInterruptsIo& operator=(const StopInterruptsIo&) = delete;

  // The signal that came, 0 while none did.
  static int stopped() { return noted_; }

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  static constexpr size_t kCount = sizeof kSignals / sizeof kSignals[0];
  static void note(int signal) { noted_ = signal; }
  static inline volatile std::sig_atomic_t noted_ = 0;
  struct sigaction previous_[kCount] {};
};

std::string stopped_text(const char* doing) {
  const int signal = StopInterruptsIo::stopped();
  return std::string("stopped by ") + (signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP") +
         " " + doing;
}

// Writes all of `bytes` to `fd`; false with the reason in *why when a write
// fails or a stop signal came.
bool write_all(int fd, std::string_view bytes, std::string* why) {
  size_t done = 0;
  while (done < bytes.size()) {
    if (StopInterruptsIo::stopped() != 0) {
      *why = stopped_text("while the page was being sent");
      return false;
    }
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      *why = "write failed: " + errno_text();
      return false;
    }
  }
  return true;
}

bool send_to_command(std::string_view bytes, const std::string& command, base::Error* error) {
  FILE* pipe;
  {
    // The command starts with SIGPIPE at its default, whatever the program does.
    SigpipeDisposition for_the_command(SIG_DFL);
    pipe = ::popen(command.c_str(), "w");
  }
  if (pipe == nullptr) {
    *error = base::Error{command, 0, {}, "cannot start: " + errno_text()};
    return false;
  }
  SigpipeDisposition ignore(SIG_IGN);
  std::string write_error;
  bool written;
  {
    StopInterruptsIo stop;
    written = write_all(::fileno(pipe), bytes, &write_error);
  }
  int status = ::pclose(pipe);
  if (status == -1) {
    *error = base::Error{command, 0, {}, "cannot finish: " + errno_text()};
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = base::Error{command, 0, {},
                           WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                             : "ended by signal " + std::to_string(WTERMSIG(status))};
    return false;
  }
  if (!written) {
    *error = base::Error{command, 0, {}, write_error};
    return false;
  }
  return true;
}

bool send_to_path(std::string_view bytes, const std::string& path, base::Error* error) {
  SigpipeDisposition ignore(SIG_IGN);  // a FIFO or pipe whose reader quit
  StopInterruptsIo stop;
  int fd = -1;
  while (fd < 0 && StopInterruptsIo::stopped() == 0) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EINTR) {
      *error = base::Error{path, 0, {}, "cannot open: " + errno_text()};
      return false;
    }
  }
  if (fd < 0) {
    *error = base::Error{path, 0, {}, stopped_text("while waiting for the printer to open")};
    return false;
  }
  std::string why;
  bool written = write_all(fd, bytes, &why);
  if (::close(fd) != 0 && written && errno != EINTR) {
    why = "write failed: " + errno_text();
    written = false;
  }
  if (!written) *error = base::Error{path, 0, {}, why};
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

bool send_to_printer(std::string_view bytes, const std::string& dest, base::Error* error) {
  const bool sent = !dest.empty() && dest[0] == '|' ? send_to_command(bytes, dest.substr(1), error)
                                                    : send_to_path(bytes, dest, error);
  if (!sent) error->file = dest;  // the destination as the user gave it
  return sent;
}

bool gdump(const display::Graphics& g, const std::string& dest, base::Error* error) {
  return send_to_printer(gdump_bytes(g), dest, error);
}

}  // namespace print
