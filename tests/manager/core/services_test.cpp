// The manager's services: preferences in the registry store, the per-user settings
// file, the regular-expression syntax test, and programs started from a given folder
// only.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include "library/regwrap.h"
#include "manager/identity.h"
#include "manager/services.h"
#include "platform/registry.h"
#include "plantedsettings.h"
#include "testenv.h"

using namespace mvnz;
using namespace mvnz::manager;

namespace {
const QString kKey = QLatin1String(kManagerKey);
}

TEST(ManagerServices, PreferencesAsStored) {
  const struct {
    const char* iconSize;  // nullptr: no value
    const char* webUpdate;
    bool large, autoCheck;
  } cases[] = {
      {nullptr, nullptr, false, true}, {"Small", "1", false, true}, {"", "0", false, false},
      {"Large", "no", true, true},     {"small", "0", true, false}, {"x", "", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.iconSize ? c.iconSize : "<none>") + "/" + (c.webUpdate ? c.webUpdate : "<none>"));
    registry::deleteKeyTree(kKey);
    if (c.iconSize) SaveRegString(kKey, "ScriptIconSize", c.iconSize);
    if (c.webUpdate) SaveRegString(kKey, "WebUpdate", c.webUpdate);
    const ManagerPrefs p = LoadManagerSettings();
    EXPECT_EQ(p.LargeScriptIcons, c.large);
    EXPECT_EQ(p.AutoCheckUpdates, c.autoCheck);
  }
}

TEST(ManagerServices, PreferencesSavedAsTheWordsTheyAreReadFrom) {
  for (bool large : {false, true})
    for (bool check : {false, true}) {
      ASSERT_TRUE(SaveManagerSettings({large, check}));
      EXPECT_EQ(GetRegString(kKey, "ScriptIconSize"), large ? "Large" : "Small");
      EXPECT_EQ(GetRegString(kKey, "WebUpdate"), check ? "1" : "0");
      const ManagerPrefs p = LoadManagerSettings();
      EXPECT_EQ(p.LargeScriptIcons, large);
      EXPECT_EQ(p.AutoCheckUpdates, check);
    }
}

// Root running the manager with nobody's configuration home (sudo -E), under umask 000:
// the side bar's states go into nobody's folder as nobody's, private to it; where nobody
// planted a link, a hard link or a FIFO, nothing is written (and nothing waits), and
// root's file behind it stays byte for byte.
TEST(ManagerServices, RootSavesTheUserSettingsAsTheAccountWhoseFolderItIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  int n = 0;
  for (const test::PlantCase& c : test::kPlantCases) {
    SCOPED_TRACE(c.what);
    const test::PlantedHome planted(QString("planted-manager%1").arg(n++), c.plant);
    ASSERT_TRUE(planted.ok());
    EXPECT_TRUE(test::RunBounded([] {
      ::umask(0);
      SaveUserSettings([](QSettings& user) { user.setValue("Config/State2", "0"); });
      return true;
    })) << "the save did not end";
    EXPECT_EQ(planted.rootsAndPlantsKept().toStdString(), "");
    if (test::Refused(c.plant)) continue;
    EXPECT_TRUE(test::readFile(planted.file()).contains("State2=0"));
    struct stat folder {}, file {};
    ASSERT_EQ(::lstat(QFile::encodeName(planted.dir()).constData(), &folder), 0);
    ASSERT_EQ(::lstat(QFile::encodeName(planted.file()).constData(), &file), 0);
    EXPECT_EQ(folder.st_uid, test::kNobody);
    EXPECT_EQ(file.st_uid, test::kNobody);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(file.st_mode & 07777, c.plant == test::Plant::Own ? 0644u : 0600u);
  }
}

TEST(ManagerServices, RegularExpressionSyntaxNotMatch) {
  EXPECT_TRUE(ValidateRegExpr("\\.txt$"));
  EXPECT_TRUE(ValidateRegExpr("^nothing-like-the-subject$"));
  EXPECT_FALSE(ValidateRegExpr("(unclosed"));
}

TEST(ManagerServices, ProgramsStartOnlyFromTheGivenFolder) {
  const QString folder = test::makeDir("programs");
  const QString marker = test::rootDir() + "/started";
  QFile script(folder + "/mvnd");
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  // The marker appears whole (written aside, then renamed), so the test never reads it half made.
  script.write(QString("#!/bin/sh\necho \"$#\" > '%1.part' && mv '%1.part' '%1'\n").arg(marker).toLocal8Bit());
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  EXPECT_FALSE(StartServiceInstaller(folder));  // no svcwright there
  ASSERT_TRUE(StartDaemon(folder));
  QDeadlineTimer deadline(10000);
  while (!QFile::exists(marker) && !deadline.hasExpired()) QThread::msleep(20);
  EXPECT_EQ(test::readFile(marker), "0\n");  // started without arguments
  EXPECT_FALSE(StartDaemon(test::makeDir("empty")));
}

TEST(ManagerServices, FolderThatDoesNotExistOpensNothing) {
  EXPECT_FALSE(OpenFolderInExplorer(test::rootDir() + "/no/such/folder"));
  EXPECT_FALSE(OpenFolderInExplorer(""));
}

TEST(ManagerIdentity, CaptionAndSplashFromTheVersion) {
  EXPECT_EQ(MainCaption("1.0"), QString::fromUtf8("Orvendel \xC2\xB7 Mervane Zuri v1.0 \xC2\xB7 Configuration Manager"));
  EXPECT_TRUE(MainCaption("3.0").endsWith(QString::fromUtf8("v3.0 \xC2\xB7 Configuration Manager")));
  EXPECT_EQ(SplashVersionLabel("3.0", 7), "Version 3.0   Build 7");
  EXPECT_EQ(VersionText(), "1.0");
}
