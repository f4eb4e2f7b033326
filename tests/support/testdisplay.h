#pragma once
// A private Xvfb display for tests that run real programs' windows, with the X tools
// that find windows by their exact name and send them keys. The display number is
// the first free one from the test's process id on, so tests run side by side.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <optional>
#include <string>

namespace mvnz::test {

class TestDisplay {
 public:
  // Starts Xvfb when the X tools are there; name() is empty and why() says what is
  // missing otherwise.
  TestDisplay() {
    for (const char* tool : {"Xvfb", "xwininfo", "xdotool"})
      if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
        why_ = std::string(tool) + " is not installed";
        return;
      }
    for (int n = 90 + (QCoreApplication::applicationPid() % 50); n < 200 && name_.isEmpty(); ++n) {
      if (QFile::exists(QString("/tmp/.X%1-lock").arg(n))) continue;
      // -noreset: a server that resets when its last client leaves refuses the next one
      // for a moment, and every X tool run here is a client that leaves.
      xvfb_.start("Xvfb", {QString(":%1").arg(n), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"});
      if (!xvfb_.waitForStarted(10000)) return;
      QDeadlineTimer deadline(15000);
      while (!deadline.hasExpired() && xvfb_.state() == QProcess::Running) {
        // Ours once its lock names it (a server another process started on the same
        // number meanwhile would end with that process) and it answers: its socket's
        // name may still be an earlier server's, which refuses the connection.
        if (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)) && LockedBy(n) == xvfb_.processId()) {
          name_ = QString(":%1").arg(n);
          if (tool("xwininfo", {"-root"})) break;
          name_.clear();
        }
        QThread::msleep(50);
      }
      if (name_.isEmpty()) xvfb_.kill(), xvfb_.waitForFinished(5000);
    }
    if (name_.isEmpty()) why_ = "Xvfb did not start";
  }
  ~TestDisplay() {
    xvfb_.terminate();
    if (!xvfb_.waitForFinished(5000)) xvfb_.kill(), xvfb_.waitForFinished(5000);
  }
  QString name() const { return name_; }
  // The process named by the lock file of display n; 0 when there is none.
  static qint64 LockedBy(int n) {
    QFile lock(QString("/tmp/.X%1-lock").arg(n));
    return lock.open(QIODevice::ReadOnly) ? lock.readAll().trimmed().toLongLong() : 0;
  }
  std::string why() const { return why_; }

  // Runs an X tool on this display; its output, or nullopt when it failed.
  std::optional<QString> tool(const QString& program, const QStringList& args) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", name_);
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(15000) || p.exitCode() != 0) return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
  }
  // The id of the window whose name is exactly name (bounded wait), or "".
  QString waitForWindow(const QString& name) const {
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
      if (auto out = tool("xwininfo", {"-name", name})) {
        const auto m = QRegularExpression("Window id: (0x[0-9a-f]+)").match(*out);
        if (m.hasMatch()) return m.captured(1);
      }
      QThread::msleep(100);
    }
    return {};
  }
  // A mapped window whose name is exactly name (bounded wait), or "".
  QString waitForVisible(const QString& name) const {
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
      if (auto out = tool("xdotool", {"search", "--onlyvisible", "--name",
                                      "^" + QRegularExpression::escape(name) + "$"})) {
        const QString id = out->split('\n', Qt::SkipEmptyParts).value(0).trimmed();
        if (!id.isEmpty()) return id;
      }
      QThread::msleep(100);
    }
    return {};
  }
  // Types text into the focused field of window.
  bool type(const QString& window, const QString& text) const {
    if (!tool("xdotool", {"windowfocus", "--sync", window})) return false;
    const bool typed = tool("xdotool", {"type", "--delay", "30", text}).has_value();
    QThread::msleep(300);
    return typed;
  }
  // The text on this display's clipboard (copied there by the program), or nullopt.
  std::optional<QString> clipboard() const { return tool("xclip", {"-o", "-selection", "clipboard"}); }
  bool keys(const QString& window, const QStringList& keys) const {
    if (!tool("xdotool", {"windowfocus", "--sync", window})) return false;
    for (const QString& k : keys) {
      if (!tool("xdotool", {"key", "--clearmodifiers", k})) return false;
      QThread::msleep(300);
    }
    return true;
  }

 private:
  QProcess xvfb_;
  QString name_;
  std::string why_;
};

}  // namespace mvnz::test
