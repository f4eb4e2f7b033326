// Start-up order and its effects, and the exit path: the catalogue and the command
// line come before the preferences, the preferences before the configuration; a file
// that cannot be read starts the run with none; an incomplete start-up saves no
// preferences; exiting never writes the configuration.
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "fixture.h"
#include "library/regwrap.h"
#include "manager/filecommands.h"
#include "manager/identity.h"
#include "manager/session.h"
#include "manager/startup.h"
#include "platform/process.h"
#include "platform/prompts.h"
#include "platform/registry.h"


using namespace mvnz;
using namespace mvnz::manager;
using namespace mvnz::test;

namespace {

const QString kKey = QLatin1String(kManagerKey);
const QByteArray kConfig = "[CONFIGURATION]\r\nRoziRoruTitle=Start\r\n\r\n[Spool]\r\nTrigger=FILE\r\n\r\n";

QString WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  return path;
}

// What the session held when the update check was started.
struct AtUpdateCheck {
  bool called = false;
  int catalogRows = 0;
  QString path;
  int roziRoruners = -1;
};

}  // namespace

struct StartRig {
  Session s;
  FakeSetup::Behaviour relocate;
  RegisteredFake registered{"Relocate", &relocate};
  AtUpdateCheck seen;
  StartupHooks hooks;
  StartRig() {
    relocate.modules = {Module("Relocate", "File")};
    PluginFolder({"Relocate"});
    hooks.startWebUpdate = [this] {
      seen = {true, s.catalog.NextModuleRow(), s.ConfigurationPath, s.RoziRorunerCount()};
    };
  }
};

