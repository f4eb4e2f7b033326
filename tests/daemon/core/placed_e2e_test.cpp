// The real mvnd never takes its own output again: files a RoziRoruner's script moved,
// copied or renamed into its own scan tree, its rejected files and its ErrorAction's
// moves, named by the file or the date, before and after reloads, a restart and
// midnight; and its own logs. Another job over the same folder still takes them, and a
// file the user moves back in is taken as any new one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <functional>
#include <memory>

#include "support.h"
#include "testenv.h"

using namespace mvnz::mvnd::test;

namespace {

void Write(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(data);
}

bool WaitUntil(const std::function<bool()>& done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    if (done()) return true;
    QThread::msleep(50);
  }
  return done();
}

// The lines of every log file named like name below logDir, all days together.
QStringList JobLog(const QString& logDir, const QString& name) {
  QStringList lines;
  QDirIterator it(logDir, {"*_" + name + ".log"}, QDir::Files, QDirIterator::Subdirectories);
  QStringList files;
  while (it.hasNext()) files << it.next();
  files.sort();
  for (const QString& f : files) lines << LogMessages(f);
  return lines;
}

// Every file below folder, relative to it, sorted.
QStringList Files(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
  out.sort();
  return out;
}
// The same as one text, for comparisons.
std::string Tree(const QString& folder) { return Files(folder).join(' ').toStdString(); }

// A real mvnd on the test's configuration; ended with SIGTERM when it goes.
class Mvnd {
 public:
  explicit Mvnd(const QProcessEnvironment& env = MvndEnvironment()) {
    p_.setProgram(MVNZ_BIN_DIR "/mvnd");
    p_.setProcessEnvironment(env);
    p_.start();
    EXPECT_TRUE(p_.waitForStarted(60000));
  }
  ~Mvnd() {
    if (p_.state() != QProcess::NotRunning) Stop();
  }
  void Signal(int sig) { ::kill(pid_t(p_.processId()), sig); }
  int Stop() {
    Signal(SIGTERM);
    if (!p_.waitForFinished(60000)) {
      p_.kill();
      p_.waitForFinished();
      return -1;
    }
    return p_.exitCode();
  }

 private:
  QProcess p_;
};

QStringList Job(const QString& name, const QStringList& lines) {
  return QStringList{"[" + name + "]", "Trigger=FILE", "Description=" + name, "Interval=1",
                     "StableTimer=-1", "IncludeSubdir=1", "Enabled=1"} +
         lines + QStringList{QString()};
}

QStringList Tick() {
  return {"[Tick]", "Trigger=TIME", "Description=counts cycles", "Interval=1", "Enabled=1",
          CommandLine("JournalNote", {"tick"}), QString()};
}

// Writes the test's configuration: its RoziRoruners, then the Tick job.
void WriteConfig(const QString& logDir, const QStringList& sections) {
  const QString configPath = QDir(mvnz::test::makeDir("windows")).filePath("MVNZuri.ini");
  WriteCrlf(configPath, StartingConfig(logDir, sections + Tick(), true));
}

// Waits (bounded) for n more cycles, counted by the Tick job's lines.
bool Cycles(const QString& logDir, int n) {
  const auto ticks = [&] { return JobLog(logDir, "Tick").filter("tick").size(); };
  const qsizetype from = ticks();
  return WaitUntil([&] { return ticks() >= from + n; });
}

const QStringList kDelete{"False", "", "True", "False", "", "False", "0", "0", "False"};
QStringList MoveTo(const QString& folder) {
  return {"False", "", "False", "True", folder, "False", "0", "0", "False"};
}

}  // namespace

