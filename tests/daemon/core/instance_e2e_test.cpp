// The real mvnd program at its start: one daemon per configuration whatever the
// environment of each, the program's name, the questions that only answer, a reload
// signal during start-up, and the accounts an installation accepts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cstring>
#include <functional>

#include "platform/paths.h"
#include "support.h"
#include "testenv.h"

using namespace mvnz::mvnd::test;

namespace {

// Generous: the machine is shared by several builds at once.
constexpr int kWaitMs = 60000;
const QString kMvnd = QStringLiteral(MVNZ_BIN_DIR "/mvnd");

QStringList FilesIn(const QString& dir) { return QDir(dir).entryList(QDir::Files, QDir::Name); }

// A private folder of the test's own, as a runtime folder must be.
QString PrivateDir(const QString& name) {
  const QString dir = mvnz::test::makeDir(name);
  EXPECT_TRUE(mvnz::test::setMode(dir, 0700));
  return dir;
}

// The test's configuration and logs, and the mvnd processes it started (ended at the
// end of the test).
struct Rig {
  QString logDir = QDir(mvnz::test::rootDir()).filePath("logs");
  QString config = mvnz::paths::configFile();
  QString hot = mvnz::test::makeDir("hot"), out = mvnz::test::makeDir("out");
  std::vector<std::unique_ptr<QProcess>> processes;

  // A daemon that starts at once and moves every .txt file of hot to out.
  void WriteMover() {
    WriteCrlf(config,
              StartingConfig(logDir, {"[Mover]", "Trigger=FILE", "ScanDirectory=" + hot,
                                      "InputFilter=\\.txt$", "Interval=1", "StableTimer=-1",
                                      CommandLine("Relocate", {"<ScanPathFileName>",
                                                               out + "/<FileName>", "0", "1"}),
                                      "Enabled=1"}));
  }
  QProcess* Start(const QStringList& args = {}, QProcessEnvironment env = MvndEnvironment(),
                  const QString& program = kMvnd) {
    auto* p = new QProcess;
    processes.emplace_back(p);
    p->setProcessEnvironment(env);
    p->start(program, args);
    EXPECT_TRUE(p->waitForStarted(kWaitMs));
    return p;
  }
  // Runs mvnd to its end: its exit status (-1 when it did not end).
  int Run(QProcess* p) { return p->waitForFinished(kWaitMs) ? p->exitCode() : -1; }
  QStringList SystemLog() const {
    return LogMessages(QDir(DayFolder(logDir)).filePath("System.log"));
  }
  ~Rig() {
    for (auto& p : processes)
      if (p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(kWaitMs)) p->kill();
        p->waitForFinished(kWaitMs);
      }
  }
};

QProcessEnvironment WithRuntime(const QString& runtime, const QString& xdg) {
  QProcessEnvironment env = MvndEnvironment();
  env.insert("MVNZ_RUNTIME_DIR", runtime);
  env.insert("XDG_RUNTIME_DIR", xdg);
  return env;
}

}  // namespace

// A service's daemon and one started from a login shell name different runtime folders:
// the second still ends at once, naming the first, and every file is moved once.
TEST(MvndInstance, OneDaemonPerConfigurationWhateverTheRuntimeFolder) {
  Rig rig;
  rig.WriteMover();
  QProcess* first = rig.Start({}, WithRuntime(PrivateDir("svc-run"), PrivateDir("svc-xdg")));
  ASSERT_TRUE(waitFor([&] { return rig.SystemLog().contains("Processing Started"); }))
      << rig.SystemLog().join('\n').toStdString();
  QProcess* second = rig.Start({}, WithRuntime(PrivateDir("shell-run"), PrivateDir("shell-xdg")));
  EXPECT_EQ(rig.Run(second), 2);
  EXPECT_EQ(QString::fromLocal8Bit(second->readAllStandardError()),
            QStringLiteral("mvnd: another instance of the daemon is running on [%1] (process %2)\n")
                .arg(rig.config)
                .arg(first->processId()));

  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    QFile f(rig.hot + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(name);
  }
  ASSERT_TRUE(waitFor([&] { return FilesIn(rig.out).size() == 3; }));
  EXPECT_TRUE(FilesIn(rig.hot).isEmpty());
  EXPECT_EQ(first->state(), QProcess::Running);
  EXPECT_EQ(rig.SystemLog().count("Daemon initialized"), 1);
}

