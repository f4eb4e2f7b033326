#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <functional>

#include "platform/process.h"
#include "testenv.h"

using namespace mvnz::process;

TEST(Process, ListHoldsThisProgram) {
  const QStringList exes = runningExecutables();
  EXPECT_TRUE(exes.contains(QCoreApplication::applicationFilePath()));
}

TEST(Process, InstanceLockExcludesOtherHolders) {
  InstanceLock a("mvnd-config", LockScope::User);
  ASSERT_TRUE(a.tryLock());
  EXPECT_TRUE(a.tryLock());  // holding it already
  InstanceLock b("mvnd-config", LockScope::User);
  EXPECT_FALSE(b.tryLock());
  EXPECT_EQ(b.holder(), getpid());
  InstanceLock other("other", LockScope::User);
  EXPECT_TRUE(other.tryLock());

  // Another process cannot take it while it is held, and can once it is released.
  auto childCanLock = [] {
    pid_t pid = fork();
    if (pid == 0) {
      InstanceLock c("mvnd-config", LockScope::User);
      _exit(c.tryLock() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  EXPECT_FALSE(childCanLock());
  EXPECT_TRUE(isInstanceRunning("mvnd-config", LockScope::User));
  EXPECT_TRUE(a.isLocked());  // asking never takes or drops the holder's lock
  a.unlock();
  EXPECT_FALSE(a.isLocked());
  EXPECT_FALSE(isInstanceRunning("mvnd-config", LockScope::User));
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
      InstanceLock lock("mvnd-race", LockScope::User);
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

TEST(Process, LockOfAKilledHolderIsFreeAgain) {
  int held[2];
  ASSERT_EQ(pipe(held), 0);
  const pid_t kid = fork();
  ASSERT_GE(kid, 0);
  if (kid == 0) {
    InstanceLock lock("mvnd-killed", LockScope::User);
    const char got = lock.tryLock() ? 'Y' : 'N';
    if (write(held[1], &got, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  char c = '?';
  ASSERT_EQ(read(held[0], &c, 1), 1);
  ASSERT_EQ(c, 'Y');
  InstanceLock mine("mvnd-killed", LockScope::User);
  EXPECT_FALSE(mine.tryLock());
  EXPECT_EQ(mine.holder(), kid);
  kill(kid, SIGKILL);
  int status = 0;
  waitpid(kid, &status, 0);
  // No stale lock file keeps the next start out.
  EXPECT_TRUE(mine.tryLock());
  close(held[0]);
  close(held[1]);
}

// One lock per configuration file, however its path is written, and still after a
// save replaced the file.
TEST(Process, DaemonLockNamesTheConfigurationFile) {
  const QString dir = mvnz::test::makeDir("cfg");
  const QString file = dir + "/MVNZuri.ini";
  const QString link = mvnz::test::rootDir() + "/cfg-link";
  ASSERT_TRUE(QFile::link(dir, link));
  ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
  const QString name = daemonLockName(file);
  EXPECT_EQ(daemonLockName(link + "/MVNZuri.ini"), name);
  EXPECT_EQ(daemonLockName(dir + "/../cfg/./MVNZuri.ini"), name);
  QFile::remove(file);
  EXPECT_EQ(daemonLockName(link + "/MVNZuri.ini"), name);  // missing: its folder's links
  ASSERT_TRUE(QFile(dir + "/saved.tmp").open(QIODevice::WriteOnly));
  ASSERT_TRUE(QFile::rename(dir + "/saved.tmp", file));
  EXPECT_EQ(daemonLockName(file), name);
  EXPECT_NE(daemonLockName(dir + "/other.ini"), name);
}

// A daemon's lock on its configuration file keeps out a second daemon however the file
// is named: through a link to its folder, a hard link, or after a save replaced it.
TEST(Process, ConfigurationLockHoldsTheFileByEveryName) {
  const QString dir = mvnz::test::makeDir("cfg-names");
  const QString file = dir + "/MVNZuri.ini";
  ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
  const QString folderLink = mvnz::test::rootDir() + "/cfg-names-link";
  ASSERT_TRUE(QFile::link(dir, folderLink));
  const QString hard = mvnz::test::makeDir("cfg-names-hard") + "/MVNZuri.ini";
  ASSERT_EQ(link(QFile::encodeName(file).constData(), QFile::encodeName(hard).constData()), 0);
  ConfigurationLock running;
  ASSERT_TRUE(running.lock(file));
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
      {"a hard link", nullptr, hard},
      {"its path after a save replaced it", save, file},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.before) ASSERT_TRUE(c.before());
    ConfigurationLock second;
    EXPECT_FALSE(second.lock(c.named));
    EXPECT_EQ(second.refusal(),
              QStringLiteral("another instance of the daemon is running on [%1] (process %2)")
                  .arg(c.named)
                  .arg(getpid()));
    EXPECT_FALSE(second.isLocked());
  }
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
  EXPECT_TRUE(daemon.lock(dir + "/missing.ini"));  // a file to come: its path alone
  EXPECT_TRUE(freeFile(y));
  EXPECT_FALSE(freeFile(dir + "/missing.ini"));
}

namespace {

// Whether a child process acting as the user nobody can take the daemons' lock of name.
bool NobodyCanLock(const char* name) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(mvnz::test::kNobody) != 0 || setuid(mvnz::test::kNobody) != 0) _exit(2);
    InstanceLock c(name, LockScope::Configuration);
    _exit(c.tryLock() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// Root's daemon and the service's account share the lock folder the service manager
// made for that account, whoever made the lock file; a folder others may enter is not
// shared (each falls back to its account's own folder).
TEST(Process, DaemonLocksShareTheServiceAccountsFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "acts as root and as the user nobody";
  mvnz::test::TempFolder top(QDir::tempPath() + "/mvnz-locks-XXXXXX");
  ASSERT_TRUE(mvnz::test::setMode(top.path(), 0755));
  const QString shared = top.path() + "/lock";
  ASSERT_TRUE(QDir().mkdir(shared));
  ASSERT_TRUE(mvnz::test::giveToNobody(shared));
  ASSERT_TRUE(mvnz::test::setMode(shared, 0700));
  const QByteArray old = qgetenv("MVNZ_LOCK_DIR");
  qputenv("MVNZ_LOCK_DIR", QFile::encodeName(shared));

  InstanceLock root("mvnd-shared", LockScope::Configuration);
  ASSERT_TRUE(root.tryLock());
  EXPECT_EQ(root.path(), shared + "/mvnd-shared.lock");
  EXPECT_FALSE(NobodyCanLock("mvnd-shared"));
  root.unlock();
  EXPECT_TRUE(NobodyCanLock("mvnd-shared"));  // root's file, taken by the account

  ASSERT_TRUE(mvnz::test::setMode(shared, 0711));
  InstanceLock open("mvnd-open", LockScope::Configuration);
  EXPECT_TRUE(open.tryLock());
  EXPECT_EQ(open.path(), shared + "-0/mvnd-open.lock");
  qputenv("MVNZ_LOCK_DIR", old);
}