TEST(MvndPlaced, OwnOutputIsNeverTakenAgainAcrossReloadsAndRestarts) {
  const QString root = mvnz::test::rootDir();
  const QString in1 = mvnz::test::makeDir("in1"), in2 = mvnz::test::makeDir("in2"),
                in3 = mvnz::test::makeDir("in3"), in4 = mvnz::test::makeDir("in4"),
                in5 = mvnz::test::makeDir("in5"),
                out = mvnz::test::makeDir("out"), away = mvnz::test::makeDir("away");
  const QString logDir = root + "/logs";
  Write(in1 + "/order1.txt", "1");
  Write(in1 + "/order2.txt", "2");
  Write(in2 + "/x.txt", "X");
  Write(in3 + "/r.txt", "R");
  Write(in4 + "/t0.tmp", "T");
  for (const char* f : {"a.txt", "b.txt", "sub/c.txt"}) Write(in5 + "/" + f, f);

  QStringList sections;
  sections << Job("Mover", {"ScanDirectory=" + in1, "InputFilter=\\.txt$",
                            CommandLine("ErrorAction", kDelete),
                            CommandLine("Relocate", {"<ScanPathFileName>",
                                                     "<SCANDIR>/done/<FileName>", "0", "1"})})
           << Job("Copier", {"ScanDirectory=" + in2, "InputFilter=\\.txt$",
                             CommandLine("Duplicate", {"<ScanPathFileName>",
                                                       "<SCANPATH>/copies/<FileName>", "1", "1"}),
                             CommandLine("Relocate", {"<ScanPathFileName>", out + "/sent/<FileName>",
                                                      "1", "1"})})
           << Job("Renamer",
                  {"ScanDirectory=" + in3, "InputFilter=\\.txt$",
                   CommandLine("Relocate", {"<ScanPathFileName>",
                                            "<SCANPATH>/<FileNameNoExt>_done.<FileNameExt>", "0", "0"})})
           << Job("Peer", {"ScanDirectory=" + in3, "InputFilter=_done\\.txt$",
                           CommandLine("Duplicate", {"<ScanPathFileName>", out + "/<FileName>", "1", "1"})})
           << Job("Rejecter", {"ScanDirectory=" + in4, "InputFilter=\\.txt$", "RejectFilter=\\.tmp$",
                               "MoveRejected=True",
                               "MoveRejectedDirectory=<SCANPATH>/<FILENAMENOEXT>"})
           << Job("Failer", {"ScanDirectory=" + in5, "InputFilter=\\.txt$",
                             CommandLine("ErrorAction", MoveTo("<SCANPATH>/f_<FILENAMENOEXT>")),
                             CommandLine("Relocate", {"<ScanPathFileName>",
                                                      root + "/nowhere/<FileName>", "0", "0"})});
  WriteConfig(logDir, sections);
  const auto cycles = [&](int n) { return Cycles(logDir, n); };
  const QStringList placed{in1 + "/done/order1.txt", in1 + "/done/order2.txt",
                           out + "/sent/x.txt",      in3 + "/r_done.txt",
                           out + "/r_done.txt",      in4 + "/t0/t0.tmp",
                           in5 + "/f_a/a.txt",       in5 + "/f_b/b.txt",
                           in5 + "/sub/f_c/c.txt"};
  {
    Mvnd mvnd;
    EXPECT_TRUE(WaitUntil(
        [&] {
          return std::all_of(placed.begin(), placed.end(),
                             [](const QString& f) { return QFile::exists(f); });
        },
        20000));
    ASSERT_TRUE(cycles(3));
    for (int reload = 0; reload < 2; ++reload) {
      mvnd.Signal(SIGHUP);
      ASSERT_TRUE(cycles(3));
    }
    EXPECT_EQ(mvnd.Stop(), 0);
  }
  {
    Mvnd mvnd;
    ASSERT_TRUE(cycles(3));
    // The user moves a placed file out and back in: a new file to the job.
    EXPECT_TRUE(QFile::rename(in1 + "/done/order1.txt", away + "/order1.txt"));
    EXPECT_TRUE(QFile::rename(away + "/order1.txt", in1 + "/order1.txt"));
    EXPECT_TRUE(WaitUntil([&] { return QFile::exists(in1 + "/done/order1.txt"); }, 20000));
    ASSERT_TRUE(cycles(2));
    EXPECT_EQ(mvnd.Stop(), 0);
  }

  const QStringList mover = JobLog(logDir, "Mover");
  EXPECT_EQ(Tree(in1), "done/order1.txt done/order2.txt");
  EXPECT_EQ(mvnz::test::readFile(in1 + "/done/order1.txt"), "1");
  EXPECT_EQ(mvnz::test::readFile(in1 + "/done/order2.txt"), "2");
  EXPECT_EQ(mover.filter("Moving file [" + in1 + "/order1.txt]").size(), 2) << mover.join('\n').toStdString();
  EXPECT_EQ(mover.filter("Moving file [").size(), 3);
  EXPECT_TRUE(mover.filter(QRegularExpression("^ERROR[_-]")).isEmpty()) << mover.join('\n').toStdString();
  EXPECT_TRUE(mover.filter("[OnError]").isEmpty());

  EXPECT_EQ(Tree(in2), "copies/x.txt");
  EXPECT_EQ(mvnz::test::readFile(in2 + "/copies/x.txt"), "X");
  EXPECT_EQ(JobLog(logDir, "Copier").filter("Copying file [").size(), 1);
  EXPECT_EQ(Tree(out + "/sent"), "x.txt");

  EXPECT_EQ(Tree(in3), "r_done.txt");
  EXPECT_EQ(JobLog(logDir, "Renamer").filter("Moving file [").size(), 1);
  EXPECT_EQ(mvnz::test::readFile(out + "/r_done.txt"), "R");  // the other job took it

  EXPECT_EQ(Tree(in4), "t0/t0.tmp");
  EXPECT_EQ(JobLog(logDir, "Rejecter").filter("Moving rejected-file").size(), 1);

  const QStringList failer = JobLog(logDir, "Failer");
  EXPECT_EQ(Tree(in5), "f_a/a.txt f_b/b.txt sub/f_c/c.txt");
  EXPECT_EQ(failer.filter("ERROR_RELOCATE: Could not move file").size(), 3) << failer.join('\n').toStdString();
  EXPECT_EQ(failer.filter("Executing [OnError] Command <Move File>").size(), 3);
}

