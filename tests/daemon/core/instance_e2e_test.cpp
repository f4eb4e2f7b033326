// The real mvnd program at its start: one daemon per configuration whatever the
// environment and account of each and after a LoadConfig, the program's name, the
// questions that only answer, a reload signal during start-up, the accounts an
// installation accepts, and the machine's registry read under another account.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/fileops.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "support.h"
#include "testenv.h"

using namespace mvnz::mvnd::test;

namespace {

// Generous: the machine is shared by several builds at once.
constexpr int kWaitMs = 60000;
const QString kMvnd = QStringLiteral(MVNZ_BIN_DIR "/mvnd");

// The reply of the status listener on port to a ping, once it answers; "" when it does
// not within the wait.
QByteArray Ping(quint16 port) {
  QByteArray reply;
  waitFor([&] {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(1000)) return false;
    s.write("GET /ping-daemon HTTP/1.0\r\n\r\n");
    while (s.waitForReadyRead(5000)) reply += s.readAll();
    return !reply.isEmpty();
  });
  return reply;
}

QStringList FilesIn(const QString& dir) { return QDir(dir).entryList(QDir::Files, QDir::Name); }

// A private folder of the test's own, as a runtime folder must be.
QString PrivateDir(const QString& name) {
  const QString dir = mvnz::test::makeDir(name);
  EXPECT_TRUE(mvnz::test::setMode(dir, 0700));
  return dir;
}

// Drops a few .txt files into dir.
void DropFiles(const QString& dir, const QStringList& names) {
  for (const QString& name : names) {
    QFile f(dir + "/" + name);
    if (f.open(QIODevice::WriteOnly)) f.write(name.toUtf8());
  }
}

// A configuration that starts at once and moves every .txt file of hot to out.
QStringList MoverConfig(const QString& logDir, const QString& hot, const QString& out) {
  return StartingConfig(logDir, {"[Mover]", "Trigger=FILE", "ScanDirectory=" + hot,
                                 "InputFilter=\\.txt$", "Interval=1", "StableTimer=-1",
                                 CommandLine("Relocate", {"<ScanPathFileName>",
                                                          out + "/<FileName>", "0", "1"}),
                                 "Enabled=1"});
}

// The test's configuration and logs, and the mvnd processes it started (ended at the
// end of the test).
struct Rig {
  QString logDir = QDir(mvnz::test::rootDir()).filePath("logs");
  QString config = mvnz::paths::configFile();
  QString hot = mvnz::test::makeDir("hot"), out = mvnz::test::makeDir("out");
  std::vector<std::unique_ptr<QProcess>> processes;

