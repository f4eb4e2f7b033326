// The real mvnd program running scripts over the built plug-ins.
#include <gtest/gtest.h>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include "support.h"
#include "testenv.h"

using namespace mvnz::mvnd::test;

namespace {

constexpr int kWaitMs = 60000;  // generous: the machine is shared by several builds

// Runs mvnd on the configuration until a script ends it; returns its exit code.
int RunUntilEnded(const QString& jobLog, const QProcessEnvironment& env = MvndEnvironment()) {
  QProcess p;
  p.setProgram(QStringLiteral(MVNZ_BIN_DIR "/mvnd"));
  p.setProcessEnvironment(env);
  p.start();
  EXPECT_TRUE(p.waitForStarted(kWaitMs));
  EXPECT_TRUE(p.waitForFinished(kWaitMs)) << LogMessages(jobLog).join('\n').toStdString();
  return p.exitCode();
}

// Waits until the file holds the line.
bool WaitForLine(const QString& file, const QString& line) {
  QDeadlineTimer deadline(kWaitMs);
  while (!LogMessages(file).contains(line))
    if (deadline.hasExpired()) return false;
    else QThread::msleep(50);
  return true;
}

// The files under folder the process holds open.
QStringList OpenFilesUnder(qint64 pid, const QString& folder) {
  QStringList open;
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
  for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files))
    if (const QString target = QFile::symLinkTarget(fds.filePath(fd)); target.startsWith(folder))
      open << target;
  return open;
}

// Today's log of the configuration's RoziRoruner n (1-based) named name, and its lines.
QString JobLogPath(const QString& logDir, int n, const QString& name) {
  return QDir(DayFolder(logDir)).filePath(QString("FS%1_%2.log").arg(n).arg(name));
}
QStringList JobLog(const QString& logDir, int n, const QString& name) {
  return LogMessages(JobLogPath(logDir, n, name));
}

const QStringList kEnd = {"[End]", "Trigger=TIME", "Interval=*ON-STARTUP*",
                          CommandLine("EndDaemon", {}), "Enabled=1"};

}  // namespace

// Log files renamed away as a rotation does. During a cycle (in a Sleep) the job's next
// lines go to a new file at its path; while the daemon is stopped no log file is held
// open, and its next line goes to a new file at the path too.
TEST(MvndScript, LogFilesRenamedAwayMidCycleAndWhileStopped) {
  const QString logDir = mvnz::test::rootDir() + "/logs";
  const QString config = QDir(mvnz::test::makeDir("windows")).filePath("MVNZuri.ini");
  WriteCrlf(config, StartingConfig(logDir,
                                   {"[Slow]", "Trigger=TIME", "Interval=*ON-STARTUP*",
                                    CommandLine("Sleep", {"3", "1000"}),
                                    CommandLine("JournalNote", {"after the sleep"}),
                                    CommandLine("StopDaemon"), "Enabled=1"},
                                   true));
  const QString jobLog = JobLogPath(logDir, 1, "Slow");
  const QString systemLog = QDir(DayFolder(logDir)).filePath("System.log");
  QProcess p;
  p.setProgram(QStringLiteral(MVNZ_BIN_DIR "/mvnd"));
  p.setProcessEnvironment(MvndEnvironment());
  p.start();
  ASSERT_TRUE(p.waitForStarted(kWaitMs));
  ASSERT_TRUE(WaitForLine(jobLog, "Sleeping for 3000 ms....."));
  ASSERT_TRUE(QFile::rename(jobLog, jobLog + ".1"));
  ASSERT_TRUE(QFile::rename(systemLog, systemLog + ".1"));
  ASSERT_TRUE(WaitForLine(systemLog, "Daemon stopped")) << LogMessages(systemLog + ".1")
                                                               .join('\n')
                                                               .toStdString();
  const QStringList moved = LogMessages(jobLog + ".1"), fresh = LogMessages(jobLog);
  EXPECT_TRUE(moved.contains("Sleeping for 3000 ms....."));
  EXPECT_FALSE(moved.contains("after the sleep")) << moved.join('\n').toStdString();
  EXPECT_TRUE(fresh.contains("after the sleep")) << fresh.join('\n').toStdString();

  // Stopped: nothing held; the line of the end goes to the file now at the path.
  QDeadlineTimer deadline(kWaitMs);
  while (!OpenFilesUnder(p.processId(), logDir).isEmpty() && !deadline.hasExpired())
    QThread::msleep(50);
  const QStringList held = OpenFilesUnder(p.processId(), logDir);
  EXPECT_TRUE(held.isEmpty()) << held.join(' ').toStdString();
  ASSERT_TRUE(QFile::rename(systemLog, systemLog + ".2"));
  p.terminate();
  ASSERT_TRUE(p.waitForFinished(kWaitMs));
  EXPECT_FALSE(LogMessages(systemLog + ".2").contains("Daemon is shutting down..."));
  EXPECT_TRUE(LogMessages(systemLog).contains("Daemon is shutting down..."));
}

