// Command scripts run by the real mvnd over hot folders, with real plug-ins: a failing
// line fires the script's ErrorAction, which moves that file aside, and the next file
// goes through; every failure is reported and no file is taken twice.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <functional>

#include "support.h"
#include "testenv.h"

using namespace mvnz::mvnd::test;

namespace {

void Write(const QString& path, const QByteArray& data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

}  // namespace

TEST(MvndScript, ErrorActionMovesTheFailedFileAndTheNextFileGoesThrough) {
  const QString root = mvnz::test::rootDir();
  const QString in = mvnz::test::makeDir("in"), done = mvnz::test::makeDir("done");
  const QString failed = root + "/failed";
  const QString logDir = root + "/logs";
  Write(in + "/a.txt", "A");
  Write(in + "/b.txt", "B");
  Write(done + "/a.txt", "old");  // Relocate of a.txt fails: OVERWRITE=OFF

  QStringList config = StartingConfig(logDir, {});
  config << "[Mover]"
         << "Trigger=FILE"
         << "Description=moves orders"
         << "ScanDirectory=" + in << "InputFilter=*"
         << "Interval=1"
         << "StableTimer=-1"
         << CommandLine("ErrorAction", {"False", "", "False", "True", failed + "/<LC1>", "False",
                                        "0", "0", "False"})
         << CommandLine("Relocate", {"<SCANPATHFILENAME>", done + "/<FILENAME>", "0", "1"})
         << CommandLine("Relocate", {"<SCANPATHFILENAME>", root + "/never/<FILENAME>", "0", "1"})
         << "Constant=day"
         << "Enabled=1";
  const QString configPath = QDir(mvnz::test::makeDir("windows")).filePath("MVNZuri.ini");
  WriteCrlf(configPath, config);

  ASSERT_NE(RunMvndUntil([&] {
              return QFile::exists(failed + "/day/a.txt") && QFile::exists(done + "/b.txt");
            }),
            -1);

  EXPECT_EQ(mvnz::test::readFile(failed + "/day/a.txt"), "A");
  EXPECT_EQ(mvnz::test::readFile(done + "/a.txt"), "old");
  EXPECT_EQ(mvnz::test::readFile(done + "/b.txt"), "B");
  EXPECT_TRUE(QDir(in).entryList(QDir::Files).isEmpty());
  EXPECT_FALSE(QDir(root + "/never").exists());  // the script ended after the error action

  const QStringList logs = QDir(DayFolder(logDir)).entryList({"*Mover*"}, QDir::Files);
  ASSERT_EQ(logs.size(), 1);
  EXPECT_TRUE(LogMessages(DayFolder(logDir) + "/" + logs[0])
                  .contains("ERROR_RELOCATE: File [" + done +
                            "/a.txt] exists & OVERWRITE=OFF, file not copied!"));
}

// One daemon, a job per case, every failure and repeat checked in its own log: an
// Erase into the Trash that is refused, an ErrorAction delete in a time-triggered job
// with resume ticked, a Relocate onto a write-protected file, a file the script renamed
// over another between the listing and its turn, a reschedule request that cannot be used,
// and rejected files in a recursive hot folder with a reject folder per subfolder.
TEST(MvndScript, FailuresAreReportedAndNothingIsDoneTwice) {
  const QString root = mvnz::test::rootDir();
  const QString logDir = root + "/logs";
  const QString files = mvnz::test::makeDir("files"), done = mvnz::test::makeDir("done");
  const QString rep = mvnz::test::makeDir("replaced"), hot = mvnz::test::makeDir("hot");
  for (const char* f : {"trash.txt", "protected.txt", "target.txt"}) {
    Write(files + "/" + f, f);
    ASSERT_EQ(::chmod(QFile::encodeName(files + "/" + f).constData(), 0444), 0);
  }
  Write(files + "/source.txt", "S");
  Write(rep + "/a.txt", "A");
  Write(rep + "/b.txt", "B");
  Write(rep + "/c.new", "C");
  for (const char* f : {"x.tmp", "sub/x.tmp", "sub/deeper/y.tmp"}) {
    QDir().mkpath(QFileInfo(hot + "/" + f).path());
    Write(hot + "/" + f, f);
  }
  const QStringList abort{"False", "", "False", "False", "", "True", "0", "0", "False"};
  const QStringList deleteAndResume{"False", "", "True", "False", "", "False", "1", "0", "False"};
  const auto job = [](const QString& name, const QString& trigger, const QStringList& lines) {
    return QStringList{"[" + name + "]", "Trigger=" + trigger, "Description=" + name,
                       "Interval=" + QString(trigger == "TIME" ? "3600" : "1"),
                       "StableTimer=-1", "Enabled=1"} +
           lines + QStringList{QString()};
  };
  QStringList sections;
  sections << job("Trash", "TIME",
                  {CommandLine("ErrorAction", abort),
                   CommandLine("Erase", {files + "/trash.txt", "0", "1"}),
                   CommandLine("JournalNote", {"after the trash"})})
           << job("Resume", "TIME",
                  {CommandLine("ErrorAction", deleteAndResume),
                   CommandLine("Erase", {files + "/protected.txt", "0", "0"}),
                   CommandLine("JournalNote", {"after the error action"})})
           << job("Relocate", "TIME",
                  {CommandLine("ErrorAction", abort),
                   CommandLine("Relocate", {files + "/source.txt", files + "/target.txt", "1", "1"})})
           << job("Replaced", "FILE",
                  QStringList{"ScanDirectory=" + rep, "InputFilter=\\.txt$"} +
                      QStringList{CommandLine("ErrorAction", abort),
                                  CommandLine("Relocate", {"<SCANPATHFILENAME>",
                                                           done + "/<FILENAME>", "1", "1"}),
                                  CommandLine("Relocate",
                                              {rep + "/c.new", rep + "/b.txt", "1", "0"})})
           << job("Resched", "TIME",
                  {CommandLine("JournalNote", {"tick"}), CommandLine("Reschedule", {"X,5"})})
           << job("Rejects", "FILE",
                  {"ScanDirectory=" + hot, "IncludeSubdir=1", "InputFilter=\\.txt$",
                   "RejectFilter=\\.tmp$", "MoveRejected=True",
                   "MoveRejectedDirectory=<SCANDIR>/<SUBDIR>/rejected"});
  const QString configPath = QDir(mvnz::test::makeDir("windows")).filePath("MVNZuri.ini");
  WriteCrlf(configPath, StartingConfig(logDir, sections, true));

  const auto jobLog = [&](const QString& name) {
    const QStringList logs = QDir(DayFolder(logDir)).entryList({"*" + name + "*"}, QDir::Files);
    return logs.size() == 1 ? LogMessages(DayFolder(logDir) + "/" + logs[0]) : QStringList();
  };
  // Six runs of the rescheduled job are six cycles: time for any file to be taken twice.
  EXPECT_EQ(RunMvndUntil([&] {
              return jobLog("Resched").filter("tick").size() >= 6 && !QFile::exists(rep + "/a.txt");
            }),
            0);

  const QStringList trash = jobLog("Trash");
  EXPECT_EQ(trash.filter("ERROR_ERASE: Could not delete file [" + files + "/trash.txt] [Access denied [" +
                         files + "/trash.txt]]").size(), 1)
      << trash.join('\n').toStdString();
  EXPECT_EQ(trash.filter("Executing [OnError] Command <Abort CommandScript>").size(), 1);
  EXPECT_TRUE(trash.filter("after the trash").isEmpty());
  EXPECT_EQ(mvnz::test::readFile(files + "/trash.txt"), "trash.txt");

  const QStringList resume = jobLog("Resume");
  EXPECT_EQ(resume.filter("[No current file to delete]").size(), 1) << resume.join('\n').toStdString();
  EXPECT_TRUE(resume.filter("Resuming CommandScript after Error").isEmpty());
  EXPECT_TRUE(resume.filter("after the error action").isEmpty());

  const QStringList relocate = jobLog("Relocate");
  EXPECT_EQ(relocate.filter("ERROR_RELOCATE: Could not move file [" + files + "/source.txt] to [" +
                            files + "/target.txt] [Access denied [" + files + "/target.txt]]").size(),
            1)
      << relocate.join('\n').toStdString();
  EXPECT_TRUE(relocate.filter("Moving file [").isEmpty());
  EXPECT_EQ(mvnz::test::readFile(files + "/target.txt"), "target.txt");

  const QStringList replaced = jobLog("Replaced");
  EXPECT_EQ(mvnz::test::readFile(done + "/a.txt"), "A");
  // The file the script renamed over b.txt is not acted on at b.txt's turn, nor later:
  // the job's own script put it there.
  EXPECT_NE(mvnz::test::readFile(done + "/b.txt"), "C");
  EXPECT_EQ(mvnz::test::readFile(rep + "/b.txt"), "C");
  EXPECT_TRUE(replaced.filter("[OnError]").isEmpty()) << replaced.join('\n').toStdString();
  EXPECT_TRUE(replaced.filter("ERROR_RELOCATE").isEmpty());

  const QStringList resched = jobLog("Resched");
  EXPECT_GE(resched.filter("tick").size(), 6);
  EXPECT_EQ(resched.filter("WARNING: Reschedule request [X,5] not applied").size(), 1)
      << resched.join('\n').toStdString();

  EXPECT_EQ(jobLog("Rejects").filter("Moving rejected-file").size(), 3);
  for (const char* f : {"rejected/x.tmp", "sub/rejected/x.tmp", "sub/deeper/rejected/y.tmp"})
    EXPECT_TRUE(QFile::exists(hot + "/" + f)) << f;
  EXPECT_FALSE(QFileInfo::exists(hot + "/sub/rejected/rejected"));
}
