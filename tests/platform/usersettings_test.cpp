// The per-user settings folder: root writing with another account's environment (as
// sudo -E leaves it) gives what it makes there to that account, never through a link and
// never a file with a second name; an account whose folder root made is told why it
// cannot keep its settings.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "platform/paths.h"
#include "platform/usersettings.h"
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

TEST(UserSettings, RootWritingIntoAnotherAccountsHomeHandsWhatItMadeToThatAccount) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  const QString nobodys = makeDir("nobodys-home");
  ASSERT_TRUE(giveToNobody(nobodys));
  ASSERT_TRUE(QDir().mkpath(nobodys + "/.config"));
  ASSERT_TRUE(giveToNobody(nobodys + "/.config"));
  const QString roots = makeDir("roots-home");
  const struct Case {
    const char* what;
    QString configHome;
    QStringList made;  // the levels above the settings folder root makes
    uid_t owner;       // of what root made
  } cases[] = {
      {"the account's configuration home", nobodys + "/.config", {}, kNobody},
      {"levels made on the way", nobodys + "/a/b/.config", {nobodys + "/a", nobodys + "/a/b", nobodys + "/a/b/.config"}, kNobody},
      {"root's own home", roots + "/.config", {roots + "/.config"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConfigHome home(c.configHome);
    ASSERT_TRUE(usersettings::prepare());
    const QString dir = paths::userSettingsDir();
    const QString file = dir + "/MervaneZuri.ini";
    Write(file, "[Config]\nState1=0\n");
    usersettings::hand(file);
    for (const QString& path : c.made + QStringList{dir, file}) EXPECT_EQ(OwnerOf(path), c.owner) << path.toStdString();
  }

  // Never a file with a second name, never through a link.
  ConfigHome home(nobodys + "/.config");
  const QString dir = paths::userSettingsDir();
  const QString outside = makeDir("outside");
  Write(outside + "/precious", "root's");
  ASSERT_EQ(::link(QFile::encodeName(outside + "/precious"), QFile::encodeName(dir + "/linked.ini")), 0);
  ASSERT_EQ(::symlink(QFile::encodeName(outside), QFile::encodeName(dir + "/kept")), 0);
  usersettings::hand(dir + "/linked.ini");
  usersettings::hand(dir + "/kept");
  EXPECT_EQ(OwnerOf(outside + "/precious"), 0u);
  EXPECT_EQ(OwnerOf(outside), 0u);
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
  // The account's folder, with root's settings file in it.
  ASSERT_TRUE(giveToNobody(dir));
  Write(dir + "/MervaneZuri.ini", "");
  ASSERT_TRUE(setMode(dir + "/MervaneZuri.ini", 0600));
  EXPECT_TRUE(runAsNobody([&] { return usersettings::fault().contains("[" + dir + "/MervaneZuri.ini]"); }));
  ASSERT_TRUE(giveToNobody(dir + "/MervaneZuri.ini"));
  EXPECT_TRUE(runAsNobody([] { return usersettings::fault().isEmpty(); }));
}