TEST(MvndScript, VariableFromAFileTokenThenRelocateSleepAndNote) {
  const QString root = mvnz::test::rootDir();
  const QString logDir = root + "/logs", hot = mvnz::test::makeDir("hot"), out = root + "/out";
  {
    QFile f(hot + "/order-42.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("data");
  }
  const QString config = QDir(mvnz::test::makeDir("windows")).filePath("MVNZuri.ini");
  const QStringList orders = {
      "[Orders]",
      "Description=orders",
      "Trigger=FILE",
      "ScanDirectory=" + hot,
      "InputFilter=*",
      "Interval=1",
      "StableTimer=-1",
      CommandLine("AssignValue", {"Local", "1", "SubString", "7", "0", "<FileNameNoExt>", "", "0"}),
      CommandLine("Relocate", {"<ScanPathFileName>", out + "/<LV1>/<FileName>", "0", "1"}),
      CommandLine("Sleep", {"1", "1000"}),
      CommandLine("JournalNote", {"Order <LV1> filed"}),
      CommandLine("EndDaemon", {}),
      "Enabled=1"};
  WriteCrlf(config, StartingConfig(logDir, orders, true));

  const QString jobLog = QDir(DayFolder(logDir)).filePath("FS1_Orders.log");
  EXPECT_EQ(RunUntilEnded(jobLog), 0);

  EXPECT_TRUE(QFile::exists(out + "/42/order-42.txt"));
  EXPECT_FALSE(QFile::exists(hot + "/order-42.txt"));
  // The plug-ins' lines, in order, among the daemon's own.
  const QStringList log = LogMessages(jobLog);
  const QStringList want = {
      "  -> Function : SubString",
      "Moving file [" + hot + "/order-42.txt] to [" + out + "/42/order-42.txt]...",
      "Sleeping for 1000 ms.....", "Order 42 filed"};
  qsizetype at = -1;
  for (const QString& line : want) {
    const qsizetype next = log.indexOf(line, at + 1);
    EXPECT_GT(next, at) << line.toStdString() << "\n" << log.join('\n').toStdString();
    if (next > at) at = next;
  }
}

// Each file is moved into a folder named by today's date tokens, copied from there to a
// second folder, and noted: every file arrives exactly once in each, with its bytes and
// its modification time intact, and nothing stays behind or turns up twice.
TEST(MvndScript, RelocateIntoDatedFolderDuplicateAndNoteKeepEveryFileIntact) {
  const QString root = mvnz::test::rootDir();
  const QString logDir = root + "/logs", hot = mvnz::test::makeDir("parts");
  const QString out = root + "/filed", copies = root + "/copies";
  const QDateTime stamp = QDateTime::currentDateTime().addSecs(-3600);
  QMap<QString, QByteArray> files;
  for (int i = 0; i < 6; ++i) {
    const QString name = QString("part-%1.dat").arg(i);
    QByteArray bytes(1000 * i + 1, char('a' + i));
    bytes[0] = '\0';  // binary content, not only text
    QFile f(hot + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    ASSERT_TRUE(f.flush());  // the time stamp is set after the last write
    ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    files.insert(name, bytes);
  }
  const QString config = QDir(mvnz::test::makeDir("windows")).filePath("MVNZuri.ini");
  const QString dated = out + "/<YYYY>-<DATE_MM>-<DD>";
  const QStringList sections = {
      "[Parts]",
      "Trigger=FILE",
      "ScanDirectory=" + hot,
      "InputFilter=*",
      "Interval=1",
      "StableTimer=5",
      CommandLine("Relocate", {"<ScanPathFileName>", dated + "/<FileName>", "0", "1"}),
      CommandLine("Duplicate", {dated + "/<FileName>", copies + "/<FileName>", "0", "1"}),
      CommandLine("JournalNote", {"Filed <FileName>"}),
      "Enabled=1",
      "",
      "[End]",
      "Trigger=TIME",
      "Interval=*ON-STARTUP*",
      CommandLine("EndDaemon", {}),
      "Enabled=1"};
  WriteCrlf(config, StartingConfig(logDir, sections, true));

  const QString jobLog = QDir(DayFolder(logDir)).filePath("FS1_Parts.log");
  EXPECT_EQ(RunUntilEnded(jobLog), 0);

  const QString day = QDate::currentDate().toString("yyyy-MM-dd");
  EXPECT_TRUE(QDir(hot).entryList(QDir::Files | QDir::Hidden).isEmpty())
      << LogMessages(jobLog).join('\n').toStdString();
  for (const QString& folder : {out + "/" + day, copies}) {
    QDir dir(folder);
    EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden), QStringList(files.keys()))
        << folder.toStdString();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
      QFile f(dir.filePath(it.key()));
      ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
      EXPECT_EQ(f.readAll(), it.value()) << f.fileName().toStdString();
      EXPECT_EQ(f.fileTime(QFileDevice::FileModificationTime).toSecsSinceEpoch(),
                stamp.toSecsSinceEpoch())
          << f.fileName().toStdString();
    }
  }
  EXPECT_EQ(QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{day});
  const QStringList log = LogMessages(jobLog);
  for (auto it = files.cbegin(); it != files.cend(); ++it)
    EXPECT_EQ(log.count("Filed " + it.key()), 1) << log.join('\n').toStdString();
}

