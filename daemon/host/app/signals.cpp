#include "signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <initializer_list>

namespace mvnz::mvnd {

namespace {

int g_pipe[2] = {-1, -1};
// A SIGHUP taken before the self-pipe exists.
volatile sig_atomic_t g_heldReload = 0;

void OnEarlyReload(int) { g_heldReload = 1; }

// Lets the signals through that the starting process may have left blocked.
void Unblock(std::initializer_list<int> which) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : which) sigaddset(&set, s);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// Passes the signal's number on; the event loop does the work.
void OnSignal(int signo) {
  const int saved = errno;
  const char b = char(signo);
  [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &b, 1);
  errno = saved;
}

}  // namespace

void HoldReloadSignal() {
  struct sigaction sa = {};
  sa.sa_handler = OnEarlyReload;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGHUP, &sa, nullptr);
  Unblock({SIGHUP});
}

bool InstallSignals(QObject* owner, std::function<void()> onStop, std::function<void()> onReload) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0)
    return false;
  auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner,
                   [onStop = std::move(onStop), onReload = std::move(onReload)] {
                     bool stop = false, reload = false;
                     char buf[64];
                     ssize_t n;
                     while ((n = ::read(g_pipe[0], buf, sizeof buf)) > 0)
                       for (ssize_t i = 0; i < n; ++i) (buf[i] == SIGHUP ? reload : stop) = true;
                     if (stop)
                       onStop();
                     else if (reload)
                       onReload();
                   });
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  // A closed stderr or socket must give an error, not end the daemon.
  ::signal(SIGPIPE, SIG_IGN);
  const bool ok = ::sigaction(SIGTERM, &sa, nullptr) == 0 &&
                  ::sigaction(SIGINT, &sa, nullptr) == 0 && ::sigaction(SIGHUP, &sa, nullptr) == 0;
  Unblock({SIGTERM, SIGINT, SIGHUP});
  // A reload held since the start is answered like one arriving now.
  if (g_heldReload) OnSignal(SIGHUP);
  return ok;
}

}  // namespace mvnz::mvnd
