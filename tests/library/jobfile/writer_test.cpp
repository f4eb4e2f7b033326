#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <clocale>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "library/jobfile.h"
#include "testenv.h"
#include "unprivileged.h"

using namespace mvnz::jobfile;

namespace {

const QString kVersion = QStringLiteral("2.1.34");

QByteArray Golden(const char* name) {
  return mvnz::test::readFile(QStringLiteral(MVNZ_SOURCE_DIR "/tests/library/jobfile/golden/") +
                              QLatin1String(name));
}

// A job with every field set, blanks where the writer trims, a disabled command, a
// comment and a command without a name (left out of the file).
JobFile FullModel() {
  JobFile f;
  GlobalSettings& g = f.Globals;
  g.RoziRoruTitle = "  Plant 7  ";
  g.LogDirectory = " /var/log/mz";
  g.EnableLogging = 1;
  g.AutoLogInternalCommands = 0;
  g.InitialGlobalsValue = " 0";
  g.GlobalConstants[1] = "/srv/in";
  g.GlobalConstants[15] = "last";
  g.AutoStart = 1;
  g.AutoStartState = 2;
  g.ShowUnstableMessages = "0";
  RoziRoruner j;
  j.Name = "Spool";
  j.Trigger = " FILE ";
  j.RunDays = "1111100";
  j.Description = "Spool job  ";
  j.ScanDirectory = "/srv/in/<DATE_MM>";
  j.IncludeSubdir = 1;
  j.OldestFirst = 1;
  j.InputFilter = "\\.pdf$";
  j.RejectFilter = "^~";
  j.SkipRejected = false;
  j.RemoveRejected = true;
  j.MoveRejected = false;
  j.MoveRejectedDirectory = " /srv/rej";
  j.Interval = "30";
  j.StableTimer = 20;
  j.SingleFileHandling = 0;
  j.InitialLocalsValue = "0";
  j.Enabled = 1;
  j.LocalConstants[1] = "a=b";
  j.LocalConstants[2] = " lead";
  CommandEntry reloc;
  reloc.Name = " Relocate ";
  reloc.Data[1] = "C:\\in";
  reloc.Data[3] = "x";
  CommandEntry off;
  off.Name = "!Erase";
  off.Data[1] = "<FILE>";
  CommandEntry unnamed;
  unnamed.Data[1] = "dropped";
  CommandEntry comment;
  comment.Name = "COMMENT";
  comment.Data[1] = "tidy up";
  j.Commands = {reloc, off, unnamed, comment};
  RoziRoruner t;
  t.Name = "night run";
  t.Trigger = "TIME";
  t.Interval = "23:30";
  t.StableTimer = -1;
  t.Enabled = 0;
  f.RoziRoruners = {j, t};
  return f;
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

}  // namespace

TEST(JobFileWriter, GoldenBytes) {
  struct Case {
    const char* golden;
    JobFile model;
  } cases[] = {{"empty.ini", JobFile{}}, {"full.ini", FullModel()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    const Rendered r = RenderJobFile(c.model, kVersion);
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.bytes, Golden(c.golden));
  }
}

// The values written as typed keep their blanks to the line's end; the trimmed ones
// lose them. Both readers trim the line, so each reads the value without them.
TEST(JobFileWriter, ValuesAsTypedKeepTheirTrailingBlanks) {
  JobFile f;
  f.Globals.RoziRoruTitle = "title  ";
  f.Globals.LogDirectory = "/var/log/mz  ";
  f.Globals.InitialGlobalsValue = "0 ";
  f.Globals.GlobalConstants[2] = "g2  ";
  RoziRoruner j;
  j.Name = "J";
  j.Description = "about  ";
  j.MoveRejectedDirectory = "/srv/rej  ";
  j.LocalConstants[15] = "c15 ";
  CommandEntry e;
  e.Name = "Relocate  ";
  e.Data[1] = "a  ";
  e.Data[30] = "z  ";
  j.Commands = {e};
  f.RoziRoruners = {j};
  const Rendered r = RenderJobFile(f, kVersion);
  ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
  const QList<QByteArray> lines = r.bytes.split('\n');
  const auto has = [&lines](const QByteArray& line) { return lines.contains(line + '\r'); };
  for (const char* line : {"RoziRoruTitle=title", "LogDirectory=/var/log/mz  ", "InitialGlobalsValue=0 ",
                           "GlobalConstant=g2  ", "Description=about", "MoveRejectedDirectory=/srv/rej  ",
                           "Constant=c15 "})
    EXPECT_TRUE(has(line)) << line;
  QByteArray command = "Command=Relocate]~[a  ";
  for (int k = 2; k <= 29; ++k) command += "]~[";
  EXPECT_TRUE(has(command + "]~[z  "));
  for (ReadPolicy policy : {ReadPolicy::Daemon(), ReadPolicy::Manager()}) {
    ReadOptions o;
    o.policy = policy;
    const ReadResult back = ParseJobFile(r.bytes, o);
    EXPECT_EQ(back.file.Globals.LogDirectory, "/var/log/mz");
    EXPECT_EQ(back.file.Globals.GlobalConstants[2], "g2");
    EXPECT_EQ(back.file.RoziRoruners[0].LocalConstants[15], "c15");
    EXPECT_EQ(back.file.RoziRoruners[0].Commands[0].Data[1], "a  ");  // inside the line
    EXPECT_EQ(back.file.RoziRoruners[0].Commands[0].Data[30], "z");
  }
}

TEST(JobFileWriter, CommandLinesCarryThirtySeparators) {
  const QByteArray bytes = RenderJobFile(FullModel(), kVersion).bytes;
  int commands = 0;
  for (const QByteArray& line : bytes.split('\n')) {
    if (!line.startsWith("Command=")) continue;
    ++commands;
    EXPECT_EQ(line.count("]~["), 30) << line.constData();
  }
  EXPECT_EQ(commands, 3);  // the command without a name is left out
}

TEST(JobFileWriter, StableTimerIgnoresACommaLocale) {
  const char* had = std::setlocale(LC_ALL, nullptr);
  const std::string previous = had ? had : "C";
  const QLocale previousLocale;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  std::setlocale(LC_ALL, "de_DE.UTF-8");  // when installed; QLocale covers the rest
  JobFile f;
  RoziRoruner j;
  j.Name = "J";
  for (double v : {2.5, 0.1}) {
    j.StableTimer = v;
    f.RoziRoruners.append(j);
    j.Name += "J";
  }
  const Rendered r = RenderJobFile(f, kVersion);
  QLocale::setDefault(previousLocale);
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(r.bytes, Golden("comma-locale.ini"));
}

TEST(JobFileWriter, RefusesValuesTheFileCannotCarry) {
  struct Case {
    const char* what;
    std::function<void(JobFile&)> spoil;
    const char* field;  // the message names it
  } cases[] = {
      {"CR in a description", [](JobFile& f) { f.RoziRoruners[0].Description = "a\rb"; },
       "<Description> of RoziRoruner [Spool]"},
      {"LF in a global constant", [](JobFile& f) { f.Globals.GlobalConstants[4] = "a\nb"; },
       "<GlobalConstant 4> of [CONFIGURATION]"},
      {"separator in a parameter",
       [](JobFile& f) { f.RoziRoruners[0].Commands[1].Data[7] = "a]~[b"; },
       "<Command 2 parameter 7> of RoziRoruner [Spool]"},
      {"CR in a name", [](JobFile& f) { f.RoziRoruners[1].Name = "x\r"; }, "<Name> of RoziRoruner"},
      {"reserved name", [](JobFile& f) { f.RoziRoruners[1].Name = "configuration"; },
       "<Name> of RoziRoruner [configuration]"},
      {"names differing in case", [](JobFile& f) { f.RoziRoruners[1].Name = "SPOOL"; },
       "<Name> of RoziRoruner [SPOOL] differs only in case from [Spool]"},
      {"16-bit switch", [](JobFile& f) { f.RoziRoruners[0].Enabled = 40000; },
       "<Enabled> of RoziRoruner [Spool]"},
      {"no number", [](JobFile& f) { f.RoziRoruners[0].StableTimer = std::nan(""); },
       "<StableTimer> of RoziRoruner [Spool]"},
  };
  const QString path = mvnz::test::makeDir("w") + "/MVNZuri.ini";
  WriteBytes(path, "old");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobFile f = FullModel();
    c.spoil(f);
    const WriteResult w = WriteJobFile(path, f, kVersion);
    EXPECT_FALSE(w.ok);
    EXPECT_TRUE(w.error.contains(QLatin1String(c.field))) << w.error.toStdString();
    EXPECT_EQ(mvnz::test::readFile(path), "old");
  }
}

