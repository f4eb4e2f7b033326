// The per-user settings folder: root writing with another account's environment (as
// sudo -E leaves it) writes there as that account, so what it makes is the account's;
// what is made is private whatever the umask; an account whose folder root made is told
// why it cannot keep its settings. (What another account plants there: the daemon's and
// the manager's own tests.)
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/usersettings.h"
#include "fulltmpfs.h"
#include "testenv.h"

using namespace mvnz;
using namespace mvnz::test;

namespace {

uid_t OwnerOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
}

void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

// XDG_CONFIG_HOME pointed at home for the life of the object.
class ConfigHome {
 public:
  explicit ConfigHome(const QString& home) : before_(qgetenv("XDG_CONFIG_HOME")) {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home));
  }
  ~ConfigHome() { qputenv("XDG_CONFIG_HOME", before_); }

 private:
  QByteArray before_;
};

}  // namespace

TEST(UserSettings, WhatRootWritesIntoAnotherAccountsHomeIsThatAccounts) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  ASSERT_TRUE(setMode(rootDir(), 0711));  // the account reaches its home
  const QString nobodys = makeDir("nobodys-home");
  ASSERT_TRUE(giveToNobody(nobodys));
  ASSERT_TRUE(QDir().mkpath(nobodys + "/.config"));
  ASSERT_TRUE(giveToNobody(nobodys + "/.config"));
  // The account's configuration home a link of its own (kept dotfiles): followed as the
  // account follows it.
  ASSERT_TRUE(QDir().mkpath(nobodys + "/dotfiles/config"));
  ASSERT_TRUE(giveToNobody(nobodys + "/dotfiles") && giveToNobody(nobodys + "/dotfiles/config"));
  ASSERT_EQ(::symlink("dotfiles/config", QFile::encodeName(nobodys + "/linked-config").constData()), 0);
  ASSERT_EQ(::lchown(QFile::encodeName(nobodys + "/linked-config").constData(), kNobody, kNobody), 0);
  const QString roots = makeDir("roots-home");
  const struct Case {
    const char* what;
    QString configHome;
    QStringList made;  // the levels above the settings folder root makes
    uid_t owner;       // of what root made
  } cases[] = {
      {"the account's configuration home", nobodys + "/.config", {}, kNobody},
      {"the account's own link as its configuration home", nobodys + "/linked-config", {}, kNobody},
      {"levels made on the way", nobodys + "/a/b/.config", {nobodys + "/a", nobodys + "/a/b", nobodys + "/a/b/.config"}, kNobody},
      {"root's own home", roots + "/.config", {roots + "/.config"}, 0},
  };
  const mode_t umask = ::umask(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConfigHome home(c.configHome);
    EXPECT_EQ(usersettings::write([](QSettings& s) { s.setValue("Config/State1", "0"); }), QString());
    const QString dir = paths::userSettingsDir();
    for (const QString& path : c.made + QStringList{dir}) {
      EXPECT_EQ(OwnerOf(path), c.owner) << path.toStdString();
      EXPECT_EQ(modeOf(path), 0700u) << path.toStdString();
    }
    EXPECT_EQ(OwnerOf(usersettings::file()), c.owner);
    EXPECT_EQ(modeOf(usersettings::file()), 0600u);
    QString read;
    EXPECT_EQ(usersettings::read([&read](QSettings& s) { read = s.value("Config/State1").toString(); }), QString());
    EXPECT_EQ(read, "0");
  }
  ::umask(umask);

  // The folder of kept copies root made is handed over; never through a link.
  ConfigHome home(nobodys + "/.config");
  const QString dir = paths::userSettingsDir();
  const QString outside = makeDir("outside");
  ASSERT_TRUE(QDir().mkpath(dir + "/kept"));
  ASSERT_EQ(::symlink(QFile::encodeName(outside), QFile::encodeName(dir + "/linked")), 0);
  usersettings::hand(dir + "/kept");
  usersettings::hand(dir + "/linked");
  EXPECT_EQ(OwnerOf(dir + "/kept"), kNobody);
  EXPECT_EQ(OwnerOf(outside), 0u);
}