// The log folder inside a recursive scan folder whose job takes every file: the logs
// stay whole where they are written, before and after a reload, and the job still takes
// the user's files.
TEST(MvndPlaced, LogFolderIsNeverListed) {
  const QString root = mvnz::test::rootDir();
  const QString in = mvnz::test::makeDir("logged"), logDir = in + "/logs";
  Write(in + "/user.txt", "U");
  QStringList sections;
  sections << Job("Taker", {"ScanDirectory=" + in, "InputFilter=.",
                            CommandLine("Relocate", {"<ScanPathFileName>", root + "/logged-taken/<FileName>",
                                                     "1", "1"})})
           << Tick();
  const QString configPath = QDir(mvnz::test::makeDir("windows")).filePath("MVNZuri.ini");
  WriteCrlf(configPath, StartingConfig(logDir, sections, true));
  const auto ticks = [&] { return JobLog(logDir, "Tick").filter("tick").size(); };
  {
    Mvnd mvnd;
    EXPECT_TRUE(WaitUntil([&] { return QFile::exists(root + "/logged-taken/user.txt") && ticks() >= 3; }, 15000));
    mvnd.Signal(SIGHUP);
    Write(in + "/sub/later.txt", "L");
    EXPECT_TRUE(WaitUntil([&] { return QFile::exists(root + "/logged-taken/later.txt") && ticks() >= 6; }, 15000));
    EXPECT_EQ(mvnd.Stop(), 0);
  }
  EXPECT_EQ(Tree(root + "/logged-taken"), "later.txt user.txt");
  QStringList systemLogs;
  for (const QString& f : Files(logDir))
    if (f.endsWith("System.log")) systemLogs << f;
  ASSERT_EQ(systemLogs.size(), 1) << Tree(logDir);
  const QStringList system = LogMessages(logDir + "/" + systemLogs[0]);
  EXPECT_EQ(system.filter("Processing Started").size(), 2) << system.join('\n').toStdString();
  EXPECT_GE(ticks(), 6);
}

