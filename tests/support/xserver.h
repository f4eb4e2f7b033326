#pragma once
// A private X server (Xvfb) with one screen, for runs of the real programs on a live
// display: it picks a free display number itself (-displayfd) and says it once it
// accepts connections. Reset::WhenIdle makes it reset itself whenever its last client
// leaves, as an X server does by default.
#include <signal.h>

#include <QProcess>
#include <QString>

namespace mvnz::test {

class XServer {
 public:
  enum class Reset { Never, WhenIdle };
  explicit XServer(Reset reset = Reset::Never) {
    QStringList args = {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"};
    if (reset == Reset::Never) args << "-noreset";
    xvfb_.start("Xvfb", args);
    if (!xvfb_.waitForStarted(10000)) return;
    while (!xvfb_.canReadLine() && xvfb_.waitForReadyRead(30000)) {
    }
    const QByteArray number = xvfb_.readLine().trimmed();
    if (!number.isEmpty()) name_ = ":" + QString::fromLatin1(number);
  }
  ~XServer() {
    resume();
    xvfb_.terminate();
    if (!xvfb_.waitForFinished(5000)) xvfb_.kill(), xvfb_.waitForFinished(5000);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  // ":N"; "" when it did not start.
  QString name() const { return name_; }
  // Stops the server (SIGSTOP), as a suspended one is: the kernel still accepts
  // connections to its socket, and nothing ever answers them. resume() continues it.
  bool freeze() { return signal(SIGSTOP); }
  bool resume() { return signal(SIGCONT); }

 private:
  bool signal(int number) {
    const qint64 pid = xvfb_.processId();
    return pid > 0 && ::kill(pid_t(pid), number) == 0;
  }
  QProcess xvfb_;
  QString name_;
};

}  // namespace mvnz::test
