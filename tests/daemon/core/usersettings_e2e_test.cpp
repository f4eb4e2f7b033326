// The real mvnd as root with the user nobody's configuration home (as sudo -E leaves
// it), under umask 000: its per-user settings (LastStartTime) go into nobody's folder as
// nobody's, private to it; where nobody planted a link, a hard link or a FIFO, nothing
// is written, root's file behind it stays byte for byte, the start goes on at once and
// its log says why once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

#include "platform/paths.h"
#include "plantedsettings.h"
#include "support.h"
#include "testenv.h"

using namespace mvnz::mvnd::test;
using namespace mvnz::test;

namespace {

struct Facts {
  uid_t uid = uid_t(-1);
  mode_t mode = 0;
};

Facts FactsOf(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
  return {st.st_uid, mode_t(st.st_mode & 07777)};
}

}  // namespace

TEST(UserSettingsEndToEnd, RootsDaemonKeepsItsStartTimeInTheAccountsFolderAsTheAccounts) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  int n = 0;
  for (const PlantCase& c : kPlantCases) {
    SCOPED_TRACE(c.what);
    const PlantedHome planted(QString("planted-mvnd%1").arg(n++), c.plant);
    ASSERT_TRUE(planted.ok());
    const QString logDir = makeDir(QString("settings-logs%1").arg(n));
    WriteCrlf(mvnz::paths::configFile(),
              StartingConfig(logDir, {"[Ender]", "Trigger=TIME", "Interval=*ON-STARTUP*",
                                      CommandLine("EndDaemon"), "Enabled=1"}));
    const mode_t umask = ::umask(0);
    QByteArray errors;
    EXPECT_EQ(RunMvndUntil([] { return false; }, &errors), 0) << errors.toStdString();
    ::umask(umask);
    const QStringList said = LogMessages(DayFolder(logDir) + "/System.log").filter("LastStartTime not kept: ");
    EXPECT_EQ(planted.rootsAndPlantsKept().toStdString(), "");
    if (Refused(c.plant)) {
      // nobody's own links are followed as nobody, to a folder nobody may not enter.
      const QString at = c.plant == Plant::HomeLink || c.plant == Plant::FolderLink ? planted.dir() : planted.file();
      EXPECT_EQ(said.size(), 1) << said.join('\n').toStdString();
      EXPECT_TRUE(said.value(0).contains("[" + at + "]")) << said.value(0).toStdString();
      continue;
    }
    EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
    EXPECT_TRUE(readFile(planted.file()).contains("LastStartTime=")) << readFile(planted.file()).toStdString();
    const Facts folder = FactsOf(planted.dir()), file = FactsOf(planted.file());
    EXPECT_EQ(folder.uid, kNobody);
    EXPECT_EQ(file.uid, kNobody);
    EXPECT_EQ(folder.mode, 0700u) << std::oct << folder.mode;
    // A new file is private; the account's own keeps its mode and its other values.
    EXPECT_EQ(file.mode, c.plant == Plant::Own ? 0644u : 0600u) << std::oct << file.mode;
    if (c.plant == Plant::Own) EXPECT_TRUE(readFile(planted.file()).contains("State1=0"));
  }
}