  // A daemon that starts at once and moves every .txt file of hot to out.
  void WriteMover() { WriteCrlf(config, MoverConfig(logDir, hot, out)); }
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
  // Three files dropped into hot are moved once, by the one daemon that runs: running.
  void ExpectOneDaemon(QProcess* running) {
    DropFiles(hot, {"a.txt", "b.txt", "c.txt"});
    EXPECT_TRUE(waitFor([&] { return FilesIn(out).size() == 3; }));
    EXPECT_TRUE(FilesIn(hot).isEmpty());
    EXPECT_EQ(running->state(), QProcess::Running);
    EXPECT_EQ(SystemLog().count("Daemon initialized"), 1);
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

// The name of the account this test runs as.
QString OwnAccount() {
  const struct passwd* pw = ::getpwuid(::geteuid());
  return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
}

// The line of a daemon refused because the process holder of account user works config
// (this test's own account when none is named).
QString Refusal(const QString& config, qint64 holder, QString user = {}) {
  if (user.isEmpty()) user = OwnAccount();
  return QStringLiteral(
             "mvnd: another instance of the daemon is running on [%1] (process %2, user %3)\n")
      .arg(config)
      .arg(holder)
      .arg(user);
}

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
            Refusal(rig.config, first->processId()));
  rig.ExpectOneDaemon(first);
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

// A daemon that switches to another file with LoadConfig takes that file's lock and
// lets its first file's go: a second daemon on the new file is refused, one on the old
// file runs, and that one's own LoadConfig to the taken file fails and keeps its file.
TEST(MvndInstance, LoadConfigMovesTheLock) {
  Rig rig;
  const QString ydir = mvnz::test::makeDir("y");
  const QString y = ydir + "/MVNZuri.ini";
  const QString yLogs = mvnz::test::rootDir() + "/logs-y";
  WriteCrlf(y, StartingConfig(yLogs, {"[Mover]", "Trigger=FILE", "ScanDirectory=" + rig.hot,
                                      "InputFilter=\\.txt$", "Interval=1", "StableTimer=-1",
                                      CommandLine("Relocate", {"<ScanPathFileName>",
                                                               rig.out + "/<FileName>", "0", "1"}),
                                      "Enabled=1"}));
  const QString trigger = mvnz::test::makeDir("trigger");
  DropFiles(trigger, {"go.now"});
  WriteCrlf(rig.config,
            StartingConfig(rig.logDir, {"[Switch]", "Trigger=FILE", "ScanDirectory=" + trigger,
                                        "InputFilter=\\.now$", "Interval=1", "StableTimer=-1",
                                        CommandLine("LoadConfig", {y}), "Enabled=1"}));
  const auto yLog = [&] { return LogMessages(QDir(DayFolder(yLogs)).filePath("System.log")); };

  QProcess* first = rig.Start();
  ASSERT_TRUE(waitFor([&] { return yLog().contains("Processing Started"); }))
      << rig.SystemLog().join('\n').toStdString();

  QProcessEnvironment onY = MvndEnvironment();
  onY.insert("windir", ydir);
  QProcess* second = rig.Start({}, onY);
  EXPECT_EQ(rig.Run(second), 2);
  EXPECT_EQ(QString::fromLocal8Bit(second->readAllStandardError()),
            Refusal(y, first->processId()));

  QProcess* third = rig.Start();  // on the first file, which no daemon works any more
  const QString switchLog = QDir(DayFolder(rig.logDir)).filePath("FS1_Switch.log");
  const QString refused = "ERROR_LOADCONFIG: Could not load configuration-file [" + y + "] [][" +
                          Refusal(y, first->processId()).mid(6).chopped(1) + "]";
  ASSERT_TRUE(waitFor([&] { return LogMessages(switchLog).contains(refused); }))
      << LogMessages(switchLog).join('\n').toStdString();
  EXPECT_EQ(third->state(), QProcess::Running);
  EXPECT_EQ(rig.SystemLog().count("Daemon initialized"), 2);
  EXPECT_EQ(yLog().count("Daemon initialized"), 0);  // the third keeps its own file

  DropFiles(rig.hot, {"a.txt", "b.txt", "c.txt"});
  ASSERT_TRUE(waitFor([&] { return FilesIn(rig.out).size() == 3; }));
  EXPECT_TRUE(FilesIn(rig.hot).isEmpty());
  EXPECT_EQ(first->state(), QProcess::Running);
}

// An account's daemons meet whatever their environment: one started from a login shell
// (its own runtime folder) keeps out one started as cron would (no runtime folder, no
// home) and one on a hard link of the same file.
TEST(MvndInstance, OneDaemonPerConfigurationOfAnAccountWhateverItsEnvironment) {
  if (::geteuid() != 0) GTEST_SKIP() << "acts as root and as the user nobody";
  ASSERT_TRUE(mvnz::test::setMode(mvnz::test::rootDir(), 0711));
  Rig rig;
  rig.logDir = NobodysFolder("logs-nobody", 0755);
  rig.hot = NobodysFolder("hot-nobody", 0755);
  rig.out = NobodysFolder("out-nobody", 0755);
  rig.WriteMover();
  const QString linked = mvnz::test::makeDir("linked") + "/MVNZuri.ini";
  ASSERT_EQ(::link(QFile::encodeName(rig.config).constData(), QFile::encodeName(linked).constData()),
            0);
  const QString tmp = mvnz::test::makeDir("tmp");
  ASSERT_TRUE(mvnz::test::setMode(tmp, 01777));
  const auto nobody = [&](const QString& windir, const QString& xdgRuntime, const QString& home) {
    QProcessEnvironment env = MvndEnvironment();
    for (const char* var : {"MVNZ_RUNTIME_DIR", "XDG_RUNTIME_DIR", "XDG_STATE_HOME"})
      env.remove(var);
    if (!xdgRuntime.isEmpty()) env.insert("XDG_RUNTIME_DIR", xdgRuntime);
    env.insert("HOME", home);
    env.insert("TMPDIR", tmp);
    env.insert("windir", windir);
    QStringList command = AsNobody({kMvnd});
    auto* p = new QProcess;
    rig.processes.emplace_back(p);
    p->setProcessEnvironment(env);
    p->start(command.takeFirst(), command);
    EXPECT_TRUE(p->waitForStarted(kWaitMs));
    return p;
  };
  const QString windir = QFileInfo(rig.config).absolutePath();
  QProcess* shell = nobody(windir, NobodysFolder("xdg-nobody", 0700),
                           NobodysFolder("home-nobody", 0700));
  ASSERT_TRUE(waitFor([&] { return rig.SystemLog().contains("Processing Started"); }))
      << shell->readAllStandardError().toStdString() << rig.SystemLog().join('\n').toStdString();

  const struct {
    const char* what;
    QString windir, xdgRuntime, home, config;
  } cases[] = {
      {"cron", windir, "", "/nonexistent", rig.config},
      {"a hard link", QFileInfo(linked).absolutePath(), NobodysFolder("xdg-nobody-2", 0700),
       "/nonexistent", linked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QProcess* second = nobody(c.windir, c.xdgRuntime, c.home);
    EXPECT_EQ(rig.Run(second), 2);
    EXPECT_EQ(QString::fromLocal8Bit(second->readAllStandardError()),
              Refusal(c.config, shell->processId(), "nobody"));
  }
  rig.ExpectOneDaemon(shell);
}

// A daemon whose account may not read the configuration file (root's alone) runs
// without jobs, saying why, and keeps no daemon out: root's then works the file, and a
// second daemon of that account is refused, naming root's.
TEST(MvndInstance, ADaemonThatCannotReadTheFileKeepsNoOneOut) {
  if (::geteuid() != 0) GTEST_SKIP() << "acts as root and as the user nobody";
  ASSERT_TRUE(mvnz::test::setMode(mvnz::test::rootDir(), 0711));
  Rig rig;
  rig.WriteMover();
  ASSERT_TRUE(QFile(rig.config).setPermissions(QFile::ReadOwner | QFile::WriteOwner));
  ASSERT_TRUE(mvnz::test::setMode(QFileInfo(rig.config).absolutePath(), 0755));
  QProcessEnvironment env = MvndEnvironment();
  env.insert("MVNZ_RUNTIME_DIR", NobodysFolder("run-unread", 0700));
  QStringList command = AsNobody({kMvnd});
  const QString setpriv = command.takeFirst();
  QProcess* unread = rig.Start(command, env, setpriv);
  QByteArray said;
  ASSERT_TRUE(waitFor([&] {
    unread->waitForReadyRead(100);
    said += unread->readAllStandardError();
    return said.contains("WARNING: Config-file cannot be read [" + QFile::encodeName(rig.config) +
                         "][Permission denied]") ||
           unread->state() != QProcess::Running;
  })) << said.toStdString();
  EXPECT_EQ(unread->state(), QProcess::Running) << said.toStdString();

  QProcess* root = rig.Start();
  ASSERT_TRUE(waitFor([&] { return rig.SystemLog().contains("Processing Started"); }))
      << root->readAllStandardError().toStdString();
  QProcess* second = rig.Start(command, env, setpriv);
  EXPECT_EQ(rig.Run(second), 2);
  EXPECT_EQ(QString::fromLocal8Bit(second->readAllStandardError()),
            Refusal(rig.config, root->processId(), "root"));
  rig.ExpectOneDaemon(root);
  EXPECT_EQ(unread->state(), QProcess::Running);
}

namespace {

// A mount namespace of the test's own, held by a keeper process for the life of the
// object: /var/lib, /tmp and root's home folder (where root's daemon keeps what it
// keeps when the shared folder is not its own) are empty there, the test root still
// seen in its place, and setup has run in it.
class PrivateMounts {
 public:
  explicit PrivateMounts(const QString& setup) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ROOT", mvnz::test::rootDir());
    env.insert("SETUP", setup);
    keeper_.setProcessEnvironment(env);
    keeper_.start("unshare", {"--mount", "--", "sh", "-c", R"(set -e
mount -t tmpfs -o mode=0755 mvnz-lib /var/lib
# An empty folder in place of dir (mode mode), the test root kept where it lies below it.
hide() {
  case "$ROOT" in
    "$1"/*) mkdir /var/lib/.kept
            mount --bind "$1" /var/lib/.kept
            mount -t tmpfs -o mode="$2" mvnz-hidden "$1"
            mkdir -p "$ROOT"
            mount --bind "/var/lib/.kept/${ROOT#"$1"/}" "$ROOT"
            umount /var/lib/.kept
            rmdir /var/lib/.kept ;;
    *) mount -t tmpfs -o mode="$2" mvnz-hidden "$1" ;;
  esac
}
hide /tmp 1777
home=$(getent passwd 0 | cut -d: -f6)
if [ -d "$home" ] && [ "$home" != / ]; then hide "$home" 0700; fi
sh -c "$SETUP"
echo ready
exec sleep 3600)"});
    QByteArray said;
    ready_ = keeper_.waitForStarted(kWaitMs) && waitFor([&] {
               keeper_.waitForReadyRead(100);
               said += keeper_.readAllStandardOutput();
               return said.contains("ready") || keeper_.state() != QProcess::Running;
             }) && said.contains("ready");
  }
  ~PrivateMounts() {
    keeper_.kill();
    keeper_.waitForFinished(kWaitMs);
  }
  // Whether the namespace could be made (unshare, mounts) and set up.
  bool ready() const { return ready_; }
  QString error() { return QString::fromLocal8Bit(keeper_.readAllStandardError()); }
  // command, run in the namespace.
  QStringList Enter(const QStringList& command) const {
    return QStringList{"nsenter", "-t", QString::number(keeper_.processId()), "-m", "--"} +
           command;
  }

 private:
  QProcess keeper_;
  bool ready_ = false;
};

}  // namespace

// Root's daemon and another account's (nobody's) on one configuration file both may
// read, in either order, whatever /var/lib/mervanezuri/lock holds (root's folder of mode
// 0700, as root's first daemon leaves it; nothing; a folder a third account made
// first): the second is refused, naming the first's process and account, and every
// file is moved once. A variable naming another lock folder keeps no second root
// daemon in either. /var/lib and /tmp are the test's own, in a mount namespace both
// daemons run in.
TEST(MvndInstance, OneDaemonPerConfigurationWhicheverAccountStartsIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "acts as root and as the user nobody";
  {
    PrivateMounts probe("");
    if (!probe.ready()) GTEST_SKIP() << "no mount namespace: " << probe.error().toStdString();
  }
  ASSERT_TRUE(mvnz::test::setMode(mvnz::test::rootDir(), 0711));
  const QString roots = "mkdir -p -m 0700 /var/lib/mervanezuri/lock";
  const QString thirds =
      "mkdir -p -m 0700 /var/lib/mervanezuri/lock && chown 4242:4242 /var/lib/mervanezuri/lock";
  const struct {
    const char* what;
    QString setup;
    bool firstNobody, secondNobody, secondOwnLockFolder;
  } cases[] = {
      {"root, then nobody; root's lock folder", roots, false, true, false},
      {"nobody, then root; root's lock folder", roots, true, false, false},
      {"root, then nobody; no lock folder", "", false, true, false},
      {"nobody, then root; no lock folder", "", true, false, false},
      {"root, then nobody; a third account's lock folder", thirds, false, true, false},
      {"nobody, then root; a third account's lock folder", thirds, true, false, false},
      {"root, then root naming a lock folder of its own", roots, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int row = int(&c - cases);
    PrivateMounts ns(c.setup);
    ASSERT_TRUE(ns.ready()) << ns.error().toStdString();
    Rig rig;
    rig.logDir = NobodysFolder(QStringLiteral("accounts-%1/logs").arg(row), 0755);
    rig.hot = NobodysFolder(QStringLiteral("accounts-%1/hot").arg(row), 0755);
    rig.out = NobodysFolder(QStringLiteral("accounts-%1/out").arg(row), 0755);
    rig.WriteMover();
    const auto start = [&](bool nobody, bool ownLockFolder, const char* name) {
      QProcessEnvironment env = MvndEnvironment();
      env.remove("MVNZ_LOCK_DIR");  // as on a machine outside the tests
      if (ownLockFolder)
        env.insert("MVNZ_LOCK_DIR", mvnz::test::makeDir(QStringLiteral("accounts-%1/locks").arg(row)));
      if (nobody)
        env.insert("MVNZ_RUNTIME_DIR",
                   NobodysFolder(QStringLiteral("accounts-%1/run-%2").arg(row).arg(name), 0700));
      QStringList command = ns.Enter(nobody ? AsNobody({kMvnd}) : QStringList{kMvnd});
      const QString program = command.takeFirst();
      return rig.Start(command, env, program);
    };
    QProcess* first = start(c.firstNobody, false, "first");
    ASSERT_TRUE(waitFor([&] { return rig.SystemLog().contains("Processing Started"); }))
        << first->readAllStandardError().toStdString();
    QProcess* second = start(c.secondNobody, c.secondOwnLockFolder, "second");
    EXPECT_EQ(rig.Run(second), 2);
    EXPECT_EQ(second->readAllStandardError().toStdString(),
              Refusal(rig.config, first->processId(), c.firstNobody ? "nobody" : "root")
                  .toStdString());
    rig.ExpectOneDaemon(first);
  }
}

// A reload reads only a file whose locks it takes first: where another daemon works
// the file now at the daemon's path (a link switched to another folder, as a roll-out
// does; a save by rename whose new file was given a hard link of its own), the reload
// says so in one line and the daemon goes on with the jobs it has, and the other
// file's jobs run in the other daemon alone.
TEST(MvndInstance, AReloadNeverReadsAFileAnotherDaemonWorks) {
  const struct {
    const char* what;
    bool switchLink;  // else a save by rename and a hard link
  } cases[] = {{"a link switched", true}, {"a save by rename and a hard link", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString base = QStringLiteral("rollout-%1").arg(&c - cases);
    const QString top = mvnz::test::makeDir(base);
    const auto dir = [&](const char* name) { return mvnz::test::makeDir(base + "/" + name); };
    const QString logsA = top + "/logs-a", logsB = top + "/logs-b";
    const QStringList a = MoverConfig(logsA, dir("hot-a"), dir("out-a"));
    const QStringList b = MoverConfig(logsB, dir("hot-b"), dir("out-b"));
    const auto systemLog = [](const QString& logs) {
      return LogMessages(QDir(DayFolder(logs)).filePath("System.log"));
    };
    const QString current = top + "/current";
    QString firstDir, secondDir;
    std::function<void()> rollOut;
    if (c.switchLink) {
      WriteCrlf(dir("cfg-a") + "/MVNZuri.ini", a);
      WriteCrlf(dir("cfg-b") + "/MVNZuri.ini", b);
      ASSERT_TRUE(QFile::link(top + "/cfg-a", current));
      firstDir = secondDir = current;
      rollOut = [&] {
        ASSERT_TRUE(QFile::link(top + "/cfg-b", current + ".new"));
        ASSERT_EQ(::rename(QFile::encodeName(current + ".new").constData(),
                           QFile::encodeName(current).constData()), 0);
      };
    } else {
      firstDir = dir("cfg");
      secondDir = dir("hard");
      WriteCrlf(firstDir + "/MVNZuri.ini", a);
      rollOut = [&] {
        WriteCrlf(firstDir + "/saving.tmp", b);
        ASSERT_EQ(::rename(QFile::encodeName(firstDir + "/saving.tmp").constData(),
                           QFile::encodeName(firstDir + "/MVNZuri.ini").constData()), 0);
        ASSERT_EQ(::link(QFile::encodeName(firstDir + "/MVNZuri.ini").constData(),
                         QFile::encodeName(secondDir + "/MVNZuri.ini").constData()), 0);
      };
    }
    Rig rig;
    const auto on = [](const QString& windir) {
      QProcessEnvironment env = MvndEnvironment();
      env.insert("windir", windir);
      return env;
    };
    QProcess* first = rig.Start({}, on(firstDir));
    ASSERT_TRUE(waitFor([&] { return systemLog(logsA).contains("Processing Started"); }))
        << first->readAllStandardError().toStdString();
    rollOut();
    QProcess* second = rig.Start({}, on(secondDir));
    ASSERT_TRUE(waitFor([&] { return systemLog(logsB).contains("Processing Started"); }))
        << second->readAllStandardError().toStdString();

    ::kill(pid_t(first->processId()), SIGHUP);
    const QString refused =
        "WARNING: Config-file not reloaded [" +
        Refusal(firstDir + "/MVNZuri.ini", second->processId()).mid(6).chopped(1) +
        "], the RoziRoruners stay as they were";
    ASSERT_TRUE(waitFor([&] { return systemLog(logsA).contains(refused); }))
        << systemLog(logsA).join('\n').toStdString();

    DropFiles(top + "/hot-a", {"a.txt"});
    DropFiles(top + "/hot-b", {"b.txt"});
    EXPECT_TRUE(waitFor([&] { return FilesIn(top + "/out-a") == QStringList{"a.txt"}; }));
    EXPECT_TRUE(waitFor([&] { return FilesIn(top + "/out-b") == QStringList{"b.txt"}; }));
    EXPECT_EQ(systemLog(logsB).count("Processing Started"), 1);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(second->state(), QProcess::Running);
  }
}

// A service under a named account reads the administrator's values from the machine's
// registry store, which it may read but not write: its status listener takes the port
// root stored there. /var/lib is a tmpfs of the test's own, in a mount namespace.
TEST(MvndInstance, ServiceAccountReadsTheMachineRegistry) {
  if (::geteuid() != 0) GTEST_SKIP() << "acts as root and as the user nobody";
  {
    QProcess probe;
    probe.start("unshare", {"--mount", "--", "sh", "-c", "mount -t tmpfs mvnz-lib /var/lib"});
    if (!probe.waitForFinished(kWaitMs) || probe.exitCode() != 0)
      GTEST_SKIP() << "no mount namespace for a private /var/lib";
  }
  ASSERT_TRUE(mvnz::test::setMode(mvnz::test::rootDir(), 0711));
  quint16 port = 0;
  {
    QTcpServer free;
    ASSERT_TRUE(free.listen(QHostAddress::LocalHost, 0));
    port = free.serverPort();
  }
  Rig rig;
  rig.logDir = NobodysFolder("logs-service", 0755);
  WriteCrlf(rig.config, StartingConfig(rig.logDir, {"[Idle]", "Trigger=TIME", "Enabled=0"}));
  const QString store = QStringLiteral(
      R"({"keys": {"Software": {"keys": {"Orvendel": {"keys": {"MervaneZuri": {"keys": {"Daemon":)"
      R"( {"values": {"StatusPort": "%1"}}}}}}}}}})").arg(port);
  // The unit's environment for its account: no registry or settings folder named.
  QProcessEnvironment env;
  for (const char* var : {"PATH", "MVNZ_LOCK_DIR", "QT_QPA_PLATFORM", "MVNZ_POWER_DRYRUN",
                          "MVNZ_CONFIG_SETTLE_MS"})
    env.insert(var, qEnvironmentVariable(var));
  env.insert("MVNZ_SYSTEMCTL", "/bin/true");
  env.insert("MVNZ_RUNTIME_DIR", NobodysFolder("run-service", 0700));
  env.insert("windir", QFileInfo(rig.config).absolutePath());
  env.insert("HOME", "/nonexistent");
  env.insert("STORE", store);
  const QStringList command =
      QStringList{"--mount", "--", "sh", "-c",
                  "mount -t tmpfs -o mode=0755 mvnz-lib /var/lib && "
                  "mkdir -p /var/lib/mervanezuri/registry && "
                  "printf '%s' \"$STORE\" > /var/lib/mervanezuri/registry/store.json && "
                  "chmod 0644 /var/lib/mervanezuri/registry/store.json && exec \"$@\"",
                  "sh"} +
      AsNobody({kMvnd});
  QProcess* daemon = rig.Start(command, env, "unshare");
  ASSERT_TRUE(waitFor([&] { return rig.SystemLog().contains("Daemon initialized"); }))
      << daemon->readAllStandardError().toStdString();
  EXPECT_TRUE(Ping(port).startsWith("HTTP/1.")) << rig.SystemLog().join('\n').toStdString();
  EXPECT_FALSE(rig.SystemLog().join('\n').contains("status socket not available"));
}

// Root saves the machine's registry store under a strict umask (027, 077), into folders
// the save makes: the store stays readable by every account, so a daemon under the user
// nobody listens on the StatusPort root stored there.
TEST(MvndInstance, AStoreRootSavedUnderAStrictUmaskIsTheServiceAccounts) {
  if (::geteuid() != 0) GTEST_SKIP() << "acts as root and as the user nobody";
  ASSERT_TRUE(mvnz::test::setMode(mvnz::test::rootDir(), 0711));
  Rig rig;
  rig.logDir = NobodysFolder("logs-umask", 0755);
  WriteCrlf(rig.config, StartingConfig(rig.logDir, {"[Idle]", "Trigger=TIME", "Enabled=0"}));
  for (const mode_t mask : {mode_t(027), mode_t(077)}) {
    SCOPED_TRACE(mask);
    QFile::remove(QDir(DayFolder(rig.logDir)).filePath("System.log"));
    quint16 port = 0;
    {
      QTcpServer free;
      ASSERT_TRUE(free.listen(QHostAddress::LocalHost, 0));
      port = free.serverPort();
    }
    const QString machine =
        mvnz::test::rootDir() + QStringLiteral("/lib-%1/mervanezuri/registry").arg(mask, 0, 8);
    const QByteArray old = qgetenv("MVNZ_REGISTRY_DIR");
    qputenv("MVNZ_REGISTRY_DIR", QFile::encodeName(machine));
    const mode_t saved = ::umask(mask);
    const long stored = mvnz::registry::writeValue("Software\\Orvendel\\MervaneZuri\\Daemon",
                                                   "StatusPort", QString::number(port));
    ::umask(saved);
    qputenv("MVNZ_REGISTRY_DIR", old);
    ASSERT_EQ(stored, mvnz::registry::kOk);
    EXPECT_EQ(mvnz::test::modeOf(machine + "/store.json"), 0644u);
    QProcessEnvironment env = MvndEnvironment();
    env.insert("MVNZ_REGISTRY_DIR", machine);
    env.insert("XDG_CONFIG_HOME", NobodysFolder(QStringLiteral("config-%1").arg(mask, 0, 8), 0700));
    env.insert("MVNZ_RUNTIME_DIR", NobodysFolder(QStringLiteral("run-%1").arg(mask, 0, 8), 0700));
    env.insert("HOME", "/nonexistent");
    QStringList command = AsNobody({kMvnd});
    QProcess* daemon = rig.Start(command.mid(1), env, command.first());
    ASSERT_TRUE(waitFor([&] { return rig.SystemLog().contains("Daemon initialized"); }))
        << daemon->readAllStandardError().toStdString();
    EXPECT_TRUE(Ping(port).startsWith("HTTP/1.")) << rig.SystemLog().join('\n').toStdString();
    daemon->terminate();
    EXPECT_EQ(rig.Run(daemon), 0);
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
  // A folder whose name is not UTF-8 text (a unit's values are read as UTF-8): mvnd
  // there, started through a link to it.
  QFile::remove(unit);
  const QByteArray raw = QFile::encodeName(mvnz::test::makeDir("odd-bytes")) + "/\xff\xfe";
  ASSERT_EQ(::mkdir(raw.constData(), 0755), 0);
  std::error_code e;
  std::filesystem::copy_file(kMvnd.toStdString(), (raw + "/mvnd").toStdString(), e);
  ASSERT_FALSE(e) << e.message();
  ASSERT_EQ(::chmod((raw + "/mvnd").constData(), 0755), 0);
  const QString link = mvnz::test::makeDir("odd-bytes-link") + "/mvnd";
  ASSERT_EQ(::symlink((raw + "/mvnd").constData(), QFile::encodeName(link).constData()), 0);
  QProcess* p = rig.Start({"-install]~[ServiceName=MVNDZuri]~[StartupMode=Manual"},
                          MvndEnvironment(), link);
  EXPECT_EQ(rig.Run(p), 4);
  EXPECT_EQ(QString::fromLocal8Bit(p->readAllStandardError()),
            "mvnd: cannot install service [MVNDZuri]: the program folder's name is not UTF-8 "
            "text, which a unit cannot carry\n");
  EXPECT_FALSE(QFile::exists(unit));
}

// A refusal at the start is one line on stderr whatever the path it names holds: a
// line break in the configuration's folder or in the runtime folder is escaped as in
// the log.
TEST(MvndInstance, ARefusalAtTheStartIsOneLine) {
  Rig rig;
  const QString windir = mvnz::test::makeDir("win\ndows");
  const QString config = windir + "/MVNZuri.ini";
  WriteCrlf(config, StartingConfig(rig.logDir, {"[Idle]", "Trigger=TIME", "Interval=60", "Enabled=0"}));
  QProcessEnvironment env = MvndEnvironment();
  env.insert("windir", windir);
  QProcess* first = rig.Start({}, env);
  ASSERT_TRUE(waitFor([&] { return rig.SystemLog().contains("Daemon initialized"); }))
      << rig.SystemLog().join('\n').toStdString();
  const QString open = mvnz::test::makeDir("run\ntime");
  ASSERT_TRUE(mvnz::test::setMode(open, 0777));
  QProcessEnvironment openRuntime = env;
  openRuntime.insert("MVNZ_RUNTIME_DIR", open);
  const struct {
    const char* what;
    QProcessEnvironment env;
    QString line;
  } cases[] = {
      {"another daemon", env, Refusal(QString(config).replace("\n", "\\n"), first->processId())},
      {"a runtime folder of others", openRuntime,
       QStringLiteral("mvnd: Runtime folder [%1] not used: writable by others (mode 0777); set "
                      "MVNZ_RUNTIME_DIR to a folder of your own\n")
           .arg(QString(open).replace("\n", "\\n"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QProcess* second = rig.Start({}, c.env);
    EXPECT_EQ(rig.Run(second), 2);
    EXPECT_EQ(QString::fromLocal8Bit(second->readAllStandardError()).toStdString(),
              c.line.toStdString());
  }
}

namespace {

// The lines, CRLF ended, written to the file whose name is exactly the bytes path.
bool WriteCrlfAt(const QByteArray& path, const QStringList& lines) {
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  QByteArray bytes;
  for (const QString& l : lines) bytes += (l + QStringLiteral("\r\n")).toUtf8();
  const bool ok = ::write(fd, bytes.constData(), bytes.size()) == bytes.size();
  return ::close(fd) == 0 && ok;
}

// The daemon's environment with windir holding exactly the bytes dir.
QProcessEnvironment WithWindir(const QByteArray& dir) {
  const QByteArray before = qgetenv("windir");
  qputenv("windir", dir);
  QProcessEnvironment env = MvndEnvironment();
  qputenv("windir", before);
  return env;
}

}  // namespace

// A configuration file in a folder whose name is not UTF-8 (made in Latin-1 by another
// program) is read and its job runs, whether windir names the folder or a LoadConfig
// reaches it; and it is locked so that a second daemon on it is refused.
TEST(MvndInstance, AConfigurationInAFolderNamedInLatin1IsRead) {
  const struct {
    const char* name;
    bool throughLoadConfig;
  } cases[] = {{"windir", false}, {"loadconfig", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    const QString top = mvnz::test::makeDir(c.name);
    rig.hot = mvnz::test::makeDir(QString(c.name) + "/hot");
    rig.out = mvnz::test::makeDir(QString(c.name) + "/out");
    const QString logs = top + "/logs";
    const QString switchFolder = mvnz::test::makeDir(QString(c.name) + "/switch");
    const QByteArray folder = mvnz::fileops::encodeName(c.throughLoadConfig ? switchFolder : top) +
                              "/cfg-\xff\xfe-latin";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    ASSERT_TRUE(WriteCrlfAt(folder + "/MVNZuri.ini", MoverConfig(logs, rig.hot, rig.out)));
    QProcessEnvironment env = WithWindir(folder);
    if (c.throughLoadConfig) {
      env = MvndEnvironment();
      WriteCrlf(rig.config,
                StartingConfig(rig.logDir, {"[Switch]", "Trigger=FILE", "ScanDirectory=" + switchFolder,
                                            "IncludeSubdir=1", "InputFilter=\\.ini$", "Interval=1",
                                            "StableTimer=-1",
                                            CommandLine("LoadConfig", {"<ScanPathFileName>"}),
                                            "Enabled=1"}));
    }
    QProcess* first = rig.Start({}, env);
    DropFiles(rig.hot, {"a.txt", "b.txt", "c.txt"});
    EXPECT_TRUE(waitFor([&] { return FilesIn(rig.out).size() == 3; }))
        << rig.SystemLog().join('\n').toStdString()
        << QString::fromLocal8Bit(first->readAllStandardError()).toStdString();
    EXPECT_TRUE(FilesIn(rig.hot).isEmpty());
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(rig.Run(rig.Start({}, WithWindir(folder))), 2);
  }
}
