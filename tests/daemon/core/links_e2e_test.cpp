// The real mvnd, as root, against links the user nobody planted where it writes: the
// reject and ErrorAction folders, the targets of Relocate and Duplicate, a folder to
// make and its log files. None is followed; root's files behind them stay byte for
// byte, each refusal is one line naming the link and its owner, and a refused command
// sets its Error, so the script's ErrorAction fires. Root's own link is followed. Also:
// the stale temporaries of a run that ended early, and an ErrorAction folder of blanks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "support.h"
#include "testenv.h"

using namespace mvnz::mvnd::test;
using mvnz::test::readFile;

namespace {

void Write(const QString& path, const QByteArray& data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(data);
}

QString ConfigPath() {
  return QDir(mvnz::test::makeDir("windows")).filePath("MVNZuri.ini");
}

// The refusal of nobody's link at link, as every line gives it.
QString Refusal(const QString& link) {
  return "[" + link + "] is a link owned by [nobody]; links of other accounts are not followed";
}

// A job over hot taking names that end in ext, its script lines after.
QStringList Job(const QString& name, const QString& hot, const QString& ext,
                const QStringList& lines) {
  return QStringList{"[" + name + "]", "Trigger=FILE", "ScanDirectory=" + hot,
                     "InputFilter=\\." + ext + "$", "Interval=1", "StableTimer=-1",
                     "Enabled=1"} +
         lines + QStringList{QString()};
}

// An ErrorAction line moving the failed file into folder.
QString MoveOnError(const QString& folder) {
  return CommandLine("ErrorAction",
                     {"False", "", "False", "True", folder, "False", "0", "0", "False"});
}

// The messages of job n's log (name as its section) in logDir's day folder.
QStringList JobLog(const QString& logDir, int n, const QString& name) {
  return LogMessages(DayFolder(logDir) + QString("/FS%1_").arg(n) + name + ".log");
}

}  // namespace

