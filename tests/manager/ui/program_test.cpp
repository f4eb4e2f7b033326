// The real MervaneZuri as a process (offscreen): a second copy is refused while the
// first runs (whatever the environment of each) and answers the window link; SIGTERM ends the first through the exit
// path (preferences saved, configuration untouched); a configuration path that cannot
// be read starts the program with none and says why.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QThread>

#include "library/regwrap.h"
#include "manager/filecommands.h"
#include "manager/identity.h"
#include "manager/services.h"
#include "platform/registry.h"
#include "platform/usersettings.h"
#include "platform/windowlink.h"
#include "testenv.h"

using namespace mvnz;
using namespace mvnz::manager;

namespace {

const QString kKey = QLatin1String(kManagerKey);
const QByteArray kConfig = "[CONFIGURATION]\r\nRoziRoruTitle=T\r\n\r\n[Job]\r\nTrigger=FILE\r\n\r\n";

void Start(QProcess& p, const QStringList& args = {},
           QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
  p.setProgram(QStringLiteral(MVNZ_BIN_DIR) + "/MervaneZuri");
  p.setArguments(args);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.start();
  ASSERT_TRUE(p.waitForStarted(30000));
}

// Until the program's main window is shown, start-up complete: its window link then
// answers a raise as done (before, it listens but has no window to raise).
bool WaitForWindow(QProcess& p) {
  QDeadlineTimer deadline(30000);
  while (!deadline.hasExpired() && p.state() == QProcess::Running) {
    if (windowlink::raise(WindowLinkPath(VersionText()), 1000)) return true;
    QThread::msleep(50);
  }
  return false;
}

// What the program wrote to its error output until it wrote text (the headless box
// service writes each box there), or ended, or half a minute passed.
QString WaitForSaid(QProcess& p, const QString& text) {
  QString said;
  QDeadlineTimer deadline(30000);
  while (!said.contains(text) && !deadline.hasExpired() && p.state() == QProcess::Running) {
    p.waitForReadyRead(200);
    said += QString::fromLocal8Bit(p.readAllStandardError());
  }
  return said;
}

}  // namespace

TEST(ManagerProgram, SecondCopyIsRefusedAndTheFirstEndsOnSigterm) {
  QFile f(DefaultConfigPath());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(kConfig);
  f.close();
  registry::deleteKeyTree(kKey);

  QProcess first;
  Start(first);
  ASSERT_TRUE(WaitForWindow(first)) << first.readAllStandardError().toStdString();

  QProcess second;
  Start(second);
  ASSERT_TRUE(second.waitForFinished(30000));
  EXPECT_EQ(second.exitCode(), 1);
  EXPECT_TRUE(second.readAllStandardError().contains(
      "Another instance of Configuration-Manager is already running!"));
  // Nor does another login of the same user, whatever its environment: other runtime
  // folders, another settings folder, another home.
  const QList<QList<const char*>> others = {
      {"MVNZ_RUNTIME_DIR", "XDG_RUNTIME_DIR"}, {"XDG_CONFIG_HOME"}, {"XDG_CONFIG_HOME", "HOME"}};
  for (const auto& vars : others) {
    SCOPED_TRACE(vars.first());
    QProcessEnvironment other = QProcessEnvironment::systemEnvironment();
    for (const char* var : vars) {
      const QString dir = test::makeDir(QStringLiteral("other-%1-%2").arg(&vars - others.data()).arg(var));
      ASSERT_TRUE(test::setMode(dir, 0700));
      other.insert(var, dir);
    }
    QProcess third;
    Start(third, {}, other);
    ASSERT_TRUE(third.waitForFinished(30000));
    EXPECT_EQ(third.exitCode(), 1);
    EXPECT_TRUE(third.readAllStandardError().contains(
        "Another instance of Configuration-Manager is already running!"));
  }

  // The first copy is untouched and still answers the daemon's "bring it forward".
  EXPECT_EQ(first.state(), QProcess::Running);
  EXPECT_TRUE(windowlink::raise(WindowLinkPath(VersionText())));

  first.terminate();
  ASSERT_TRUE(first.waitForFinished(30000));
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0);
  EXPECT_EQ(GetRegString(kKey, "WebUpdate"), "1");  // the exit path saved the preferences
  EXPECT_EQ(test::readFile(DefaultConfigPath()), kConfig);
}