// ErrorAction's move makes the missing levels of its folder and says each, as Relocate
// does; a level that a file blocks is a folder error of its own, and the file stays.
TEST(MvndScript, ErrorActionMoveMakesItsFoldersAndSaysWhichCannotBeMade) {
  const QString root = mvnz::test::rootDir();
  const QString logDir = root + "/logs", in = mvnz::test::makeDir("in"),
                in2 = mvnz::test::makeDir("in2"), done = mvnz::test::makeDir("done");
  for (const QString& path :
       {in + "/a.txt", in2 + "/b.txt", done + "/a.txt", done + "/b.txt", root + "/blocker"}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  // The Relocate line fails (OVERWRITE=OFF onto a file that is there) and fires the move.
  const auto job = [&](const QString& name, const QString& scan, const QString& folder) {
    return QStringList{
        "[" + name + "]",
        "Trigger=FILE",
        "ScanDirectory=" + scan,
        "InputFilter=*",
        "Interval=1",
        "StableTimer=-1",
        CommandLine("ErrorAction",
                    {"False", "", "False", "True", folder, "False", "0", "0", "False"}),
        CommandLine("Relocate", {"<SCANPATHFILENAME>", done + "/<FILENAME>", "0", "1"}),
        "Enabled=1",
        ""};
  };
  const QString config = QDir(mvnz::test::makeDir("windows")).filePath("MVNZuri.ini");
  WriteCrlf(config, StartingConfig(logDir,
                                   job("Levels", in, root + "/failed/x") +
                                       job("Blocked", in2, root + "/blocker/sub") + kEnd,
                                   true));
  EXPECT_EQ(RunUntilEnded(JobLogPath(logDir, 3, "End")), 0);

  EXPECT_EQ(mvnz::test::readFile(root + "/failed/x/a.txt"), "x");
  const QStringList levels = JobLog(logDir, 1, "Levels");
  const qsizetype made = levels.indexOf("Created directory [" + root + "/failed]");
  EXPECT_GE(made, 0) << levels.join('\n').toStdString();
  EXPECT_EQ(levels.mid(made + 1, 2).join('\n').toStdString(),
            ("Created directory [" + root + "/failed/x]\nMoving file [" + in + "/a.txt] to [" +
             root + "/failed/x/a.txt]...")
                .toStdString());

  EXPECT_EQ(mvnz::test::readFile(in2 + "/b.txt"), "x");
  const QStringList blocked = JobLog(logDir, 2, "Blocked");
  EXPECT_TRUE(blocked.contains("ERROR-CREATE_DIRECTORY: Could not create directory: [" + root +
                               "/blocker/sub] [BuildFolderPath][Not a directory]"))
      << blocked.join('\n').toStdString();
}

// BrowseLink waits for the opener's answer: an opener that fails is the action's error,
// which fires the script's ErrorAction; one that succeeds lets the script go on.
TEST(MvndScript, BrowseLinkTakesTheOpenersAnswer) {
  const QString root = mvnz::test::rootDir();
  const QString logDir = root + "/logs", bin = mvnz::test::makeDir("desktop");
  ASSERT_TRUE(mvnz::test::writeScript(bin + "/xdg-settings", "echo browser.desktop"));
  ASSERT_TRUE(mvnz::test::writeScript(bin + "/xdg-open",
                                      "[ \"$1\" = http://good.invalid/ ] && exit 0; exit 4"));
  const auto job = [](const QString& name, const QString& url) {
    return QStringList{
        "[" + name + "]",
        "Trigger=TIME",
        "Interval=*ON-STARTUP*",
        CommandLine("ErrorAction", {"False", "", "False", "False", "", "True", "0", "0", "False"}),
        CommandLine("BrowseLink", {url}),
        CommandLine("JournalNote", {"went on"}),
        "Enabled=1",
        ""};
  };
  const QString config = QDir(mvnz::test::makeDir("windows")).filePath("MVNZuri.ini");
  WriteCrlf(config, StartingConfig(logDir,
                                   job("Good", "http://good.invalid/") +
                                       job("Bad", "http://bad.invalid/") + kEnd,
                                   true));
  QProcessEnvironment env = MvndEnvironment();
  env.insert("PATH", bin + ":/usr/bin:/bin");
  EXPECT_EQ(RunUntilEnded(JobLogPath(logDir, 3, "End"), env), 0);

  const QStringList good = JobLog(logDir, 1, "Good");
  EXPECT_TRUE(good.contains("went on")) << good.join('\n').toStdString();
  EXPECT_TRUE(good.filter(QRegularExpression("^ERROR_")).isEmpty())
      << good.join('\n').toStdString();
  const QStringList bad = JobLog(logDir, 2, "Bad");
  const qsizetype error =
      bad.indexOf("ERROR_BROWSE-LINK: Cannot browse link [http://bad.invalid/]");
  EXPECT_GE(error, 0) << bad.join('\n').toStdString();
  EXPECT_EQ(bad.indexOf("Executing [OnError] Command <Abort CommandScript>"), error + 1)
      << bad.join('\n').toStdString();
  EXPECT_FALSE(bad.contains("went on"));
}

// A RESCHEDULE to a date and time runs the RoziRoruner once at that moment, and not again
// in the cycles after it.
TEST(MvndScript, RescheduleToADateAndTimeRunsOnceAtIt) {
  const QString root = mvnz::test::rootDir();
  const QString logDir = root + "/logs";
  // Time for the daemon to start and make its first run before the moment.
  const QDateTime moment = QDateTime::currentDateTime().addSecs(8);
  const QString at = moment.toString("dd-MM-yyyy hh:mm:ss");
  const QString end = moment.addSecs(3).toString("dd-MM-yyyy hh:mm:ss");
  const QStringList sections = {"[Once]",
                                "Trigger=TIME",
                                "Interval=1",
                                CommandLine("JournalNote", {"RUN"}),
                                CommandLine("Reschedule", {"S," + at}),
                                "Enabled=1",
                                "",
                                "[End]",
                                "Trigger=TIME",
                                "Interval=" + end,
                                CommandLine("EndDaemon", {}),
                                "Enabled=1"};
  const QString config = QDir(mvnz::test::makeDir("windows")).filePath("MVNZuri.ini");
  WriteCrlf(config, StartingConfig(logDir, sections, true));
  EXPECT_EQ(RunUntilEnded(JobLogPath(logDir, 1, "Once")), 0);

  // The first run (the interval's) and the one at the moment.
  const QStringList once = JobLog(logDir, 1, "Once");
  EXPECT_EQ(once.count("RUN"), 2) << once.join('\n').toStdString();
}