TEST(MvndLinks, LinksAnotherAccountPlantedWhereTheDaemonWritesAreNeverFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root beside the user nobody";
  const QString root = mvnz::test::rootDir(), logDir = root + "/logs";
  // Root's own folder and files, which nobody may neither read nor write.
  const QString secret = mvnz::test::makeDir("rootonly");
  ASSERT_TRUE(mvnz::test::setMode(secret, 0700));
  const QStringList secrets{"passwd.tmp", "shadow.bad", "x.dat", "y.dat"};
  for (const QString& n : secrets) {
    Write(secret + "/" + n, "root's " + n.toUtf8() + "\n");
    ASSERT_TRUE(mvnz::test::setMode(secret + "/" + n, 0600));
  }
  // Drop folders, writable by everyone (not sticky).
  QStringList hots;
  for (const char* n : {"hot", "ehot", "rhot", "dhot", "ahot"}) {
    hots << mvnz::test::makeDir(n);
    ASSERT_TRUE(mvnz::test::setMode(hots.last(), 0777));
  }
  const QString hot = hots[0], ehot = hots[1], rhot = hots[2], dhot = hots[3], ahot = hots[4];
  // nobody plants a link where each job writes, and drops a file of a name root has there.
  ASSERT_EQ(mvnz::test::runAsNobody(
                QString("set -e; s='%1'; ln -s \"$s\" '%2/rejected'; echo attacker > '%2/passwd.tmp';"
                        "ln -s \"$s\" '%2/mk'; ln -s \"$s\" '%3/failed'; "
                        "echo attacker > '%3/shadow.bad'; ln -s \"$s\" '%4/done'; "
                        "echo attacker > '%4/x.dat'; ln -s \"$s\" '%5/done'; "
                        "echo attacker > '%5/y.dat'")
                    .arg(secret, hot, ehot, rhot, dhot)),
            0);
  // The administrator's own link: followed as ever.
  const QString archive = mvnz::test::makeDir("archive");
  ASSERT_EQ(::symlink(QFile::encodeName(archive).constData(),
                      QFile::encodeName(ahot + "/done").constData()),
            0);
  Write(ahot + "/z.dat", "z");
  Write(root + "/exists.txt", "in the way");
  const QString toDone = "<SCANDIR>/done/<FileName>";
  // Fails: the destination exists and overwrite is off.
  const QString failing =
      CommandLine("Duplicate", {"<ScanPathFileName>", root + "/exists.txt", "0", "1"});
  WriteCrlf(ConfigPath(),
            StartingConfig(
                logDir,
                Job("Rejecter", hot, "dat",
                    {"RejectFilter=\\.tmp$", "MoveRejected=True",
                     "MoveRejectedDirectory=<SCANDIR>/rejected"}) +
                    Job("Failer", ehot, "bad", {MoveOnError("<SCANDIR>/failed"), failing}) +
                    Job("Relocator", rhot, "dat",
                        {MoveOnError("<SCANDIR>/kept"),
                         CommandLine("Relocate", {"<ScanPathFileName>", toDone, "1", "1"})}) +
                    Job("Duplicator", dhot, "dat",
                        {MoveOnError("<SCANDIR>/kept"),
                         CommandLine("Duplicate", {"<ScanPathFileName>", toDone, "1", "1"})}) +
                    Job("Admin", ahot, "dat",
                        {CommandLine("Relocate", {"<ScanPathFileName>", toDone, "1", "1"})}) +
                    QStringList{"[Maker]", "Trigger=TIME", "Interval=*ON-STARTUP*",
                                CommandLine("MakeFolder", {hot + "/mk/new"}), "Enabled=1"},
                true));

  const QString rejected = "ERROR-MOVE_REJECTED: Could not move file [" + hot +
                           "/passwd.tmp] to [" + hot + "/rejected/passwd.tmp] [MoveRejectedFile][" +
                           Refusal(hot + "/rejected") + "]";
  const QString failed = "ERROR_RELOCATE: Could not move file [" + ehot + "/shadow.bad] to [" +
                         ehot + "/failed/shadow.bad] [][" + Refusal(ehot + "/failed") + "]";
  const QString relocated = "ERROR_RELOCATE: Could not move file [" + rhot + "/x.dat] to [" +
                            rhot + "/done/x.dat] [" + Refusal(rhot + "/done") + "]";
  const QString duplicated = "ERROR_DUPLICATE: Could not copy file [" + dhot + "/y.dat] to [" +
                             dhot + "/done/y.dat] [" + Refusal(dhot + "/done") + "]";
  const QString made = "ERROR_MAKE-FOLDER: Could not create directory: [" + hot + "/mk/new] [" +
                       Refusal(hot + "/mk") + "]";
  EXPECT_EQ(RunMvndUntil([&] {
              return JobLog(logDir, 1, "Rejecter").contains(rejected) &&
                     JobLog(logDir, 2, "Failer").contains(failed) &&
                     QFile::exists(rhot + "/kept/x.dat") && QFile::exists(dhot + "/kept/y.dat") &&
                     QFile::exists(archive + "/z.dat") &&
                     JobLog(logDir, 6, "Maker").contains(made);
            }),
            0);

  // Root's files are as they were, and nothing was added beside them.
  for (const QString& n : secrets) {
    EXPECT_EQ(readFile(secret + "/" + n), "root's " + n.toUtf8() + "\n") << n.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(secret + "/" + n).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
  EXPECT_EQ(QDir(secret).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            secrets);
  // The attacker's files stayed where they were dropped, or went where the ErrorAction
  // put them; root's link took its file.
  EXPECT_EQ(readFile(hot + "/passwd.tmp"), "attacker\n");
  EXPECT_EQ(readFile(ehot + "/shadow.bad"), "attacker\n");
  EXPECT_EQ(readFile(rhot + "/kept/x.dat"), "attacker\n");
  EXPECT_EQ(readFile(dhot + "/kept/y.dat"), "attacker\n");
  EXPECT_EQ(readFile(archive + "/z.dat"), "z");

  // Each refusal is one line; the refused commands fired their ErrorAction.
  const struct {
    int n;
    const char* job;
    QString line;
    bool once;  // the file left the hot folder, so it was met once
  } lines[] = {{1, "Rejecter", rejected, false},
               {2, "Failer", failed, false},
               {3, "Relocator", relocated, true},
               {4, "Duplicator", duplicated, true},
               {6, "Maker", made, true}};
  for (const auto& l : lines) {
    SCOPED_TRACE(l.job);
    const QStringList log = JobLog(logDir, l.n, l.job);
    if (l.once) {
      EXPECT_EQ(log.count(l.line), 1) << log.join('\n').toStdString();
    }
    // No other line names root's folder: nothing was tried behind the link.
    for (const QString& m : log)
      EXPECT_TRUE(!m.contains(secret) || m == l.line) << m.toStdString();
    for (const QString& m : log) {
      if (m.startsWith("ERROR")) {
        EXPECT_TRUE(m == l.line || m.startsWith("ERROR_DUPLICATE: File [")) << m.toStdString();
      }
    }
  }
  for (const auto& [n, job] : {std::pair{3, "Relocator"}, std::pair{4, "Duplicator"}}) {
    const QStringList log = JobLog(logDir, n, job);
    const qsizetype error = log.indexOf(n == 3 ? relocated : duplicated);
    ASSERT_GE(error, 0);
    EXPECT_EQ(log.value(error + 1), "Executing [OnError] Command <Move File>")
        << log.join('\n').toStdString();
  }
}

// The log folder belongs to nobody, who makes today's day folder with the daemon's log
// files as links to a file only root may read, or the day folder itself as a link to
// root's folder, or puts a FIFO where the system log goes: the daemon writes nothing
// through them and never waits on the FIFO; it says so once per file on stderr, where
// that file's lines then go.
TEST(MvndLinks, LogFilesAnotherAccountPlantedAreNeverFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root beside the user nobody";
  const QString secret = mvnz::test::makeDir("rootlog");
  ASSERT_TRUE(mvnz::test::setMode(secret, 0700));
  const QByteArray kept = "root only\n";
  Write(secret + "/secret.log", kept);
  ASSERT_TRUE(mvnz::test::setMode(secret + "/secret.log", 0600));
  enum class Planted { FileLinks, DayLink, Fifo };
  const struct {
    const char* name;
    const char* plant;  // run by nobody in the day folder's parent, "$1" the day, "$2" root's
    Planted planted;
  } cases[] = {
      {"log files", "mkdir \"$1\"; ln -s \"$2/secret.log\" \"$1/System.log\"; "
                    "ln -s \"$2/secret.log\" \"$1/FS1_Noter.log\"",
       Planted::FileLinks},
      {"day folder", "ln -s \"$2\" \"$1\"", Planted::DayLink},
      {"fifo", "mkdir \"$1\"; mkfifo \"$1/System.log\"", Planted::Fifo},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString logDir = NobodysFolder(QString("nobodyslogs%1").arg(n++), 0755);
    const QString day = DayFolder(logDir);
    const QString parent = QFileInfo(day).path();
    ASSERT_EQ(mvnz::test::runAsNobody(QString("set -e; mkdir -p '%1'; set -- '%2' '%3'; %4")
                                          .arg(parent, day, secret, c.plant)),
              0);
    WriteCrlf(ConfigPath(),
              StartingConfig(logDir, {"[Noter]", "Trigger=TIME", "Interval=*ON-STARTUP*",
                                      CommandLine("JournalNote", {"a file name [x.txt]"}),
                                      CommandLine("EndDaemon"), "Enabled=1"},
                             true));
    QByteArray errors;
    EXPECT_EQ(RunMvndUntil([] { return false; }, &errors), 0);
    const QString err = QString::fromUtf8(errors);
    for (const QString file : {"System.log", "FS1_Noter.log"}) {
      const bool refused = c.planted != Planted::Fifo || file == "System.log";
      const QString reason = c.planted == Planted::Fifo ? "[" + day + "/" + file + "] is not a regular file"
                             : c.planted == Planted::DayLink ? Refusal(day)
                                                             : Refusal(day + "/" + file);
      EXPECT_EQ(err.count("mvnd: cannot write the log file [" + day + "/" + file + "] [" + reason +
                          "]; its lines go to stderr until it can be written again\n"),
                refused ? 1 : 0)
          << err.toStdString();
    }
    EXPECT_TRUE(err.contains("] Daemon is shutting down...\n"));
    if (c.planted == Planted::Fifo) {
      EXPECT_TRUE(LogMessages(day + "/FS1_Noter.log").contains("a file name [x.txt]"));
    } else {
      EXPECT_TRUE(err.contains("] a file name [x.txt]\n")) << err.toStdString();
    }
    EXPECT_EQ(readFile(secret + "/secret.log"), kept);
    EXPECT_EQ(QDir(secret).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"secret.log"});
  }
}