TEST(ManagerProgram, AFolderAtTheConfigurationPathStartsWithNoneAndSaysWhy) {
  registry::deleteKeyTree(kKey);
  const QString folder = test::makeDir("folder-not-file.ini");
  QProcess p;
  Start(p, {folder});
  // The box comes once the main window is shown.
  const QString box = "Error Loading Configuration: Error loading configuration from [" + folder + "]";
  QString said = WaitForSaid(p, box);
  EXPECT_TRUE(said.contains(box)) << said.toStdString();
  EXPECT_EQ(p.state(), QProcess::Running);
  p.terminate();
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0);
  said += QString::fromLocal8Bit(p.readAllStandardError());
  EXPECT_TRUE(said.contains("is not a file")) << said.toStdString();
  EXPECT_FALSE(said.contains("Error during initialization!"));
  EXPECT_TRUE(QFileInfo(folder).isDir());
}

// Every signal that ends the manager ends it through the exit path, a closed terminal's
// SIGHUP as SIGTERM: status 0, the preferences and the side-bar states stored, the
// configuration untouched. Qt's own options on its command line are not Qt's.
TEST(ManagerProgram, EndingSignalsRunTheExitPath) {
  QFile f(DefaultConfigPath());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(kConfig);
  f.close();
  const QString userFile = usersettings::file();
  const struct {
    int signal;
    QStringList args;
  } cases[] = {
      {SIGHUP, {}}, {SIGTERM, {}}, {SIGINT, {}}, {SIGHUP, {"-platform", "xcb"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::strsignal(c.signal) + (" " + c.args.join(' ')).toStdString());
    registry::deleteKeyTree(kKey);
    QFile::remove(userFile);
    QProcess p;
    Start(p, c.args);
    ASSERT_TRUE(WaitForWindow(p)) << p.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(pid_t(p.processId()), c.signal), 0);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(GetRegString(kKey, "WebUpdate"), "1");
    EXPECT_EQ(QSettings(userFile, QSettings::IniFormat).value("Config/State1").toString(), "1");
    EXPECT_EQ(test::readFile(DefaultConfigPath()), kConfig);
  }
}

// A plug-in file cut short, as an interrupted copy leaves it, is said in the box of
// refused plug-ins with its reason; the program starts and runs without it.
TEST(ManagerProgram, APluginCutShortIsSaidAndTheProgramRuns) {
  QFile f(DefaultConfigPath());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(kConfig);
  f.close();
  registry::deleteKeyTree(kKey);
  const QString built = QStringLiteral(MVNZ_BIN_DIR);
  const QString program = test::makeDir("program");
  const QString plugins = test::makeDir("program/Plugins");
  for (const QString& dir : {program, plugins}) ASSERT_TRUE(test::setMode(dir, 0755));
  ASSERT_TRUE(QFile::copy(built + "/MervaneZuri", program + "/MervaneZuri"));
  for (const QString& p : QDir(built + "/Plugins").entryList({"*.so"}, QDir::Files)) {
    if (p != "Erase.so") {
      ASSERT_TRUE(QFile::copy(built + "/Plugins/" + p, plugins + "/" + p));
    }
  }
  {
    QFile cut(plugins + "/Erase.so");
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(test::readFile(built + "/Plugins/Erase.so").left(4096));
  }
  QProcess p;
  p.setProgram(program + "/MervaneZuri");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.start();
  ASSERT_TRUE(p.waitForStarted(30000));
  const QString box = "Error Loading Plugin: Error while loading plugin: [Erase] cut short: its segment ";
  const QString said = WaitForSaid(p, box);
  EXPECT_TRUE(said.contains(box)) << said.toStdString();
  EXPECT_EQ(said.count("Error Loading Plugin"), 1) << said.toStdString();
  ASSERT_TRUE(WaitForWindow(p)) << said.toStdString();
  p.terminate();
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
}
