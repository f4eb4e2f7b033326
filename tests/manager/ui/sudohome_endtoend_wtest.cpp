// End to end under Xvfb: root runs the real MervaneZuri and mvnd with another account's
// configuration home (as sudo -E leaves HOME): everything they make in that account's
// settings folder (the folder, the side bar's and the daemon's settings) is the
// account's, so its own programs can still read and keep them: its own manager
// afterwards keeps its preferences.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDirIterator>

#include "endtoend.h"
#include "manager/filecommands.h"
#include "testenv.h"

using namespace mvnz;
using namespace mvnz::manager;
using namespace mvnz::test;

TEST(SudoHomeEndToEnd, RootsProgramsLeaveTheAccountsSettingsFolderTheAccounts) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  TestDisplay display;
  if (display.name().isEmpty()) GTEST_SKIP() << display.why();
  ASSERT_TRUE(setMode(rootDir(), 0711));  // the account reaches its home
  const QString home = makeDir("sudo-e/home");
  ASSERT_TRUE(giveToNobody(home));
  const QByteArray before = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));  // not there yet
  ASSERT_NO_FATAL_FAILURE(
      PutFile(DefaultConfigPath(), Canonical(rootDir() + "/in", rootDir() + "/done", rootDir() + "/logs", "\\.txt$")));

  QProcess manager;
  const QString window = StartManagerWindow(manager, display);
  ASSERT_FALSE(window.isEmpty());
  ASSERT_NO_FATAL_FAILURE(QuitManager(display, window, manager));
  const QString settings = home + "/.config/mervanezuri/MervaneZuri.ini";
  EXPECT_TRUE(readFile(settings).contains("State1")) << "the side bar's states were not saved";
  RunDaemonUntil([&] { return readFile(settings).contains("LastStartTime"); });
  qputenv("XDG_CONFIG_HOME", before);

  QStringList notTheAccounts;
  QDirIterator it(home, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  int entries = 0;
  while (it.hasNext()) {
    const QString path = it.next();
    ++entries;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || st.st_uid != kNobody || st.st_gid != kNobody)
      notTheAccounts << path.mid(home.size());
  }
  EXPECT_GE(entries, 3);  // .config, mervanezuri, its settings file
  EXPECT_TRUE(notTheAccounts.isEmpty()) << notTheAccounts.join(", ").toStdString();
  EXPECT_TRUE(runAsNobody([&] { return QFile(settings).open(QIODevice::ReadWrite); }));

  // The account's own manager afterwards: no word about its preferences (its main window
  // comes up at once), and it keeps them, in its own registry store there.
  const QString runtime = makeDir("sudo-e/run"), data = makeDir("sudo-e/data");
  ASSERT_TRUE(giveToNobody(runtime) && setMode(runtime, 0700) && giveToNobody(data));
  ManagerStart asAccount;
  asAccount.program = "setpriv";
  asAccount.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", "--", "env",
                         "XDG_CONFIG_HOME=" + home + "/.config", "MVNZ_RUNTIME_DIR=" + runtime,
                         "XDG_DATA_HOME=" + data, MVNZ_BIN_DIR "/MervaneZuri"};
  QProcess own;
  const QString ownWindow = StartManagerWindow(own, display, asAccount);
  ASSERT_FALSE(ownWindow.isEmpty());
  ASSERT_NO_FATAL_FAILURE(QuitManager(display, ownWindow, own));
  struct stat store {};
  const QString kept = home + "/.config/mervanezuri/registry/store.json";
  ASSERT_EQ(::lstat(QFile::encodeName(kept).constData(), &store), 0) << "the preferences were not kept";
  EXPECT_EQ(store.st_uid, kNobody);
  EXPECT_TRUE(readFile(kept).contains("ScriptIconSize"));
}