// An ErrorAction that files failed files under the day: a reload after midnight and a
// restart the next day leave yesterday's where they are, each file's script run once.
TEST(MvndPlaced, DatedFolderOfYesterdayIsNotTakenAfterMidnight) {
  const QString fake = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
  ASSERT_TRUE(QFile::exists(fake)) << "libfaketime (Debian package faketime) is needed";
  const QString root = mvnz::test::rootDir();
  const QString in = mvnz::test::makeDir("dated"), logDir = root + "/dated-logs";
  for (const char* f : {"a.txt", "sub/b.txt"}) Write(in + "/" + f, f);
  QStringList sections;
  sections << Job("Failer", {"ScanDirectory=" + in, "InputFilter=\\.txt$",
                             CommandLine("ErrorAction", MoveTo("<SCANDIR>/failed/<DD-MM-YYYY>")),
                             CommandLine("Relocate", {"<ScanPathFileName>",
                                                      root + "/nowhere/<FileName>", "0", "0"})})
           << Tick();
  const QString configPath = QDir(mvnz::test::makeDir("windows")).filePath("MVNZuri.ini");
  WriteCrlf(configPath, StartingConfig(logDir, sections, true));

  // The daemon's clock starts at the time given and runs on; file times stay real.
  const auto clock = [&](const QString& start) {
    QProcessEnvironment env = MvndEnvironment();
    env.insert("LD_PRELOAD", fake);
    env.insert("FAKETIME", "@" + start);
    env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    env.insert("NO_FAKE_STAT", "1");
    // In a sanitizer build the preloaded clock comes before the sanitizer's run-time.
    const QString asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", (asan.isEmpty() ? "" : asan + ":") + "verify_asan_link_order=0");
    return env;
  };
  const auto ticksOn = [&](const QString& day) {
    return JobLog(logDir + "/" + day, "Tick").filter("tick").size();
  };
  {
    Mvnd mvnd(clock("2030-01-01 23:59:55"));
    ASSERT_TRUE(WaitUntil([&] {
      return QFile::exists(in + "/failed/01-01-2030/a.txt") && QFile::exists(in + "/failed/01-01-2030/b.txt");
    }));
    ASSERT_TRUE(WaitUntil([&] { return ticksOn("2030/01/02") >= 1; }));
    mvnd.Signal(SIGHUP);
    ASSERT_TRUE(WaitUntil([&] { return ticksOn("2030/01/02") >= 4; }));
    EXPECT_EQ(mvnd.Stop(), 0);
  }
  {
    Mvnd mvnd(clock("2030-01-02 00:00:30"));
    const qsizetype from = ticksOn("2030/01/02");
    ASSERT_TRUE(WaitUntil([&] { return ticksOn("2030/01/02") >= from + 3; }));
    EXPECT_EQ(mvnd.Stop(), 0);
  }
  EXPECT_EQ(Tree(in), "failed/01-01-2030/a.txt failed/01-01-2030/b.txt");
  const QStringList failer = JobLog(logDir, "Failer");
  EXPECT_EQ(failer.filter("ERROR_RELOCATE: Could not move file").size(), 2) << failer.join('\n').toStdString();
  EXPECT_EQ(failer.filter("Executing [OnError] Command <Move File>").size(), 2);
}

// A file the user puts, or edits, in the folder where a recursive job's script puts its
// files: the job takes it as any new file, its Relocate finds it already at its
// destination, and its ErrorAction (delete) never fires on it, whatever overwrite says.
// Run once, the file is then the job's own output and not taken again.
TEST(MvndPlaced, UsersFileWhereTheScriptPutsFilesIsKept) {
  const QString root = mvnz::test::rootDir();
  const QString logDir = root + "/kept-logs";
  struct Folder {
    const char* job;
    const char* overwrite;
    QString in;
  } folders[] = {{"KeepOff", "0", mvnz::test::makeDir("kept-off")},
                 {"KeepOn", "1", mvnz::test::makeDir("kept-on")}};
  QStringList sections;
  for (const Folder& f : folders) {
    Write(f.in + "/done/mine.txt", "mine");
    Write(f.in + "/order.txt", "order");
    sections << Job(f.job, {"ScanDirectory=" + f.in, "InputFilter=\\.txt$",
                            CommandLine("ErrorAction", kDelete),
                            CommandLine("Relocate", {"<ScanPathFileName>", "<SCANDIR>/done/<FileName>",
                                                     f.overwrite, "1"})});
  }
  WriteConfig(logDir, sections);
  const auto cycles = [&](int n) { return Cycles(logDir, n); };
  {
    Mvnd mvnd;
    ASSERT_TRUE(WaitUntil([&] {
      return QFile::exists(folders[0].in + "/done/order.txt") &&
             QFile::exists(folders[1].in + "/done/order.txt");
    }));
    ASSERT_TRUE(cycles(3));
    for (const Folder& f : folders) {
      QFile edited(f.in + "/done/order.txt");
      ASSERT_TRUE(edited.open(QIODevice::Append));
      edited.write(" edited");
    }
    ASSERT_TRUE(cycles(3));
    EXPECT_EQ(mvnd.Stop(), 0);
  }
  for (const Folder& f : folders) {
    SCOPED_TRACE(f.job);
    const QStringList log = JobLog(logDir, f.job);
    EXPECT_EQ(Tree(f.in), "done/mine.txt done/order.txt");
    EXPECT_EQ(mvnz::test::readFile(f.in + "/done/mine.txt"), "mine");
    EXPECT_EQ(mvnz::test::readFile(f.in + "/done/order.txt"), "order edited");
    EXPECT_TRUE(log.filter("[OnError]").isEmpty()) << log.join('\n').toStdString();
    EXPECT_TRUE(log.filter(QRegularExpression("^ERROR[_-]")).isEmpty());
    EXPECT_EQ(log.filter("Moving file [" + f.in + "/done/mine.txt]").size(), 1);
    EXPECT_EQ(log.filter("Moving file [" + f.in + "/done/order.txt]").size(), 1);
  }
}