TEST(Startup, CatalogueCommandLineAndPreferencesComeBeforeTheConfiguration) {
  const QString named = WriteFile(rootDir() + "/named.ini", kConfig);
  const QString blanks = WriteFile(makeDir("my configs") + "/a b.ini", kConfig);
  WriteFile(DefaultConfigPath(), kConfig + "[Second]\r\nEnabled=1\r\n\r\n");
  const struct {
    const char* what;
    QStringList args;
    const char* webUpdate;  // nullptr: no stored value
    QString path;
    int roziRoruners;
    bool updateCheck;
  } cases[] = {
      {"no arguments: the default file", {}, nullptr, DefaultConfigPath(), 2, true},
      {"one argument verbatim", {named}, "1", named, 1, true},
      // A path with blanks given unquoted arrives in pieces: the whole line is the path.
      {"arguments joined by a blank", {rootDir() + "/my", "configs/a", "b.ini"}, "1", blanks, 1, true},
      {"quotes are kept, so no file", {"\"" + named + "\""}, "1", "\"" + named + "\"", 0, true},
      {"a path naming no file", {rootDir() + "/new.ini"}, "0", rootDir() + "/new.ini", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    registry::deleteKeyTree(kKey);
    if (c.webUpdate) SaveRegString(kKey, "WebUpdate", c.webUpdate);
    StartRig rig;
    InitManager(rig.s, c.args, rig.hooks);
    EXPECT_TRUE(rig.s.Initialised);
    EXPECT_EQ(rig.s.ConfigurationPath, c.path);
    EXPECT_EQ(rig.s.RoziRorunerCount(), c.roziRoruners);
    EXPECT_EQ(rig.s.prefs.AutoCheckUpdates, c.updateCheck);
    EXPECT_EQ(rig.seen.called, c.updateCheck);
    if (c.updateCheck) {
      EXPECT_EQ(rig.seen.catalogRows, 8);  // the catalogue was built
      EXPECT_EQ(rig.seen.path, c.path);    // the command line was read
      EXPECT_EQ(rig.seen.roziRoruners, 0);  // the configuration was not loaded yet
    }
  }
}

TEST(Startup, APathNamingNoFileIsWhereALaterSaveWrites) {
  StartRig rig;
  const QString path = rootDir() + "/later.ini";
  InitManager(rig.s, {path}, rig.hooks);
  rig.s.AddRoziRoruner("Fresh");
  auto boxes = std::make_shared<prompts::Recorder>();
  prompts::install(boxes);
  EXPECT_TRUE(WriteConfigFile(rig.s, true));
  prompts::install(nullptr);
  EXPECT_TRUE(readFile(path).contains("[Fresh]\r\n"));
}

TEST(Startup, AnUnreadableFileStartsWithNoneAndItsReasonAndExitNeverWritesTheFile) {
  registry::deleteKeyTree(kKey);
  SaveRegString(kKey, "ScriptIconSize", "Large");
  SaveRegString(kKey, "WebUpdate", "0");
  {
    StartRig rig;
    const QString folder = makeDir("a-folder.ini");
    InitManager(rig.s, {folder}, rig.hooks);
    EXPECT_TRUE(rig.s.Initialised);
    EXPECT_EQ(rig.s.RoziRorunerCount(), 0);
    EXPECT_EQ(rig.s.ConfigurationPath, folder);
    EXPECT_EQ(rig.s.lastLoad().status, jobfile::ReadStatus::Unreadable);
    EXPECT_TRUE(rig.s.lastLoad().error.contains(folder)) << rig.s.lastLoad().error.toStdString();
    EXPECT_TRUE(rig.s.unreadAt(folder));
    EXPECT_TRUE(BeginExit(rig.s));
    EXPECT_TRUE(rig.s.Exiting);
    EXPECT_EQ(GetRegString(kKey, "ScriptIconSize"), "Large");
  }
  {
    const QString path = WriteFile(rootDir() + "/kept.ini", kConfig);
    StartRig rig;
    InitManager(rig.s, {path}, rig.hooks);
    rig.s.model.RoziRoruners[0].Description = "edited, never saved";
    rig.s.prefs.AutoCheckUpdates = true;
    EXPECT_TRUE(BeginExit(rig.s));
    EXPECT_FALSE(BeginExit(rig.s));  // one exit path, taken once
    EXPECT_EQ(GetRegString(kKey, "WebUpdate"), "1");
    EXPECT_EQ(readFile(path), kConfig);
  }
}

TEST(Startup, BeforeStartUpCompletedExitSavesNoPreferences) {
  registry::deleteKeyTree(kKey);
  SaveRegString(kKey, "WebUpdate", "0");
  Session s;
  s.prefs.AutoCheckUpdates = true;  // defaults, which must not reach the store
  EXPECT_TRUE(BeginExit(s));
  EXPECT_EQ(GetRegString(kKey, "WebUpdate"), "0");
}

// The manager's lock refused: another copy of this account is said as such; the lock
// taken by another account is said as that account's, naming its process and user,
// and is never taken over.
TEST(Startup, ARefusedInstanceLockSaysWhoHoldsIt) {
  const QString name = process::managerLockName();
  {
    process::InstanceLock mine(name), second(name);
    ASSERT_TRUE(mine.tryLock());
    ASSERT_FALSE(second.tryLock());
    EXPECT_EQ(InstanceRefusal(second),
              "Another instance of Configuration-Manager is already running!");
  }
  if (::geteuid() != 0) GTEST_SKIP() << "acts as root and as the user nobody";
  int answer[2];
  ASSERT_EQ(::pipe(answer), 0);
  const pid_t other = ::fork();
  if (other == 0) {
    const char got = ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
                             ::setresuid(kNobody, kNobody, kNobody) == 0 &&
                             (new process::InstanceLock(name))->tryLock()
                         ? 'Y'
                         : 'N';
    if (::write(answer[1], &got, 1) == 1)
      for (;;) ::pause();
    ::_exit(2);
  }
  char got = '?';
  ASSERT_EQ(::read(answer[0], &got, 1), 1);
  process::InstanceLock mine(name);
  EXPECT_FALSE(mine.tryLock());
  EXPECT_EQ(InstanceRefusal(mine),
            QStringLiteral("The instance lock of Configuration-Manager is held by another "
                           "account (process %1, user nobody)!")
                .arg(other));
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  EXPECT_EQ(got, 'Y');
  EXPECT_TRUE(mine.tryLock());
  ::close(answer[0]);
  ::close(answer[1]);
}

// Root made this user's settings folder (the manager started once with sudo -E): the
// user's own manager says it cannot read or keep its preferences there, runs with the
// design values (not the stored ones) and writes none back when it ends.
TEST(Startup, ASettingsFolderTheUserCannotUseIsSaidAndTheDesignPreferencesKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  registry::deleteKeyTree(kKey);
  SaveRegString(kKey, "ScriptIconSize", "Large");
  SaveRegString(kKey, "WebUpdate", "0");
  const QString home = makeDir("sudo-home");
  ASSERT_TRUE(giveToNobody(home));
  ASSERT_TRUE(QDir().mkpath(home + "/mervanezuri"));  // root's, 0755
  const QByteArray before = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home));
  EXPECT_TRUE(runAsNobody([&] {
    auto boxes = std::make_shared<prompts::Recorder>();
    prompts::install(boxes);
    StartRig rig;
    InitManager(rig.s, {}, rig.hooks);
    const bool said = boxes->entries.size() == 1 && boxes->entries[0].title == "Preferences Not Available" &&
                      boxes->entries[0].text.contains("[" + home + "/mervanezuri]") &&
                      boxes->entries[0].text.contains("root");
    const bool design = !rig.s.prefs.LargeScriptIcons && rig.s.prefs.AutoCheckUpdates && !rig.s.PrefsKept;
    BeginExit(rig.s);
    prompts::install(nullptr);
    return said && design;
  }));
  // Its own folder again: the stored preferences, and no word.
  ASSERT_TRUE(giveToNobody(home + "/mervanezuri"));
  EXPECT_TRUE(runAsNobody([&] {
    auto boxes = std::make_shared<prompts::Recorder>();
    prompts::install(boxes);
    StartRig rig;
    InitManager(rig.s, {}, rig.hooks);
    prompts::install(nullptr);
    return boxes->entries.isEmpty() && rig.s.prefs.LargeScriptIcons && !rig.s.prefs.AutoCheckUpdates;
  }));
  qputenv("XDG_CONFIG_HOME", before);
}
