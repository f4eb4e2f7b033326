#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <QDir>
#include <QFile>
#include <QProcess>

#include "library/common.h"
#include "platform/fileops.h"
#include "testenv.h"

using namespace mvnz;

namespace {

void touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

// A small library that loads and whose factory gives an object.
void library(const QString& path) {
  ASSERT_TRUE(QFile::copy(QStringLiteral(MVNZ_TEST_BIN_DIR "/fixture-plugins/Good.so"), path))
      << path.toStdString();
}

}  // namespace

TEST(Common, KnownPluginNamesTable) {
  InitKnownPlugins();
  ASSERT_EQ(KnownPluginNames.size(), 15);
  EXPECT_EQ(KnownPluginNames[0], QString());
  EXPECT_EQ(KnownPluginNames[1], QString("Duplicate"));
  EXPECT_EQ(KnownPluginNames[12], QString("Sleep"));
  EXPECT_EQ(KnownPluginNames[14], QString("AssignValue"));
}

TEST(Common, ListPluginFilesTakesKnownLibrariesOnly) {
  InitKnownPlugins();
  const QString dir = test::makeDir("Plugins");
  for (const char* f : {"relocate.SO", "Other.so", "HostFacts.so", "AssignValue.so"})
    library(dir + "/" + f);
  for (const char* f : {"Sleep.so.bak", "Erase.dll", ".Scour.so", "Duplicate"}) touch(dir + "/" + f);
  QDir().mkpath(dir + "/Sleep.so");  // a folder, not a library
  PluginCount = 0;
  QString folder = dir + "/";
  ListPluginFiles(folder);
  EXPECT_EQ(folder, dir);
  EXPECT_EQ(PluginCount, 3);
  EXPECT_EQ(PluginNames, (QStringList{"AssignValue", "HostFacts", "relocate"}));

  // A second call appends; a caller that resets the count starts over.
  ListPluginFiles(folder);
  EXPECT_EQ(PluginCount, 6);
  PluginCount = 0;
  QString missing = dir + "/none";
  ListPluginFiles(missing);
  EXPECT_EQ(PluginCount, 0);
  ListPluginFiles(folder);
  EXPECT_EQ(PluginNames.size(), 3);
}

TEST(Common, PlatformUtilities) {
  EXPECT_TRUE(IsMdacInstalled());
  EXPECT_EQ(GetPlatformId(), 2);
  EXPECT_EQ(StripLastChar(""), QString());
  EXPECT_EQ(StripLastChar("a"), QString());
  EXPECT_EQ(StripLastChar("abc\\"), QString("abc"));
}

TEST(Common, AlreadyRunningCountsTwoRealProcesses) {
  // A program of a unique name: a copy of sleep inside a folder of its own.
  const QString dir = test::makeDir("prog");
  const QString exe = dir + "/mvnzsleeper";
  ASSERT_TRUE(QFile::copy("/bin/sleep", exe));
  QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  EXPECT_FALSE(IsAlreadyRunning("mvnzsleeper.exe"));
  QProcess first, second;
  first.start(exe, {"60"});
  ASSERT_TRUE(first.waitForStarted());
  EXPECT_FALSE(IsAlreadyRunning("MVNZSLEEPER.EXE"));
  second.start(exe, {"60"});
  ASSERT_TRUE(second.waitForStarted());
  EXPECT_TRUE(IsAlreadyRunning("MvnzSleeper.exe"));
  EXPECT_TRUE(IsAlreadyRunning("mvnzsleeper"));
  EXPECT_GE(ProcessCount, 2);
  EXPECT_EQ(ProcessCount, ProcessList.size());
  // A name inside a folder name counts too.
  EXPECT_TRUE(IsAlreadyRunning(QDir(dir).dirName()));
  first.kill();
  first.waitForFinished();
  EXPECT_FALSE(IsAlreadyRunning("mvnzsleeper.exe"));
  second.kill();
  second.waitForFinished();
}