// A temporary copy a run that ended early (SIGKILL) left in a folder is removed at the
// next move of any kind into that folder, or at the start for the folders the jobs are
// known to write into (a Relocate or Duplicate destination's folder, the reject folder,
// an ErrorAction move folder). Only the daemon's own: not one a live process still
// holds open, not one of another account, not a name of another form.
TEST(MvndLinks, StaleTemporariesGoAtTheNextMoveIntoTheirFolderAndAtTheStart) {
  const QString root = mvnz::test::rootDir(), logDir = root + "/logs";
  const QString hot = mvnz::test::makeDir("stalehot"), ehot = mvnz::test::makeDir("staleehot");
  const QString byFile = root + "/byfile", known = mvnz::test::makeDir("known"),
                rejects = mvnz::test::makeDir("rejects"), failed = mvnz::test::makeDir("failed");
  QDir().mkpath(byFile + "/f");
  const QString stale = ".f.dat.mvnz-KUBwOP";
  for (const QString& folder : {byFile + "/f", known, rejects, failed})
    Write(folder + "/" + stale, "half a copy");
  // What stays: a temporary a live process holds open, another account's, other names.
  const QStringList others{".held.dat.mvnz-Ab12Cd", ".theirs.dat.mvnz-Ab12Cd",
                           ".f.dat.mvnz-file", "f.dat.mvnz-Ab12Cd"};
  for (const QString& o : others) Write(known + "/" + o, "keep");
  const bool root_ = ::geteuid() == 0;
  if (root_) {
    ASSERT_TRUE(mvnz::test::giveToNobody(known + "/" + others[1]));
  }
  QProcess holder;
  holder.start("/bin/sh", {"-c", "exec 3<\"$0\"; echo held; exec sleep 300", known + "/" + others[0]});
  ASSERT_TRUE(holder.waitForStarted() && holder.waitForReadyRead());
  Write(root + "/exists.txt", "in the way");
  QThread::msleep(100);  // the run starts later than the one that left them
  WriteCrlf(ConfigPath(),
            StartingConfig(
                logDir,
                Job("Mover", hot, "dat",
                    {"RejectFilter=\\.tmp$", "MoveRejected=True", "MoveRejectedDirectory=" + rejects,
                     CommandLine("Relocate", {"<ScanPathFileName>",
                                              byFile + "/<FileNameNoExt>/<FileName>", "0", "1"}),
                     CommandLine("Duplicate", {byFile + "/<FileNameNoExt>/<FileName>",
                                               known + "/<FileName>", "0", "1"})}) +
                    Job("Failer", ehot, "bad",
                        {MoveOnError(failed), CommandLine("Duplicate", {"<ScanPathFileName>",
                                                                        root + "/exists.txt",
                                                                        "0", "1"})}),
                true));
  // At the start the folders known beforehand are swept; the one a file's name decides
  // only once a file is moved there.
  bool started = false, byFileKeptItAtTheStart = false;
  EXPECT_EQ(RunMvndUntil([&] {
              if (!started) {
                if (!LogMessages(DayFolder(logDir) + "/System.log").contains("Processing Started"))
                  return false;
                started = true;
                byFileKeptItAtTheStart = QFile::exists(byFile + "/f/" + stale);
                Write(hot + "/f.dat", "f");
              }
              return QFile::exists(known + "/f.dat") && !QFile::exists(known + "/" + stale) &&
                     !QFile::exists(rejects + "/" + stale) &&
                     !QFile::exists(failed + "/" + stale);
            }),
            0);
  EXPECT_TRUE(byFileKeptItAtTheStart);
  EXPECT_EQ(readFile(byFile + "/f/f.dat"), "f");
  const auto all = [](const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  };
  EXPECT_EQ(all(byFile + "/f"), QStringList{"f.dat"});
  EXPECT_TRUE(all(rejects).isEmpty()) << all(rejects).join(' ').toStdString();
  EXPECT_TRUE(all(failed).isEmpty()) << all(failed).join(' ').toStdString();
  QStringList kept = others;
  if (!root_) kept.removeAt(1);  // without root no file is another account's
  for (const QString& o : kept) EXPECT_EQ(readFile(known + "/" + o), "keep") << o.toStdString();
  holder.kill();
  holder.waitForFinished();
}

// An ErrorAction move folder of blanks is refused as an empty one: the failed file
// stays, and no folder "   " appears where the daemon was started.
TEST(MvndLinks, AnErrorActionFolderOfBlanksIsRefused) {
  const QString root = mvnz::test::rootDir(), logDir = root + "/logs";
  const QString hot = mvnz::test::makeDir("blankhot"), cwd = mvnz::test::makeDir("blankcwd");
  Write(hot + "/b.bad", "b");
  Write(root + "/exists.txt", "in the way");
  WriteCrlf(ConfigPath(),
            StartingConfig(logDir,
                           Job("Failer", hot, "bad",
                               {MoveOnError("   "),
                                CommandLine("Duplicate", {"<ScanPathFileName>",
                                                          root + "/exists.txt", "0", "1"})}),
                           true));
  const QString refused =
      "ERROR_DO-ON-ERROR: Destination folder is empty, file [" + hot + "/b.bad] not moved!";
  EXPECT_EQ(RunMvndUntil([&] { return JobLog(logDir, 1, "Failer").contains(refused); }, nullptr,
                         cwd),
            0);
  EXPECT_EQ(readFile(hot + "/b.bad"), "b");
  EXPECT_TRUE(QDir(cwd).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}