TEST(JobFileWriter, WritesAndKeepsTheMode) {
  const QString dir = mvnz::test::makeDir("mode");
  const QString path = dir + "/MVNZuri.ini";
  WriteBytes(path, "old");
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
  const WriteResult w = WriteJobFile(path, FullModel(), kVersion);
  ASSERT_TRUE(w.ok) << w.error.toStdString();
  EXPECT_EQ(mvnz::test::readFile(path), Golden("full.ini"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // A new file is created too.
  EXPECT_TRUE(WriteJobFile(dir + "/new.ini", JobFile{}, kVersion).ok);
  EXPECT_EQ(mvnz::test::readFile(dir + "/new.ini"), Golden("empty.ini"));
}

TEST(JobFileWriter, ReadOnlyTargetIsRefusedAndKept) {
  const QString path = mvnz::test::makeDir("ro") + "/MVNZuri.ini";
  WriteBytes(path, "old");
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
  const WriteResult w = WriteJobFile(path, FullModel(), kVersion);  // root too
  EXPECT_FALSE(w.ok);
  EXPECT_TRUE(w.error.contains(path)) << w.error.toStdString();
  EXPECT_EQ(mvnz::test::readFile(path), "old");
}

TEST(JobFileWriter, FailedWriteKeepsTheOldFile) {
  const QString dir = mvnz::test::makeDir("rodir");
  const QString path = dir + "/MVNZuri.ini";
  WriteBytes(path, "old");
  ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0555), 0);
  // Without privileges the folder's mode counts, whoever runs the tests.
  const bool refused = mvnz::test::RunUnprivileged(
      [&] { return !WriteJobFile(path, FullModel(), kVersion).ok; });
  ::chmod(QFile::encodeName(dir).constData(), 0755);
  EXPECT_TRUE(refused);
  EXPECT_EQ(mvnz::test::readFile(path), "old");
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"MVNZuri.ini"});

  // A target that is a folder is an error, not a write.
  EXPECT_FALSE(WriteJobFile(dir, FullModel(), kVersion).ok);
  EXPECT_FALSE(WriteJobFile(dir + "/missing/x.ini", FullModel(), kVersion).ok);
}