// Of two files naming one plug-in only the first is taken; a file others could change,
// or one that does not load (cut short, no library, a folder, a fifo) is left out. Each
// refusal names the file and says why; what a file at a later name is does not matter.
TEST(Common, ListPluginFilesRefusesDuplicatesAndFilesThatDoNotLoad) {
  InitKnownPlugins();
  const QString dir = test::makeDir("Plugins-refused");
  for (const char* f : {"Erase.so", "ERASE.so", "Sleep.so"}) library(dir + "/" + f);
  for (const char* f : {"erase.so", ".Relocate.so", "Scour.so"}) touch(dir + "/" + f);
  const QByteArray good = test::readFile(dir + "/Sleep.so");
  {
    QFile cut(dir + "/Relocate.so");
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(good.left(4096));
  }
  ASSERT_TRUE(QDir().mkdir(dir + "/Duplicate.so"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/HostFacts.so").constData(), 0644), 0);
  ::chmod(QFile::encodeName(dir + "/Sleep.so").constData(), 0666);
  PluginNames.clear();
  PluginCount = 0;
  QString folder = dir;
  QList<RefusedPlugin> found;
  ListPluginFiles(folder, &found);
  QStringList refused;
  for (const RefusedPlugin& r : found) refused << r.logLine();
  EXPECT_EQ(PluginNames, QStringList{"ERASE"});
  const QString line = "Plug-in not loaded [" + dir;
  EXPECT_EQ(refused, (QStringList{line + "/Duplicate.so]: not a library: it is a folder",
                                  line + "/Erase.so]: it names the plug-in [Erase] of an earlier file",
                                  line + "/erase.so]: it names the plug-in [erase] of an earlier file",
                                  line + "/HostFacts.so]: not a library: it is a fifo",
                                  refused.value(4), line + "/Scour.so]: cut short: the file is empty",
                                  refused.value(6)}));
  EXPECT_TRUE(refused.value(4).startsWith(line + "/Relocate.so]: cut short: its segment "))
      << refused.value(4).toStdString();
  EXPECT_TRUE(refused.value(6).contains(dir + "/Sleep.so] is writable by group or others"))
      << refused.value(6).toStdString();
  EXPECT_EQ(found.value(6).name, "Sleep");
}

// A plug-in folder that is there but cannot be listed (a program installed below a
// folder whose name is not UTF-8 text; a folder the account may not read) loads no
// plug-in and says so once, naming the folder, instead of "0 Plugins loaded" alone.
TEST(Common, ListPluginFilesSaysAFolderItCannotList) {
  InitKnownPlugins();
  const QString top = test::makeDir("Plugins-unlisted");
  const QString bytes = fileops::decodeName(fileops::encodeName(top) + "/inst\xff");
  const QString notUtf8 = bytes + "/Plugins";
  ASSERT_EQ(::mkdir(fileops::encodeName(bytes).constData(), 0755), 0);
  ASSERT_EQ(::mkdir(fileops::encodeName(notUtf8).constData(), 0755), 0);
  const QString closed = test::makeDir("Plugins-unlisted/closed");
  library(closed + "/Erase.so");
  ASSERT_TRUE(test::setMode(closed, 0700));
  const struct {
    const char* name;
    QString folder;
    QString why;
  } cases[] = {
      {"not UTF-8", notUtf8, "no plug-in is loaded from this folder: its path is not UTF-8 text"},
      {"not readable", closed,
       "no plug-in is loaded from this folder: " + QString::fromLocal8Bit(std::strerror(EACCES))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto check = [&] {
      PluginNames.clear();
      PluginCount = 0;
      QString folder = c.folder;
      QList<RefusedPlugin> found;
      ListPluginFiles(folder, &found);
      EXPECT_EQ(PluginCount, 0);
      EXPECT_EQ(found.size(), 1);
      EXPECT_EQ(found.value(0).logLine().toStdString(),
                ("Plug-in not loaded [" + c.folder + "]: " + c.why).toStdString());
      EXPECT_EQ(found.value(0).name.toStdString(), QFileInfo(c.folder).fileName().toStdString());
      return !::testing::Test::HasFailure();
    };
    // Root reads any folder; the user nobody reads no folder of another user's of mode 0700.
    if (QString(c.name) == "not readable")
      EXPECT_TRUE(::geteuid() == 0 ? test::runAsNobody(check) : check());
    else
      EXPECT_TRUE(check());
  }
}