// A user's own programs under umask 000: the folders and files stay private, whichever
// comes first (the manager keeps its preferences in its own registry store there first).
TEST(UserSettings, AnAccountsOwnSettingsArePrivateWhateverTheUmask) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  for (const bool storeFirst : {false, true}) {
    SCOPED_TRACE(storeFirst ? "the registry store first" : "the settings file first");
    const QString home = makeDir(storeFirst ? "private-config-store" : "private-config");
    ASSERT_TRUE(giveToNobody(home));
    ConfigHome configHome(home + "/config");
    EXPECT_TRUE(runAsNobody([storeFirst] {
      ::umask(0);
      if (storeFirst && registry::writeValue("Software\\Private", "Value", "1") != registry::kOk) return false;
      const bool written = usersettings::write([](QSettings& s) { s.setValue("Config/State2", "1"); }).isEmpty();
      const QString dir = paths::userSettingsDir();
      return written && modeOf(QFileInfo(dir).path()) == 0700 && modeOf(dir) == 0700 &&
             modeOf(usersettings::file()) == 0600 &&
             (!storeFirst || (modeOf(dir + "/registry") == 0700 && modeOf(dir + "/registry/store.json") == 0600));
    }));
  }
}

TEST(UserSettings, AnAccountIsToldWhatInItsFolderItCannotUse) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  const QString home = makeDir("nobody-config");
  ASSERT_TRUE(giveToNobody(home));
  ConfigHome configHome(home);
  const QString dir = home + "/mervanezuri";
  // Nothing there yet: the folder can be made.
  EXPECT_TRUE(runAsNobody([] { return usersettings::fault().isEmpty(); }));
  // Root made the folder (sudo -E before this change): named, with its owner.
  ASSERT_TRUE(QDir().mkpath(dir));
  EXPECT_TRUE(runAsNobody([&] {
    const QString why = usersettings::fault();
    return why.contains("[" + dir + "]") && why.contains("root");
  }));
  // Root with that home again (sudo -E) is told the same and writes nothing there.
  EXPECT_TRUE(usersettings::fault().contains("[" + dir + "]"));
  EXPECT_NE(usersettings::write([](QSettings& s) { s.setValue("Config/State1", "0"); }), QString());
  EXPECT_FALSE(QFileInfo::exists(dir + "/MervaneZuri.ini"));
  // The account's folder, with root's settings file in it.
  ASSERT_TRUE(giveToNobody(dir));
  Write(dir + "/MervaneZuri.ini", "");
  ASSERT_TRUE(setMode(dir + "/MervaneZuri.ini", 0600));
  EXPECT_TRUE(runAsNobody([&] { return usersettings::fault().contains("[" + dir + "/MervaneZuri.ini]"); }));
  ASSERT_TRUE(giveToNobody(dir + "/MervaneZuri.ini"));
  EXPECT_TRUE(runAsNobody([] { return usersettings::fault().isEmpty(); }));
}

// A save that does not fit on a full file system is refused and leaves the settings file
// as it was, byte for byte: a plain file, and the file behind the user's own link (kept
// dotfiles), which is written in place.
TEST(UserSettings, ASaveThatDoesNotFitLeavesTheFileWhole) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "behind the user's own link" : "a plain file");
    const QString mount = makeDir(linked ? "full-linked" : "full-plain");
    const int status = OnPrivateTmpfs(mount, [&] {
      ConfigHome configHome(mount + "/config");
      const QString dir = mount + "/config/mervanezuri";
      const QString kept = linked ? mount + "/dotfiles/MervaneZuri.ini" : dir + "/MervaneZuri.ini";
      const QByteArray old = "[Config]\nState1=1\n";
      if (!QDir().mkpath(dir) || !QDir().mkpath(QFileInfo(kept).path())) return false;
      Write(kept, old);
      if (linked && ::symlink("../../dotfiles/MervaneZuri.ini", QFile::encodeName(dir + "/MervaneZuri.ini")) != 0)
        return false;
      if (!Fill(mount)) return false;
      const QString why =
          usersettings::write([](QSettings& s) { s.setValue("Config/Big", QString(16 * 1024, 'x')); });
      QFile in(kept);
      return !why.isEmpty() && in.open(QIODevice::ReadOnly) && in.readAll() == old &&
             QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size() == 1;
    });
    if (status == 77) GTEST_SKIP() << "no private mount namespace with a tmpfs can be made here";
    EXPECT_EQ(status, 0);
  }
}
