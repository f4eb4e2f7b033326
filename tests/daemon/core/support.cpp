/*
 * Support code for the daemon core tests: it writes configurations with CR LF line ends, reads log
 * files back as bare messages, and builds RoziRoruner command lines and whole configurations from
 * sections. TestDaemon wires an in-process Daemon to a RecordingUi and the test's config file,
 * while RunMvndUntil starts the built mvnd as a child process and polls a condition. A test builds
 * a configuration, writes it with WriteCrlf, runs the daemon, then reads its logs under DayFolder
 * with LogMessages.
 */
#include "support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include "daemon/config.h"
#include "testenv.h"

namespace mvnz::mvnd::test {

void WriteCrlf(const QString& path, const QStringList& lines) {
  QFile f(path);
  // If the file cannot be opened nothing is written and no failure is reported, so the next read
  // finds the old file or none.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  for (const QString& l : lines) f.write((l + QStringLiteral("\r\n")).toUtf8());
}

QStringList LogMessages(const QString& file) {
  QFile f(file);
  QStringList out;
  if (!f.open(QIODevice::ReadOnly)) return out;
  for (QByteArray line : f.readAll().split('\n')) {
    if (line.isEmpty()) continue;
    if (line.endsWith('\r')) line.chop(1);
    // Only the first "] " counts, so brackets later in a message stay; a line without one is kept
    // whole.
    const int at = line.indexOf("] ");
    out << QString::fromUtf8(at >= 0 ? line.mid(at + 2) : line);
  }
  return out;
}

QString DayFolder(const QString& logDir) {
  // Today's date is taken at each call, e.g. logs/2024/05/07 shape, so a run that passes midnight
  // looks in the next day's folder.
  return QDir(logDir).filePath(QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")));
}

TestDaemon::TestDaemon() : ui(std::make_shared<RecordingUi>()) {
  configPath =
      QDir(mvnz::test::makeDir(QStringLiteral("windows"))).filePath(QStringLiteral("MVNZuri.ini"));
  logDir = QDir(mvnz::test::rootDir()).filePath(QStringLiteral("logs"));
  d.SetUi(ui);
  d.settings.ConfigPath = configPath;
  d.settings.SettingsKeySuffix = QStringLiteral("1");
  d.AllowDoEvents = false;
  // Exits are only recorded, so a test can check the status and keep using the daemon.
  d.ExitHook = [this](int status) { exits << status; };
}

void TestDaemon::Load(const QStringList& lines) {
  WriteCrlf(configPath, lines);
  ReloadConfiguration(d);
  // Set after the reload, as an initialised daemon would leave it.
  d.run.DaemonInitialized = true;
}

QStringList TestDaemon::SystemLog() const {
  return LogMessages(QDir(DayFolder(logDir)).filePath(QStringLiteral("System.log")));
}


QProcessEnvironment MvndEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("MVNZ_SYSTEMCTL"), QStringLiteral("/bin/true"));
  env.remove(QStringLiteral("MVNZ_RUNNING_AS_SERVICE"));
  return env;
}

int RunMvndUntil(const std::function<bool()>& done, QByteArray* errors,
                 const QString& workingDir) {
  QProcess p;
  p.setProgram(MVNZ_BIN_DIR "/mvnd");
  p.setProcessEnvironment(MvndEnvironment());
  if (!workingDir.isEmpty()) p.setWorkingDirectory(workingDir);
  p.start();
  if (!p.waitForStarted(60000)) return -1;
  QElapsedTimer t;
  t.start();
  // done() is checked before each 50 ms wait; the loop also stops when mvnd ends on its own or a
  // minute passes.
  while (t.elapsed() < 60000 && p.state() == QProcess::Running && !done())
    p.waitForFinished(50);
  p.terminate();
  // A process that already stopped counts as ended without another wait.
  const bool ended = p.state() == QProcess::NotRunning || p.waitForFinished(60000);
  if (errors) *errors = p.readAllStandardError();
  return ended ? p.exitCode() : -1;
}

QStringList AsNobody(const QStringList& command) {
  return QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"} + command;
}

QString NobodysFolder(const QString& relative, unsigned mode) {
  const QString dir = mvnz::test::makeDir(relative);
  if (!mvnz::test::giveToNobody(dir) || !mvnz::test::setMode(dir, mode))
    ADD_FAILURE() << "cannot hand " << dir.toStdString() << " to the user nobody";
  return dir;
}

QString CommandLine(const QString& name, const QStringList& params) {
  QStringList p = params;
  while (p.size() < 30) p << QString();
  return QStringLiteral("Command=") + name + QStringLiteral("]~[") + p.join(QStringLiteral("]~["));
}

namespace {

// The [CONFIGURATION] section's settings, logging into logDir.
QStringList Settings(const QString& logDir, bool logInternal) {
  return {QStringLiteral("; test configuration"), QStringLiteral("[CONFIGURATION]"),
          QStringLiteral("LogDirectory=") + logDir, QStringLiteral("EnableLogging=1"),
          QStringLiteral("AutoLogInternalCommands=") + (logInternal ? u'1' : u'0')};
}

}  // namespace

QStringList Config(const QString& logDir, const QStringList& sections) {
  return Settings(logDir, false) + QStringList{QString()} + sections;
}

QStringList StartingConfig(const QString& logDir, const QStringList& sections, bool logInternal) {
  return Settings(logDir, logInternal) +
         QStringList{QStringLiteral("AutoStart=1"), QStringLiteral("AutoStartState=4"), QString()} +
         sections;
}

}  // namespace mvnz::mvnd::test
