/*
 * Runs the real mvnd binary for tests and talks to its status listener. The constructor writes the
 * configuration, stores a free port as StatusPort, starts the binary and polls that port until it
 * accepts. Curl and Exchange then use that port, and Finish or the destructor end the process with
 * SIGTERM, falling back to SIGKILL. SystemLog reads today's dated log under the test root, and
 * WaitForLine polls it.
 */
#include "mvnd_process.h"

#include <sys/socket.h>

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "daemon/status.h"
#include "library/regwrap.h"
#include "testenv.h"

namespace mvnz::mvnd::test {

// Port 0 lets the kernel pick one; the probe closes when it goes out of scope, so the port is free
// again but not reserved.
quint16 FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

QString SystemLogPath() {
  return QDir(mvnz::test::rootDir())
      .filePath(QStringLiteral("logs/") + QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")) +
                QStringLiteral("/System.log"));
}

QStringList SystemLog() {
  QFile f(SystemLogPath());
  QStringList out;
  if (!f.open(QIODevice::ReadOnly)) return out;
  // Each message is the text after the first "] "; a line like "[x] Processing Started" gives
  // "Processing Started", and lines without "] " are dropped.
  for (QByteArray line : f.readAll().split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    const int at = line.indexOf("] ");
    if (at >= 0) out << QString::fromUtf8(line.mid(at + 2));
  }
  return out;
}

bool WaitForLine(const QString& line) {
  QDeadlineTimer deadline(30000);
  // Polls every 100 ms for up to 30 s, rereading the whole file each time.
  while (!deadline.hasExpired()) {
    if (SystemLog().contains(line)) return true;
    QThread::msleep(100);
  }
  return false;
}

QStringList StatusConfig(bool autoStart) {
  const QString logDir = QDir(mvnz::test::rootDir()).filePath(QStringLiteral("logs"));
  return {QStringLiteral("[CONFIGURATION]"),
          QStringLiteral("LogDirectory=") + logDir,
          QStringLiteral("EnableLogging=1"),
          QStringLiteral("AutoStart=") + (autoStart ? "1" : "0"),
          QStringLiteral("AutoStartState=4"),
          QString(),
          QStringLiteral("[Job]"),
          QStringLiteral("Description=the job"),
          QStringLiteral("Trigger=TIME"),
          QStringLiteral("Interval=3600"),
          QStringLiteral("Enabled=1"),
          QString()};
}

MvndProcess::MvndProcess(const QStringList& config, bool keepStderr) {
  QFile f(
      QDir(mvnz::test::makeDir(QStringLiteral("windows"))).filePath(QStringLiteral("MVNZuri.ini")));
  // If the file cannot be opened nothing is written, and mvnd is still started.
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    for (const QString& l : config) f.write((l + QStringLiteral("\r\n")).toUtf8());
  f.close();
  port_ = FreePort();
  // Saved before the start so mvnd reads this port when it starts listening.
  SaveRegString(StatusSettingsKey(), QStringLiteral("StatusPort"), QString::number(port_));
  process_.setProcessChannelMode(keepStderr ? QProcess::SeparateChannels
                                            : QProcess::ForwardedErrorChannel);
  process_.start(QStringLiteral(MVNZ_BIN_DIR "/mvnd"), {});
  // started_ stays false if the binary does not start, exits, or no connection succeeds within 60
  // s.
  if (!process_.waitForStarted(20000)) return;
  QDeadlineTimer deadline(60000);
  while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port_);
    if (probe.waitForConnected(500)) {
      started_ = true;
      return;
    }
    QThread::msleep(100);
  }
}

MvndProcess::~MvndProcess() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  // Waits up to 20 s after SIGTERM before SIGKILL.
  if (!process_.waitForFinished(20000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

QByteArray MvndProcess::Finish() {
  if (process_.state() != QProcess::NotRunning) {
    process_.terminate();
    if (!process_.waitForFinished(20000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  // Holds data only with keepStderr; otherwise stderr was forwarded and this is empty.
  return process_.readAllStandardError();
}

QByteArray MvndProcess::Curl(const QString& path) const {
  QProcess curl;
  curl.start(QStringLiteral("curl"),
             {QStringLiteral("-s"), QStringLiteral("-i"), QStringLiteral("--noproxy"),
              QStringLiteral("*"), QStringLiteral("--max-time"), QStringLiteral("30"),
              QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path)});
  // curl's own 30 s limit ends it before this 40 s wait does.
  curl.waitForFinished(40000);
  return curl.readAllStandardOutput();
}

QByteArray MvndProcess::Exchange(const QList<QByteArray>& chunks, int pauseMs,
                                 bool halfClose) const {
  QTcpSocket s;
  s.connectToHost(QHostAddress::LocalHost, port_);
  // The literal text is returned as the reply when no connection is made.
  if (!s.waitForConnected(10000)) return "no connection";
  for (qsizetype i = 0; i < chunks.size(); ++i) {
    if (i > 0 && pauseMs > 0) QThread::msleep(pauseMs);
    s.write(chunks[i]);
    s.waitForBytesWritten(5000);
  }
  // SHUT_WR on the raw descriptor lets the server read end of input while the reply can still
  // arrive.
  if (halfClose) ::shutdown(int(s.socketDescriptor()), SHUT_WR);
  QByteArray got;
  QDeadlineTimer deadline(30000);
  while (s.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
    s.waitForReadyRead(200);
    got += s.readAll();
  }
  // The last readAll collects bytes that arrived as the connection closed.
  return got + s.readAll();
}

}  // namespace mvnz::mvnd::test
