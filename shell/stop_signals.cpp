// The stop signal handlers. Only async-signal-safe calls here: unlink (inside
// store::remove_temporary_file), sigaction, raise.
#include "shell/stop_signals.h"

#include <unistd.h>

#include <cstdlib>

#include "store/fileio.h"

namespace shell {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t g_stop_signal = 0;

void install(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int s : kStopSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;
  for (int s : kStopSignals) {
    struct sigaction old {};
    sigaction(s, nullptr, &old);
    // An ignored signal stays ignored (nohup, background jobs of a script).
    if (old.sa_handler != SIG_IGN) sigaction(s, &action, nullptr);
  }
}

void end_now(int signal) {
  store::remove_temporary_file();
  end_by_signal(signal);
}

void note(int signal) {
  if (g_stop_signal != 0) end_now(signal);  // asked twice: do not wait any longer
  g_stop_signal = signal;
}

}  // namespace

void end_on_stop_signals() { install(end_now); }

void note_stop_signals() { install(note); }

const volatile std::sig_atomic_t* stop_signal() { return &g_stop_signal; }

void end_by_signal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal);
  _exit(128 + signal);  // the signal was ignored by its default action: end anyway
}

}  // namespace shell
