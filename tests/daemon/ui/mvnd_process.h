#pragma once
// Runs the real mvnd in the test's own folders: a configuration in windir, the
// status listener on a free port of 127.0.0.1.
#include <QByteArray>
#include <QProcess>
#include <QStringList>

namespace mvnz::mvnd::test {

// A port of 127.0.0.1 that nothing listens on right now.
quint16 FreePort();

class MvndProcess {
 public:
  // Writes the configuration (CR LF lines) and the status port, starts mvnd and
  // waits (bounded) until its status listener accepts connections.
  // With keepStderr what mvnd writes to stderr is kept for Finish instead of passed on.
  explicit MvndProcess(const QStringList& config, bool keepStderr = false);
  ~MvndProcess();
  // Ends mvnd (SIGTERM, bounded wait) and returns what it wrote to stderr.
  QByteArray Finish();
  bool Started() const { return started_; }
  quint16 Port() const { return port_; }
  qint64 Pid() const { return process_.processId(); }
  // The running program (to signal it, or to wait for its end and read its status).
  QProcess& Process() { return process_; }
  // curl's output of http://127.0.0.1:<port><path>, headers included.
  QByteArray Curl(const QString& path) const;
  // Sends the chunks (pausing between them) on one connection and returns every byte
  // received until the daemon closes it; with halfClose the client closes its sending
  // side after the last chunk.
  QByteArray Exchange(const QList<QByteArray>& chunks, int pauseMs = 0,
                      bool halfClose = false) const;

 private:
  QProcess process_;
  quint16 port_ = 0;
  bool started_ = false;
};

// Today's system log in the test's folder "logs", and its messages, oldest first.
QString SystemLogPath();
QStringList SystemLog();
// Waits (bounded) until the system log holds line; true once it does.
bool WaitForLine(const QString& line);

// A configuration without auto-start (stopped) or auto-starting hidden (running),
// with one enabled TIME RoziRoruner.
QStringList StatusConfig(bool autoStart);

}  // namespace mvnz::mvnd::test