// Only "mvnd" or "mvnd.exe", each in any case, is the daemon; an accepted copy here
// removes a service that is not installed (status 5), a refused one ends with 2.
TEST(MvndInstance, ProgramName) {
  const struct {
    const char* name;
    int status;
  } cases[] = {{"mvnd.bak", 2}, {"mvndcopy", 2}, {"mvnd.exe.bak", 2},
               {"MVND.EXE", 5}, {"mvnd.exe", 5}, {"MVND", 5}};
  Rig rig;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString copy = mvnz::test::makeDir(QStringLiteral("named-%1").arg(c.name)) + "/" + c.name;
    ASSERT_TRUE(QFile::copy(kMvnd, copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess* p = rig.Start({"-uninstall]~[ServiceName=MVNDZuri"}, MvndEnvironment(), copy);
    EXPECT_EQ(rig.Run(p), c.status);
    EXPECT_EQ(p->readAllStandardError().contains("must be named mvnd"), c.status == 2);
  }
}

// Asking for help or the version answers and ends, whatever follows the question: no
// job runs, no log is written.
TEST(MvndInstance, HelpAndVersionOnlyAnswer) {
  const struct {
    QStringList args;
    const char* says;
  } cases[] = {{{"--help"}, "Usage: mvnd"},
               {{"-h"}, "Usage: mvnd"},
               {{"--version"}, "mvnd 1.0."},
               {{"--help", "install"}, "Usage: mvnd"},
               {{"--version", "--help"}, "mvnd 1.0."}};
  Rig rig;
  rig.WriteMover();
  QFile f(rig.hot + "/waiting.txt");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    QProcess* p = rig.Start(c.args);
    EXPECT_EQ(rig.Run(p), 0);
    EXPECT_TRUE(p->readAllStandardOutput().startsWith(c.says));
  }
  EXPECT_EQ(FilesIn(rig.hot), QStringList{"waiting.txt"});
  EXPECT_FALSE(QDir(rig.logDir).exists());
}

