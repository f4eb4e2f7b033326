#pragma once
// A private X server (Xvfb) with one screen, for runs of the real programs on a live
// display: it picks a free display number itself (-displayfd) and says it once it
// accepts connections.
#include <QProcess>
#include <QString>

namespace mvnz::test {

class XServer {
 public:
  XServer() {
    xvfb_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp",
                         "-noreset"});
    if (!xvfb_.waitForStarted(10000)) return;
    while (!xvfb_.canReadLine() && xvfb_.waitForReadyRead(30000)) {
    }
    const QByteArray number = xvfb_.readLine().trimmed();
    if (!number.isEmpty()) name_ = ":" + QString::fromLatin1(number);
  }
  ~XServer() {
    xvfb_.terminate();
    if (!xvfb_.waitForFinished(5000)) xvfb_.kill(), xvfb_.waitForFinished(5000);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  // ":N"; "" when it did not start.
  QString name() const { return name_; }

 private:
  QProcess xvfb_;
  QString name_;
};

}  // namespace mvnz::test
