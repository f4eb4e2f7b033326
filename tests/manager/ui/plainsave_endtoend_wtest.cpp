// End to end: a hand-written file holding values with blanks after "=" and at a line's
// end (RunDays= 1111110-like, Description=  d, InitialGlobalsValue= iv , GlobalConstant=trail )
// is run by the real mvnd, opened and saved by the manager without an edit (through its
// own save, and in the real program under Xvfb with Ctrl+S), and run again: the daemon
// runs the same jobs on the same days, writes the same lines and moves the same file.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>

#include "endtoend.h"
#include "manager/filecommands.h"
#include "manager/session.h"
#include "platform/prompts.h"
#include "testenv.h"

using namespace mvnz;
using namespace mvnz::manager;
using namespace mvnz::test;

namespace {

// RunDays with a blank first: day n is character n of the text after "=", so the job
// runs today and would not without the blank (on a Monday the other way round).
QByteArray RunDaysWithABlank() {
  const int today = QDate::currentDate().dayOfWeek();
  QByteArray days = "1111111";
  if (today >= 2) days[today - 1] = '0';
  return " " + days;
}

QByteArray Command(QStringList parts) {
  while (parts.size() < 31) parts << QString();
  return "Command=" + parts.join("]~[").toUtf8() + "\r\n";
}

// Job "Days" notes once at start-up, on its run days; job "Mover" notes its description
// and the first global variable and constant, then moves each file from in to done.
QByteArray Input(const QString& root) {
  QByteArray g = "[CONFIGURATION]\r\nRoziRoruTitle=Plain save\r\nLogDirectory=" + root.toUtf8() +
                 "/logs\r\nEnableLogging=1\r\nAutoLogInternalCommands=0\r\nInitialGlobalsValue= iv \r\n"
                 "GlobalConstant=trail \r\n";
  for (int n = 2; n <= 15; ++n) g += "GlobalConstant=\r\n";
  g += "AutoStart=1\r\nAutoStartState=4\r\n\r\n";
  const QByteArray common = "IncludeSubdir=0\r\nOldestFirst=1\r\nInputFilter=\\.txt$\r\nRejectFilter=\r\n"
                            "SkipRejected=True\r\nRemoveRejected=False\r\nMoveRejected=False\r\n"
                            "MoveRejectedDirectory=\r\nStableTimer=-1\r\nSingleFileHandling=0\r\n"
                            "InitialLocalsValue=0\r\n";
  QByteArray days = "[Days]\r\nTrigger=TIME\r\nRunDays=" + RunDaysWithABlank() +
                    "\r\nDescription=days\r\nScanDirectory=\r\n" + common + "Interval=*ON-STARTUP*\r\n" +
                    Command({"JournalNote", "days ran"}) + "Enabled=1\r\n\r\n";
  QByteArray mover = "[Mover]\r\nTrigger=FILE\r\nRunDays=1111111\r\nDescription=  d\r\nScanDirectory=" +
                     root.toUtf8() + "/in\r\n" + common + "Interval=1\r\n" +
                     Command({"JournalNote", "note [<RoziRorunerDescription>][<GV1>][<GC1>]"}) +
                     Command({"Relocate", "<SCANPATHFILENAME>", root + "/done/<FILENAME>", "0", "1"}) +
                     "Enabled=1\r\n\r\n";
  return g + days + mover;
}

// The real mvnd on the default file over a fresh in, done and logs, until the file was
// moved: the files then, and the job's log lines without their times.
QStringList RunOnce(const QString& root) {
  EXPECT_TRUE(removeTree(root + "/in") && removeTree(root + "/done") && removeTree(root + "/logs"));
  for (const char* dir : {"in", "done", "logs"}) QDir().mkpath(root + "/" + dir);
  PutFile(root + "/in/order.txt", "order");
  RunDaemonUntil([&] { return QFile::exists(root + "/done/order.txt"); });
  QStringList out;
  QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
  static const QRegularExpression time(QStringLiteral("^\\[[^\\]]*\\] *"));
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.endsWith(".ini")) continue;
    if (!path.startsWith(root + "/logs/")) {
      out << path.mid(root.size()) + "=" + QString::fromUtf8(readFile(path));
    } else if (!path.endsWith("/System.log")) {
      for (const QString& line : QString::fromUtf8(readFile(path)).split("\n", Qt::SkipEmptyParts))
        out << QFileInfo(path).fileName() + ": " + QString(line).remove(time).trimmed();
    }
  }
  out.sort();
  return out;
}

// The first run's own result, whatever the day: the note as the file's values give it.
void ExpectTheFirstRun(const QStringList& run) {
  EXPECT_TRUE(run.contains("/done/order.txt=order")) << run.join('\n').toStdString();
  EXPECT_TRUE(run.join('\n').contains("note [  d][ iv][trail]")) << run.join('\n').toStdString();
  EXPECT_EQ(run.join('\n').contains("days ran"), QDate::currentDate().dayOfWeek() != 1);
}

}  // namespace

TEST(PlainSaveEndToEnd, SavedByTheManagersOwnSaveTheDaemonRunsAsBefore) {
  const QString root = rootDir() + "/plain";
  ASSERT_NO_FATAL_FAILURE(PutFile(DefaultConfigPath(), Input(root)));
  const QStringList before = RunOnce(root);
  ExpectTheFirstRun(before);

  auto boxes = std::make_shared<prompts::Recorder>();
  prompts::install(boxes);
  Session s;
  s.ConfigurationPath = DefaultConfigPath();
  ASSERT_TRUE(LoadConfiguration(s));
  ASSERT_TRUE(WriteConfigFile(s, true));
  prompts::install(nullptr);
  EXPECT_NE(readFile(DefaultConfigPath()), Input(root));  // the blanks at the lines' ends went

  EXPECT_EQ(RunOnce(root), before);
}

TEST(PlainSaveEndToEnd, SavedWithCtrlSInTheRealProgramTheDaemonRunsAsBefore) {
  TestDisplay display;
  if (display.name().isEmpty()) GTEST_SKIP() << display.why();
  const QString root = rootDir() + "/plain";
  ASSERT_NO_FATAL_FAILURE(PutFile(DefaultConfigPath(), Input(root)));
  const QStringList before = RunOnce(root);
  ExpectTheFirstRun(before);

  QProcess manager;
  const QString window = StartManagerWindow(manager, display);
  ASSERT_FALSE(window.isEmpty());
  // The blanks at the lines' ends, which the daemon reads alike, are listed first.
  const QString report = display.waitForVisible("Configuration Lines Passed Over");
  EXPECT_FALSE(report.isEmpty());
  if (!report.isEmpty()) ASSERT_TRUE(display.keys(report, {"Return"}));
  ASSERT_NO_FATAL_FAILURE(SaveAndQuit(display, window, manager));
  EXPECT_NE(readFile(DefaultConfigPath()), Input(root));

  EXPECT_EQ(RunOnce(root), before);
}