namespace {

struct stat StatOf(const QString& path) {
  struct stat st {};
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
  return st;
}

bool SetHolder(const QString& path, uid_t uid, gid_t gid, mode_t mode) {
  const QByteArray p = QFile::encodeName(path);
  return ::chown(p.constData(), uid, gid) == 0 && ::chmod(p.constData(), mode) == 0;
}

QStringList FilesIn(const QString& dir) {
  return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

}  // namespace

// Root saving a file of the service's account: the new file keeps that owner, group and
// mode, so the account still reads its configuration.
TEST(JobFileWriter, RootSaveKeepsOwnerGroupAndMode) {
  const QString path = mvnz::test::makeDir("service") + "/MVNZuri.ini";
  WriteBytes(path, "old");
  ASSERT_TRUE(SetHolder(path, mvnz::test::kNobody, mvnz::test::kNobody, 0600));
  const WriteResult w = WriteJobFile(path, FullModel(), kVersion);
  ASSERT_TRUE(w.ok) << w.error.toStdString();
  EXPECT_EQ(w.route, WriteRoute::Replaced);
  const struct stat st = StatOf(path);
  EXPECT_EQ(st.st_uid, mvnz::test::kNobody);
  EXPECT_EQ(st.st_gid, mvnz::test::kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(mvnz::test::readFile(path), Golden("full.ini"));
  EXPECT_EQ(mvnz::test::runAsNobody("cat '" + path + "' > /dev/null"), 0);
}

// An operator who may write the file but not its root-owned folder saves it in place:
// the old bytes are first copied into the operator's own folder, and the file stays the
// same file with its owner, group and mode. Without such a folder nothing is written.
TEST(JobFileWriter, OperatorSavesInPlaceAfterKeepingTheOldBytes) {
  const QString path = mvnz::test::makeDir("etc") + "/MVNZuri.ini";
  WriteBytes(path, "old\r\n");
  ASSERT_TRUE(SetHolder(path, 0, mvnz::test::kNobody, 0664));
  const ino_t inode = StatOf(path).st_ino;
  const QString home = mvnz::test::makeDir("operator");
  ASSERT_TRUE(mvnz::test::giveToNobody(home));
  const QString kept = home + "/kept";

  EXPECT_TRUE(mvnz::test::runAsNobody([&] {
    const WriteResult w = WriteJobFile(path, FullModel(), kVersion);  // no folder to keep in
    return !w.ok && w.error.contains("[" + path + "]") && w.error.contains("kept aside");
  }));
  EXPECT_EQ(mvnz::test::readFile(path), "old\r\n");

  EXPECT_TRUE(mvnz::test::runAsNobody([&] {
    WriteOptions options;
    options.keepFolder = kept;
    const WriteResult w = WriteJobFile(path, FullModel(), kVersion, options);
    return w.ok && w.route == WriteRoute::InPlace && w.keptAt.startsWith(kept + "/MVNZuri.ini.");
  }));
  EXPECT_EQ(mvnz::test::readFile(path), Golden("full.ini"));
  const struct stat st = StatOf(path);
  EXPECT_EQ(st.st_ino, inode);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, mvnz::test::kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(FilesIn(QFileInfo(path).path()), QStringList{"MVNZuri.ini"});
  const QStringList copies = FilesIn(kept);
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(mvnz::test::readFile(kept + "/" + copies[0]), "old\r\n");
  EXPECT_EQ(StatOf(kept + "/" + copies[0]).st_uid, mvnz::test::kNobody);
  EXPECT_EQ(StatOf(kept).st_mode & 0777, 0700u);

  // A write that fails part way says where the old bytes are; they are there whole.
  WriteBytes(path, "older\r\n");
  EXPECT_TRUE(mvnz::test::runAsNobody([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit small{64, 64};  // the new file is larger, the old one is not
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return false;
    WriteOptions options;
    options.keepFolder = kept;
    const WriteResult w = WriteJobFile(path, FullModel(), kVersion, options);
    return !w.ok && w.route == WriteRoute::InPlace && w.error.contains("[" + path + "]") &&
           w.error.contains("kept in [" + w.keptAt + "]") &&
           mvnz::test::readFile(w.keptAt) == "older\r\n";
  }));
  EXPECT_EQ(FilesIn(kept).size(), 2);
}

// A file this user can neither give its owner to a new file nor write is not taken
// over silently: refused, unchanged, until the caller allows the new owner.
TEST(JobFileWriter, OwnerIsChangedOnlyWhenAllowed) {
  const QString dir = mvnz::test::makeDir("shared");
  ASSERT_TRUE(mvnz::test::giveToNobody(dir));
  const QString path = dir + "/MVNZuri.ini";
  WriteBytes(path, "old");
  ASSERT_TRUE(SetHolder(path, 0, 0, 0644));
  EXPECT_TRUE(mvnz::test::runAsNobody([&] {
    const WriteResult w = WriteJobFile(path, FullModel(), kVersion);
    return !w.ok && w.ownerNotKept && w.error.contains("root:root");
  }));
  EXPECT_EQ(mvnz::test::readFile(path), "old");
  EXPECT_EQ(StatOf(path).st_uid, 0u);
  EXPECT_TRUE(mvnz::test::runAsNobody([&] {
    WriteOptions options;
    options.allowOwnerChange = true;
    return WriteJobFile(path, FullModel(), kVersion, options).ok;
  }));
  EXPECT_EQ(mvnz::test::readFile(path), Golden("full.ini"));
  EXPECT_EQ(StatOf(path).st_uid, mvnz::test::kNobody);
  EXPECT_EQ(StatOf(path).st_mode & 07777, 0644u);
  EXPECT_EQ(FilesIn(dir), QStringList{"MVNZuri.ini"});
}
