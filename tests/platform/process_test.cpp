#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstring>
#include <functional>

#include "platform/process.h"
#include "testenv.h"

using namespace mvnz::process;

TEST(Process, ListHoldsThisProgram) {
  const QStringList exes = runningExecutables();
  EXPECT_TRUE(exes.contains(QCoreApplication::applicationFilePath()));
}

namespace {

// A lock name of this test run's own (the names are the machine's).
QString Named(const char* name) { return "test" + mvnz::test::rootDir() + "/" + name; }

// A child process that takes something (as the user nobody when asked) and holds it
// until the object ends.
class Holder {
 public:
  Holder(bool asNobody, const std::function<bool()>& take) {
    int answer[2];
    if (pipe(answer) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      if (asNobody && (setgroups(0, nullptr) != 0 || setresgid(mvnz::test::kNobody, mvnz::test::kNobody, mvnz::test::kNobody) != 0 ||
                       setresuid(mvnz::test::kNobody, mvnz::test::kNobody, mvnz::test::kNobody) != 0))
        _exit(2);
      const char got = take() ? 'Y' : 'N';
      if (write(answer[1], &got, 1) != 1) _exit(2);
      for (;;) pause();
    }
    char c = '?';
    if (pid_ > 0 && read(answer[0], &c, 1) == 1) holds_ = c == 'Y';
    close(answer[0]);
    close(answer[1]);
  }
  ~Holder() { end(); }
  void end() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  bool holds() const { return holds_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool holds_ = false;
};

QString Refusal(const QString& config, qint64 pid, const char* user) {
  return QStringLiteral("another instance of the daemon is running on [%1] (process %2, user %3)")
      .arg(config)
      .arg(pid)
      .arg(user);
}

QString Me() { return accountName(geteuid()); }

// A configuration file in a folder of its own below the test root, which the user
// nobody may read.
QString FileEveryoneReads(const char* folder) {
  EXPECT_TRUE(mvnz::test::setMode(mvnz::test::rootDir(), 0711));
  const QString dir = mvnz::test::makeDir(folder);
  EXPECT_TRUE(mvnz::test::setMode(dir, 0755));
  const QString file = dir + "/MVNZuri.ini";
  QFile f(file);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  EXPECT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
  return file;
}

}  // namespace

TEST(Process, InstanceLockExcludesOtherHolders) {
  InstanceLock a(Named("config"));
  ASSERT_TRUE(a.tryLock());
  EXPECT_TRUE(a.tryLock());  // holding it already
  InstanceLock b(Named("config"));
  EXPECT_FALSE(b.tryLock());
  EXPECT_EQ(b.error(), QString());
  EXPECT_EQ(b.holder().pid, getpid());
  EXPECT_EQ(b.holder().uid, geteuid());
  InstanceLock other(Named("other"));
  EXPECT_TRUE(other.tryLock());

  // Another process cannot take it while it is held, and can once it is released.
  const auto childCanLock = [] {
    return Holder(false, [] { return InstanceLock(Named("config")).tryLock(); }).holds();
  };
  EXPECT_FALSE(childCanLock());
  EXPECT_TRUE(a.isLocked());
  a.unlock();
  EXPECT_FALSE(a.isLocked());
  EXPECT_TRUE(childCanLock());
  EXPECT_TRUE(b.tryLock());
}

TEST(Process, TwoChildProcessesRacingForTheLockOneWins) {
  // Both children start together on a pipe, try the lock, and hold it until the
  // parent has seen both answers; exactly one may win.
  int go[2], answers[2], release[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(answers), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t kids[2];
  for (pid_t& kid : kids) {
    kid = fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
      char c;
      if (read(go[0], &c, 1) != 1) _exit(2);
      InstanceLock lock(Named("race"));
      const char got = lock.tryLock() ? 'Y' : 'N';
      if (write(answers[1], &got, 1) != 1) _exit(2);
      if (read(release[0], &c, 1) < 0) _exit(2);
      _exit(0);
    }
  }
  ASSERT_EQ(write(go[1], "gg", 2), 2);
  QString got;
  for (int i = 0; i < 2; ++i) {
    char c = '?';
    ASSERT_EQ(read(answers[0], &c, 1), 1);
    got += QChar(c);
  }
  ASSERT_EQ(write(release[1], "rr", 2), 2);
  for (pid_t kid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(kid, &status, 0), kid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(got.count('Y'), 1) << got.toStdString();
  EXPECT_EQ(got.count('N'), 1) << got.toStdString();
  for (int fd : {go[0], go[1], answers[0], answers[1], release[0], release[1]}) close(fd);
}

// Takes the lock of name and keeps it (a child never lets its objects go).
bool KeepLock(const QString& name) { return (new InstanceLock(name))->tryLock(); }

TEST(Process, LockOfAKilledHolderIsFreeAgain) {
  Holder kid(false, [] { return KeepLock(Named("killed")); });
  ASSERT_TRUE(kid.holds());
  InstanceLock mine(Named("killed"));
  EXPECT_FALSE(mine.tryLock());
  EXPECT_EQ(mine.holder().pid, kid.pid());
  kid.end();  // SIGKILL
  EXPECT_TRUE(mine.tryLock());  // nothing stale keeps the next start out
}

// A daemon's lock on its configuration file keeps out a second daemon however the file
// is named: through a link to its folder, a hard link, a path with dots, or after a
// save replaced it; a file still to come is kept by its path.
TEST(Process, ConfigurationLockHoldsTheFileByEveryName) {
  const QString dir = mvnz::test::makeDir("cfg-names");
  const QString file = dir + "/MVNZuri.ini";
  ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
  const QString folderLink = mvnz::test::rootDir() + "/cfg-names-link";
  ASSERT_TRUE(QFile::link(dir, folderLink));
  const QString hard = mvnz::test::makeDir("cfg-names-hard") + "/MVNZuri.ini";
  ASSERT_EQ(link(QFile::encodeName(file).constData(), QFile::encodeName(hard).constData()), 0);
  ConfigurationLock running, toCome;
  ASSERT_TRUE(running.lock(file));
  ASSERT_TRUE(toCome.lock(folderLink + "/later.ini"));
  const auto save = [&] {
    QFile f(dir + "/saving.tmp");
    return f.open(QIODevice::WriteOnly) && f.write("new") == 3 && f.flush() &&
           rename(QFile::encodeName(dir + "/saving.tmp").constData(),
                  QFile::encodeName(file).constData()) == 0;
  };
  const struct {
    const char* what;
    std::function<bool()> before;
    QString named;
  } cases[] = {
      {"its path", nullptr, file},
      {"a link to its folder", nullptr, folderLink + "/MVNZuri.ini"},
      {"dots", nullptr, dir + "/../cfg-names/./MVNZuri.ini"},
      {"a hard link", nullptr, hard},
      {"its path after a save replaced it", save, file},
      {"a file to come, by its folder", nullptr, dir + "/later.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.before) ASSERT_TRUE(c.before());
    ConfigurationLock second;
    EXPECT_FALSE(second.lock(c.named));
    EXPECT_EQ(second.refusal(), Refusal(c.named, getpid(), qPrintable(Me())));
    EXPECT_FALSE(second.isLocked());
    EXPECT_TRUE(daemonOn(c.named).has_value());
  }
  EXPECT_FALSE(daemonOn(dir + "/other.ini").has_value());
}

// Moved to another file, the lock is taken there before the first file's is let go; a
// file another daemon works leaves it where it was; its own file, or another name of
// it, is no conflict with itself.
TEST(Process, ConfigurationLockMovesOnlyToAFreeFile) {
  const QString dir = mvnz::test::makeDir("cfg-move");
  const QString x = dir + "/x.ini", y = dir + "/y.ini", yLink = dir + "/y-link.ini";
  for (const QString& f : {x, y}) ASSERT_TRUE(QFile(f).open(QIODevice::WriteOnly));
  ASSERT_EQ(link(QFile::encodeName(y).constData(), QFile::encodeName(yLink).constData()), 0);
  const auto freeFile = [](const QString& f) { return ConfigurationLock().lock(f); };

  ConfigurationLock daemon, other;
  ASSERT_TRUE(daemon.lock(x));
  ASSERT_TRUE(other.lock(y));
  EXPECT_FALSE(daemon.lock(y));
  EXPECT_TRUE(daemon.refusal().startsWith("another instance of the daemon is running on [" + y));
  EXPECT_FALSE(freeFile(x));  // still its file

  other = ConfigurationLock();
  EXPECT_TRUE(daemon.lock(y)) << daemon.refusal().toStdString();
  EXPECT_EQ(daemon.refusal(), QString());
  EXPECT_TRUE(freeFile(x));
  EXPECT_FALSE(freeFile(y));
  EXPECT_TRUE(daemon.lock(y));
  EXPECT_TRUE(daemon.lock(yLink));
  EXPECT_FALSE(freeFile(y));
  EXPECT_FALSE(freeFile(yLink));
  // A file to come: its path, while the file whose records the daemon still runs stays
  // locked until another file's lock takes its place.
  EXPECT_TRUE(daemon.lock(dir + "/missing.ini"));
  EXPECT_FALSE(freeFile(dir + "/missing.ini"));
  EXPECT_FALSE(freeFile(y));
  EXPECT_TRUE(daemon.lock(x));
  EXPECT_TRUE(freeFile(y));
}

// A save that replaces the file after the lock was taken is seen, and the next lock
// takes the new file (so a reader never works a file another daemon holds).
TEST(Process, ConfigurationLockSeesAFileReplacedAfterIt) {
  const QString dir = mvnz::test::makeDir("cfg-replaced");
  const QString file = dir + "/MVNZuri.ini", hard = dir + "/hard.ini";
  ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
  ConfigurationLock daemon;
  ASSERT_TRUE(daemon.lock(file));
  EXPECT_TRUE(daemon.holdsFileAt(file));
  ASSERT_TRUE(QFile(dir + "/new.tmp").open(QIODevice::WriteOnly));
  ASSERT_EQ(rename(QFile::encodeName(dir + "/new.tmp").constData(), QFile::encodeName(file).constData()), 0);
  ASSERT_EQ(link(QFile::encodeName(file).constData(), QFile::encodeName(hard).constData()), 0);
  EXPECT_FALSE(daemon.holdsFileAt(file));
  {
    ConfigurationLock onTheHardLink;  // the new file, by a name of its own
    ASSERT_TRUE(onTheHardLink.lock(hard));
    EXPECT_FALSE(daemon.lock(file));
    EXPECT_EQ(daemon.refusal(), Refusal(file, getpid(), qPrintable(Me())));
  }
  EXPECT_TRUE(daemon.lock(file));
  EXPECT_TRUE(daemon.holdsFileAt(file));
  EXPECT_FALSE(ConfigurationLock().lock(hard));
}

// The daemons' locks are one for every account, whatever lock folders lie around:
// root's daemon keeps out the user nobody's and the other way round, each refusal
// naming the holder's process and account.
TEST(Process, DaemonLocksAreSharedByEveryAccount) {
  if (geteuid() != 0) GTEST_SKIP() << "acts as root and as the user nobody";
  const QString file = FileEveryoneReads("cfg-accounts");

  {
    ConfigurationLock root;
    ASSERT_TRUE(root.lock(file));
    EXPECT_TRUE(mvnz::test::runAsNobody([&] {
      ConfigurationLock nobody;
      return !nobody.lock(file) && nobody.refusal() == Refusal(file, getppid(), "root");
    }));
  }
  Holder nobody(true, [&] { return (new ConfigurationLock)->lock(file); });
  ASSERT_TRUE(nobody.holds());
  ConfigurationLock root;
  EXPECT_FALSE(root.lock(file));
  EXPECT_EQ(root.refusal(), Refusal(file, nobody.pid(), "nobody"));
  const auto seen = daemonOn(file);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->pid, nobody.pid());
  EXPECT_EQ(seen->uid, mvnz::test::kNobody);
  nobody.end();
  EXPECT_FALSE(daemonOn(file).has_value());
  EXPECT_TRUE(root.lock(file));
}

// A file an account may not read is no file its daemon can work: that daemon leaves
// the file's locks to one whose account may read it (which it then keeps out).
TEST(Process, AFileAnAccountMayNotReadIsLeftToOneThatMay) {
  if (geteuid() != 0) GTEST_SKIP() << "acts as root and as the user nobody";
  const QString file = FileEveryoneReads("cfg-rootonly");
  ASSERT_TRUE(QFile(file).setPermissions(QFile::ReadOwner | QFile::WriteOwner));
  Holder first(true, [&] { return (new ConfigurationLock)->lock(file); });
  ASSERT_TRUE(first.holds());
  EXPECT_FALSE(daemonOn(file).has_value());
  ConfigurationLock root;
  EXPECT_TRUE(root.lock(file)) << root.refusal().toStdString();
  EXPECT_TRUE(mvnz::test::runAsNobody([&] {
    ConfigurationLock nobody;
    return !nobody.lock(file) && nobody.refusal() == Refusal(file, getppid(), "root");
  }));
}

// What another account holds is named, never taken over: a file it locked as any
// reader may (flock), and a lock name it took without the programs' own way (a bare
// socket name, no flock to show it).
TEST(Process, AnotherAccountsHoldIsNamedNeverTakenOver) {
  if (geteuid() != 0) GTEST_SKIP() << "acts as root and as the user nobody";
  const QString file = FileEveryoneReads("cfg-hostile");

  Holder flocked(true, [&] {
    const int fd = open(QFile::encodeName(file).constData(), O_RDONLY);
    return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
  });
  ASSERT_TRUE(flocked.holds());
  ConfigurationLock daemon;
  EXPECT_FALSE(daemon.lock(file));
  EXPECT_EQ(daemon.refusal(), Refusal(file, flocked.pid(), "nobody"));
  flocked.end();
  EXPECT_TRUE(daemon.lock(file));
  daemon = ConfigurationLock();

  // The process that took the flock has ended, leaving its descriptor to a child: the
  // child is named.
  int heirs[2];
  ASSERT_EQ(pipe(heirs), 0);
  Holder taker(true, [&] {
    const int fd = open(QFile::encodeName(file).constData(), O_RDONLY);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
    const pid_t heir = fork();
    if (heir == 0)
      for (;;) pause();
    return write(heirs[1], &heir, sizeof heir) == ssize_t(sizeof heir);
  });
  ASSERT_TRUE(taker.holds());
  pid_t heir = 0;
  ASSERT_EQ(read(heirs[0], &heir, sizeof heir), ssize_t(sizeof heir));
  taker.end();
  EXPECT_FALSE(daemon.lock(file));
  EXPECT_EQ(daemon.refusal(), Refusal(file, heir, "nobody"));
  kill(heir, SIGKILL);
  EXPECT_TRUE(mvnz::test::waitFor([&] { return daemon.lock(file); }));
  close(heirs[0]);
  close(heirs[1]);

  const QByteArray name = "mervanezuri/" + Named("squatted").toUtf8();
  Holder bound(true, [&] {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, name.constData(), size_t(name.size()));
    return bind(fd, reinterpret_cast<sockaddr*>(&addr),
                socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0;
  });
  ASSERT_TRUE(bound.holds());
  InstanceLock lock(Named("squatted"));
  EXPECT_FALSE(lock.tryLock());
  EXPECT_EQ(lock.error(), QString());
  EXPECT_EQ(lock.holder().text(), QStringLiteral("process %1, user nobody").arg(bound.pid()));
  bound.end();
  EXPECT_TRUE(lock.tryLock());
}

// What a daemon keeps of its configuration lies in the daemons' folder, named after the
// file's canonical path, when the folder is the account's own and no one else may
// write it; else in the account's own folder, and root says why it passed the shared
// one over: one another account owns (made first by it) is never used, even when no
// one else may enter it.
TEST(Process, KeptFilesLieInTheDaemonsFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "gives a folder to the user nobody";
  mvnz::test::TempFolder top(QDir::tempPath() + "/mvnz-kept-XXXXXX");
  ASSERT_TRUE(mvnz::test::setMode(top.path(), 0755));
  const QString shared = top.path() + "/lock";
  ASSERT_TRUE(QDir().mkdir(shared));
  const QByteArray old = qgetenv("MVNZ_LOCK_DIR");
  qputenv("MVNZ_LOCK_DIR", QFile::encodeName(shared));
  const QString dir = mvnz::test::makeDir("cfg-kept");
  ASSERT_TRUE(QFile(dir + "/MVNZuri.ini").open(QIODevice::WriteOnly));
  ASSERT_TRUE(QFile::link(dir, mvnz::test::rootDir() + "/cfg-kept-link"));

  ConfigurationLock byPath, byLink;
  ASSERT_TRUE(byPath.lock(dir + "/MVNZuri.ini"));
  const QString kept = byPath.beside(".placed");
  EXPECT_TRUE(kept.startsWith(shared + "/mvnd-")) << kept.toStdString();
  EXPECT_TRUE(kept.endsWith(".placed"));
  EXPECT_EQ(byPath.folderProblem(), QString());
  byPath = ConfigurationLock();
  ASSERT_TRUE(byLink.lock(mvnz::test::rootDir() + "/cfg-kept-link/MVNZuri.ini"));
  EXPECT_EQ(byLink.beside(".placed"), kept);  // one name however the file is named
  byLink = ConfigurationLock();

  const struct {
    const char* what;
    bool nobodys;
    mode_t mode;
    const char* why;
  } passedOver[] = {
      {"another account's, closed to others", true, 0700,
       "owned by user nobody (65534), not by user root (0)"},
      {"another account's, open to others", true, 0711,
       "owned by user nobody (65534), not by user root (0)"},
      {"root's, writable by others", false, 0777, "writable by others (mode 0777)"},
  };
  for (const auto& c : passedOver) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), c.nobodys ? 65534 : 0, 0), 0);
    ASSERT_TRUE(mvnz::test::setMode(shared, c.mode));
    ConfigurationLock lock;
    ASSERT_TRUE(lock.lock(dir + "/MVNZuri.ini"));
    EXPECT_TRUE(lock.beside(".placed").startsWith(shared + "-0/mvnd-"))
        << lock.beside(".placed").toStdString();
    EXPECT_EQ(lock.folderProblem(),
              "Daemon folder [" + shared + "] not used: " + QString::fromLatin1(c.why));
  }
  qputenv("MVNZ_LOCK_DIR", old);
}
