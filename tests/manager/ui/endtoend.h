#pragma once
// The end-to-end tests on a private Xvfb display (testdisplay.h): the real MervaneZuri
// started on it, the configuration file it writes, and the daemon run on what was
// saved.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QStringList>
#include <sys/prctl.h>

#include <functional>
#include <optional>

#include "fixture.h"
#include "testdisplay.h"
#include "manager/identity.h"

namespace mvnz::test {

// How the real program is started: its command line, and whether without any
// capability (so file modes bind it even when the tests run as root).
struct ManagerStart {
  QStringList arguments;
  bool withoutCapabilities = false;
  QString program;  // empty: the one built here
};

inline void StartManager(QProcess& p, const QString& display, const ManagerStart& how = {}) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", display);
  env.insert("QT_QPA_PLATFORM", "xcb");
  p.setProcessEnvironment(env);
  p.setProgram(how.program.isEmpty() ? QStringLiteral(MVNZ_BIN_DIR) + "/MervaneZuri" : how.program);
  p.setArguments(how.arguments);
  if (how.withoutCapabilities) {
    // An empty bounding set, so the program keeps none across its exec.
    p.setChildProcessModifier([] {
      for (int cap = 0; cap < 64; ++cap) ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    });
  }
  p.start();
  ASSERT_TRUE(p.waitForStarted(30000));
}

// Starts the real MervaneZuri on display; the id of its main window, found by its exact
// caption, or "" (the program's error output then goes into the failure).
inline QString StartManagerWindow(QProcess& p, const TestDisplay& display, const ManagerStart& how = {}) {
  StartManager(p, display.name(), how);
  // Once mapped: keys cannot be given to a window that is not shown yet.
  const QString window = display.waitForVisible(manager::MainCaption(manager::VersionText()));
  if (window.isEmpty()) {
    const bool ended = p.waitForFinished(1000);  // reads what it wrote
    ADD_FAILURE() << "no main window" << (ended ? ", ended with " + std::to_string(p.exitCode()) : std::string())
                  << ": " << p.readAllStandardError().toStdString();
  }
  return window;
}

// Answers the box that a save succeeded.
inline void AcknowledgeSaved(const TestDisplay& display, QProcess& manager) {
  const QString saved = display.waitForWindow("Settings Saved");
  ASSERT_FALSE(saved.isEmpty()) << manager.readAllStandardError().toStdString();
  ASSERT_TRUE(display.keys(saved, {"Return"}));
}

// Quits the manager with Ctrl+Q in window; it ends with status 0.
inline void QuitManager(const TestDisplay& display, const QString& window, QProcess& manager) {
  ASSERT_TRUE(display.keys(window, {"ctrl+q"}));
  ASSERT_TRUE(manager.waitForFinished(30000));
  EXPECT_EQ(manager.exitCode(), 0);
}

// Saves with Ctrl+S in window, answers the box that says so, then quits the manager.
inline void SaveAndQuit(const TestDisplay& display, const QString& window, QProcess& manager) {
  ASSERT_TRUE(display.keys(window, {"ctrl+s"}));
  ASSERT_NO_FATAL_FAILURE(AcknowledgeSaved(display, manager));
  ASSERT_NO_FATAL_FAILURE(QuitManager(display, window, manager));
}

// The file as the manager writes it, with one job "Mover" that Relocates the files
// matching filter from in to done.
inline QByteArray Canonical(const QString& in, const QString& done, const QString& logs, const QString& filter) {
  QStringList l = {";", ";", "; Mervane Zuri - Configuration File", ";", "; Mervane Zuri v1.0.0",
                   ";", "", "[CONFIGURATION]", "RoziRoruTitle=End to end", "LogDirectory=" + logs,
                   "EnableLogging=1", "AutoLogInternalCommands=0", "InitialGlobalsValue="};
  for (int i = 0; i < 15; ++i) l << "GlobalConstant=";
  l << "AutoStart=1" << "AutoStartState=4" << "" << "[Mover]" << "Trigger=FILE" << "RunDays=1111111"
    << "Description=moves text files" << "ScanDirectory=" + in << "IncludeSubdir=0" << "OldestFirst=1"
    << "InputFilter=" + filter << "RejectFilter=" << "SkipRejected=True" << "RemoveRejected=False"
    << "MoveRejected=False" << "MoveRejectedDirectory=" << "Interval=1" << "StableTimer=-1"
    << "SingleFileHandling=0" << "InitialLocalsValue=0";
  QStringList relocate = {"<SCANPATHFILENAME>", done + "/<FILENAME>", "0", "1"};
  while (relocate.size() < 30) relocate << QString();
  l << "Command=Relocate]~[" + relocate.join("]~[");
  for (int i = 0; i < 15; ++i) l << "Constant=";
  l << "Enabled=1" << "" << ";" << "; End of Mervane Zuri - Configuration File" << ";" << "";
  return l.join("\r\n").toUtf8() + "\r\n";
}

// Runs the real mvnd (no display) until done() holds or a minute passed, then ends it.
inline void RunDaemonUntil(const std::function<bool()>& done) {
  QProcess mvnd;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("MVNZ_SYSTEMCTL", "/bin/true");
  mvnd.setProcessEnvironment(env);
  mvnd.start(QStringLiteral(MVNZ_BIN_DIR) + "/mvnd", QStringList{});
  ASSERT_TRUE(mvnd.waitForStarted(30000));
  QDeadlineTimer deadline(60000);
  while (!deadline.hasExpired() && !done()) QThread::msleep(50);
  mvnd.terminate();
  ASSERT_TRUE(mvnd.waitForFinished(30000));
}

// The real mvnd, run on the saved file, moves a new file "order.txt" from in to done.
inline void ExpectDaemonMovesAnOrder(const QString& in, const QString& done) {
  ASSERT_NO_FATAL_FAILURE(PutFile(in + "/order.txt", "order"));
  RunDaemonUntil([&] { return QFile::exists(done + "/order.txt"); });
  EXPECT_EQ(readFile(done + "/order.txt"), "order");
  EXPECT_FALSE(QFile::exists(in + "/order.txt"));
}

}  // namespace mvnz::test