// The service manager's notification socket: a datagram socket the test binds.
struct NotifySocket {
  QString path = QDir(mvnz::test::rootDir()).filePath("notify");
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  NotifySocket() {
    QFile::remove(path);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  ~NotifySocket() { ::close(fd); }
  // True once a datagram saying READY=1 has come.
  bool Ready() {
    char buf[256];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    return n > 0 && QByteArray(buf, int(n)).split('\n').contains("READY=1");
  }
};

// A reload asked for while the daemon starts (here during the settle wait for its
// freshly written file, or before its program even runs) does not end it: it is done
// once the start-up is complete. The service manager takes the daemon as started (its
// start request returns) only once a reload can no longer end it, at once as it says so.
TEST(MvndInstance, SighupDuringStartupIsAReloadAfterIt) {
  const struct {
    const char* name;
    int afterMs;
    bool blockedAtStart;  // the signal reaches the program before its first instruction
    bool atReady;         // the signal follows the daemon's word that it has started
  } cases[] = {{"0.3 s", 300, false, false}, {"5 ms", 5, true, false}, {"ready", 0, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.logDir = mvnz::test::makeDir(QStringLiteral("logs-%1").arg(&c - cases));
    QProcessEnvironment env = MvndEnvironment();
    env.remove("MVNZ_CONFIG_SETTLE_MS");  // the real settle rule: 0.5 s for a fresh file
    NotifySocket notify;
    if (c.atReady) env.insert("NOTIFY_SOCKET", notify.path);
    rig.WriteMover();
    QProcess* p = new QProcess;
    rig.processes.emplace_back(p);
    p->setProcessEnvironment(env);
    if (c.blockedAtStart)
      p->setChildProcessModifier([] {
        sigset_t hup;
        sigemptyset(&hup);
        sigaddset(&hup, SIGHUP);
        sigprocmask(SIG_BLOCK, &hup, nullptr);
      });
    p->start(kMvnd, {});
    ASSERT_TRUE(p->waitForStarted(kWaitMs));
    if (c.atReady) ASSERT_TRUE(waitFor([&] { return notify.Ready(); }));
    QThread::msleep(c.afterMs);
    ::kill(pid_t(p->processId()), SIGHUP);
    ASSERT_TRUE(waitFor([&] { return rig.SystemLog().count("1 RoziRoruners loaded") == 2; }))
        << p->readAllStandardError().toStdString() << rig.SystemLog().join('\n').toStdString();
    EXPECT_EQ(p->state(), QProcess::Running);
    // Still at work on the reloaded file.
    QFile f(rig.hot + "/after.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(waitFor([&] { return FilesIn(rig.out) == QStringList{"after.txt"}; }))
        << rig.SystemLog().join('\n').toStdString();
  }
}

// The account a unit names is checked before anything is written: it must be a user
// of this machine, and every value lands in the unit as the service manager reads it.
TEST(MvndInstance, InstallChecksTheAccount) {
  const QString unit = mvnz::paths::join(mvnz::paths::unitDir(), "MVNDZuri.service");
  // A program folder and windir whose names hold the service manager's specifier and
  // variable signs.
  const QString odd = mvnz::test::makeDir("bin%n$HOME");
  const QString program = odd + "/mvnd";
  ASSERT_TRUE(QFile::copy(kMvnd, program));
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString windir = mvnz::test::makeDir("win%i");
  const struct {
    QString account;
    int status;
    QString says;          // stderr
    QStringList inUnit, notInUnit;
  } cases[] = {
      {"CORP\\", 4, "the account [CORP\\] names no user", {}},
      {"   ", 4, "the account [   ] names no user", {}},
      {"bad user%n", 4, "the account [bad user%n] is not a valid user name", {}},
      {"CORP\\nosuchuser1", 4,
       "the account [CORP\\nosuchuser1]: there is no user [nosuchuser1] on this machine", {}},
      {"CORP\\nobody",
       0,
       "",
       {"\nType=notify\n",
        "\nUser=nobody\nAmbientCapabilities=CAP_LEASE\nCapabilityBoundingSet=CAP_LEASE\n",
        "\nDescription=Mervane %%n Daemon\n",
        // "$" is taken as it is in the program's path: no variable is expanded there.
        "\nExecStart=\"" + QString(odd).replace("%", "%%") + "/mvnd\"\n",
        "\nEnvironment=\"windir=" + QString(windir).replace("%", "%%") + "\"\n"},
       {}},
      // The superuser keeps every capability of its own, whatever it is named.
      {"root", 0, "", {"\nUser=root\nNoNewPrivileges=yes\n"},
       {"CapabilityBoundingSet", "AmbientCapabilities"}},
  };
  Rig rig;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.account.toStdString());
    QFile::remove(unit);
    QProcessEnvironment env = MvndEnvironment();
    env.insert("windir", windir);
    QProcess* p = rig.Start({"-install]~[ServiceName=MVNDZuri]~[DisplayName=Mervane %n "
                             "Daemon]~[LogonAccount=" +
                             c.account + "]~[StartupMode=Manual"},
                            env, program);
    EXPECT_EQ(rig.Run(p), c.status);
    const QString err = QString::fromLocal8Bit(p->readAllStandardError());
    if (c.status == 0) {
      EXPECT_EQ(err, "");
      const QString text = QString::fromUtf8(mvnz::test::readFile(unit));
      for (const QString& s : c.inUnit)
        EXPECT_TRUE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
      for (const QString& s : c.notInUnit)
        EXPECT_FALSE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
      EXPECT_FALSE(text.contains("User=\n"));
    } else {
      EXPECT_EQ(err, "mvnd: cannot install service [MVNDZuri]: " + c.says + "\n");
      EXPECT_FALSE(QFile::exists(unit));
    }
  }
}

// A program path that systemd cannot take (a line break, a tab, a quote in it) ends the
// install with status 4 and one line, and no unit is written.
TEST(MvndInstance, InstallRefusesAProgramPathAUnitCannotName) {
  const QString unit = mvnz::paths::join(mvnz::paths::unitDir(), "MVNDZuri.service");
  Rig rig;
  for (const QString folder : {"line\nbreak", "tab\there", "it's"}) {
    SCOPED_TRACE(folder.toStdString());
    QFile::remove(unit);
    const QString dir = mvnz::test::makeDir(QString("odd%1").arg(qHash(folder))) + "/" + folder;
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(QFile::copy(kMvnd, dir + "/mvnd"));
    QFile::setPermissions(dir + "/mvnd", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess* p = rig.Start({"-install]~[ServiceName=MVNDZuri]~[StartupMode=Manual"},
                            MvndEnvironment(), dir + "/mvnd");
    EXPECT_EQ(rig.Run(p), 4);
    EXPECT_EQ(QString::fromLocal8Bit(p->readAllStandardError()),
              "mvnd: cannot install service [MVNDZuri]: the program folder holds a quote, a "
              "backslash or a control character, which systemd does not take in a program's "
              "path\n");
    EXPECT_FALSE(QFile::exists(unit));
  }
}
