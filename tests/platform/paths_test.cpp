#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>

#include "platform/fileops.h"
#include "platform/paths.h"
#include "testenv.h"

using namespace mvnz;

TEST(Paths, JoinUsesExactlyOneSeparator) {
  struct Case {
    const char *a, *b, *want;
  } cases[] = {{"/x", "y", "/x/y"},  {"/x/", "y", "/x/y"}, {"/x/", "/y", "/x/y"},
               {"/x", "/y", "/x/y"}, {"", "y", "y"},       {"/x", "", "/x"}};
  for (const auto& c : cases)
    EXPECT_EQ(paths::join(c.a, c.b), QString(c.want)) << c.a << "+" << c.b;
}

TEST(Paths, SystemFoldersPointIntoTheTestRoot) {
  const QString root = test::rootDir();
  for (const QString& p : {paths::windowsDir(), paths::registryDir(), paths::runtimeDir(),
                           paths::userSettingsDir(), paths::unitDir()})
    EXPECT_TRUE(p.startsWith(root)) << p.toStdString();
  EXPECT_TRUE(QDir(paths::runtimeDir()).exists());
}

TEST(Paths, AppDirIsTheExecutablesFolder) {
  EXPECT_EQ(paths::appDir(), QDir(MVNZ_TEST_BIN_DIR).absolutePath());
}

// A folder beside the program wins (the build tree); without it the installed tree's
// place relative to the program's folder is taken, whether it exists or not.
TEST(Paths, BundledFoldersBesideTheProgramElseInTheInstalledTree) {
  const QString build = test::makeDir("build/bin");
  for (const char* name : {"Plugins", "help", "credits", "Icons"})
    test::makeDir(QStringLiteral("build/bin/") + name);
  const QString installed = test::makeDir("usr/bin");
  const QString usr = test::rootDir() + "/usr";
  const struct Case {
    paths::Bundled which;
    QString inBuild, inInstalled;
  } cases[] = {
      {paths::Bundled::Plugins, build + "/Plugins", usr + "/lib/mervanezuri/Plugins"},
      {paths::Bundled::Help, build + "/help", usr + "/share/mervanezuri/help"},
      {paths::Bundled::Credits, build + "/credits", usr + "/share/mervanezuri/credits"},
      {paths::Bundled::Icons, build + "/Icons", usr + "/share/mervanezuri/Icons"},
  };
  // A program folder whose name is not UTF-8 text has its folders beside it too.
  const QString bytes = fileops::decodeName(fileops::encodeName(test::rootDir()) + "/bin\xff");
  ASSERT_EQ(::mkdir(fileops::encodeName(bytes).constData(), 0755), 0);
  for (const char* name : {"Plugins", "help", "credits", "Icons"})
    ASSERT_EQ(::mkdir(fileops::encodeName(bytes + "/" + name).constData(), 0755), 0);
  for (const Case& c : cases) {
    EXPECT_EQ(paths::bundledDir(c.which, build), c.inBuild);
    EXPECT_EQ(paths::bundledDir(c.which, installed), c.inInstalled);
    const QString inBytes = bytes + c.inBuild.mid(build.size());
    EXPECT_EQ(paths::bundledDir(c.which, bytes).toStdU16String(), inBytes.toStdU16String());
  }
}

// Where an account that may not use the daemons' shared folder keeps what its daemons
// keep of a configuration depends on the account alone: a login shell, cron and a
// service of it meet there.
TEST(Paths, AccountLockFolderDependsOnTheAccountAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "acts as the user nobody";
  const struct passwd* pw = getpwuid(test::kNobody);
  ASSERT_NE(pw, nullptr);
  if (QDir(QString::fromLocal8Bit(pw->pw_dir)).exists())
    GTEST_SKIP() << "the user nobody has a home folder here";
  const QString tests = qEnvironmentVariable("MVNZ_LOCK_DIR");
  const QString home = test::makeDir("home-of-nobody");
  ASSERT_TRUE(test::giveToNobody(home));
  const struct {
    const char* what;
    QList<std::pair<const char*, QString>> env;
  } cases[] = {
      {"login shell",
       {{"XDG_RUNTIME_DIR", test::rootDir() + "/xdg"}, {"HOME", home},
        {"XDG_STATE_HOME", home + "/state"}, {"TMPDIR", test::rootDir()}}},
      {"cron", {{"HOME", "/nonexistent"}}},
      {"nothing set", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(test::runAsNobody([&] {
      for (const char* var : {"MVNZ_LOCK_DIR", "XDG_RUNTIME_DIR", "HOME", "XDG_STATE_HOME",
                              "TMPDIR", "MVNZ_RUNTIME_DIR", "XDG_CONFIG_HOME"})
        qunsetenv(var);
      for (const auto& [var, value] : c.env) qputenv(var, QFile::encodeName(value));
      if (paths::accountLockDir() != "/tmp/mervanezuri-lock-65534") return false;
      qputenv("MVNZ_LOCK_DIR", QFile::encodeName(tests));  // the tests' own place
      return paths::accountLockDir() == tests + "-65534";
    }));
  }
}