// Root's daemon never uses a daemons' folder another account owns, even one no one else
// may enter: that account could have made it first and written the record there. A
// record planted in it, naming a file for the job to leave alone, is not believed: the
// file is taken, the planted record stays as it was, and the start says why the folder
// was passed over and where the record is kept instead.
TEST(MvndPlaced, ADaemonsFolderAnotherAccountOwnsIsNeverUsedByRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "gives the daemons' folder to another account";
  const QString in = mvnz::test::makeDir("planted-in"), out = mvnz::test::makeDir("planted-out");
  const QString logDir = mvnz::test::rootDir() + "/logs";
  const QString lock = qEnvironmentVariable("MVNZ_LOCK_DIR");
  ASSERT_EQ(::chown(QFile::encodeName(lock).constData(), 4242, 4242), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(lock).constData(), 0700), 0);
  Write(in + "/left.txt", "L");
  WriteConfig(logDir, Job("Mover", {"ScanDirectory=" + in, "InputFilter=\\.txt$",
                                    CommandLine("Relocate", {"<ScanPathFileName>",
                                                             out + "/<FileName>", "0", "1"})}));
  const QString config = QFileInfo(QDir(mvnz::test::rootDir()).filePath("windows/MVNZuri.ini"))
                             .canonicalFilePath();
  const QString name =
      "mvnd-" +
      QString::fromLatin1(QCryptographicHash::hash(QFile::encodeName(config),
                                                   QCryptographicHash::Sha256)
                              .toHex()
                              .left(32)) +
      ".placed";
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(in + "/left.txt").constData(), &st), 0);
  const auto nanos = [](const timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
  const QByteArray planted =
      "# mvnd placed files 1\n" + QByteArray::number(quint64(st.st_dev)) + ' ' +
      QByteArray::number(quint64(st.st_ino)) + ' ' + QByteArray::number(qint64(st.st_size)) + ' ' +
      QByteArray::number(nanos(st.st_mtim)) + ' ' + QByteArray::number(nanos(st.st_ctim)) +
      " Mover " + QFile::encodeName(in + "/left.txt").toPercentEncoding() + '\n';
  Write(lock + "/" + name, planted);
  ASSERT_EQ(::chown(QFile::encodeName(lock + "/" + name).constData(), 4242, 4242), 0);

  Mvnd mvnd;
  EXPECT_TRUE(WaitUntil([&] { return Files(out) == QStringList{"left.txt"}; })) << Tree(in);
  const QStringList system = LogMessages(QDir(DayFolder(logDir)).filePath("System.log"));
  EXPECT_TRUE(system.contains("WARNING: Daemon folder [" + lock +
                              "] not used: owned by user 4242, not by user root (0); the record "
                              "of the files the jobs placed is kept in [" +
                              lock + "-0/" + name + "]"))
      << system.join('\n').toStdString();
  EXPECT_EQ(mvnz::test::readFile(lock + "/" + name), planted);
  EXPECT_EQ(mvnd.Stop(), 0);
}
