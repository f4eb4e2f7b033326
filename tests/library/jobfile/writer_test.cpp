#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <clocale>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fileattributes.h"
#include "fulltmpfs.h"
#include "library/jobfile.h"
#include "platform/fileops.h"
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
// comment, a command name with blanks round it and one without a name (both written as
// they stand: the daemon runs a name as it is, and ends its script at an empty one).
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
  unnamed.Data[1] = "ends the script";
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
  QByteArray command = "Command=Relocate  ]~[a  ";  // a name as it stands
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
  EXPECT_EQ(commands, 4);  // the command without a name too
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

// A save through a link writes the file it leads to; a link to a missing file makes that
// file; a link the system will not follow (a loop here) is refused and every link kept.
TEST(JobFileWriter, SaveThroughALinkGoesOnlyWhereTheLinkLeads) {
  const QString dir = mvnz::test::makeDir("links");
  const auto link = [&](const char* to, const char* name) {
    return ::symlink(to, QFile::encodeName(dir + "/" + name).constData()) == 0;
  };
  WriteBytes(dir + "/real.ini", "old");
  ASSERT_TRUE(link("real.ini", "via.ini") && link("via.ini", "chain.ini"));
  ASSERT_TRUE(link("made.ini", "dangling.ini"));
  ASSERT_TRUE(link("loopB.ini", "loopA.ini") && link("loopA.ini", "loopB.ini"));

  ASSERT_TRUE(WriteJobFile(dir + "/chain.ini", FullModel(), kVersion).ok);
  EXPECT_EQ(mvnz::test::readFile(dir + "/real.ini"), Golden("full.ini"));
  EXPECT_TRUE(QFileInfo(dir + "/chain.ini").isSymLink() && QFileInfo(dir + "/via.ini").isSymLink());

  ASSERT_TRUE(WriteJobFile(dir + "/dangling.ini", FullModel(), kVersion).ok);
  EXPECT_EQ(mvnz::test::readFile(dir + "/made.ini"), Golden("full.ini"));
  EXPECT_TRUE(QFileInfo(dir + "/dangling.ini").isSymLink());

  const WriteResult loop = WriteJobFile(dir + "/loopA.ini", FullModel(), kVersion);
  EXPECT_FALSE(loop.ok);
  EXPECT_TRUE(loop.error.contains("cannot be followed")) << loop.error.toStdString();
  EXPECT_EQ(QFileInfo(dir + "/loopA.ini").symLinkTarget(), dir + "/loopB.ini");
  EXPECT_EQ(QFileInfo(dir + "/loopB.ini").symLinkTarget(), dir + "/loopA.ini");
}

// Root saving where another account may name files (Save As into its folder): a link
// that account planted at the name, on the way to it or behind root's own link is
// never followed, and root's file it leads to keeps its bytes.
TEST(JobFileWriter, AnotherAccountsLinkIsNeverFollowedBySave) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  const QString dir = mvnz::test::makeDir("planted-links");
  const QString secret = mvnz::test::makeDir("planted-links-roots") + "/secret";
  WriteBytes(secret, "root's own");
  ASSERT_TRUE(mvnz::test::setMode(secret, 0600));
  const auto link = [&](const QString& to, const char* name, uid_t owner) {
    const QByteArray at = QFile::encodeName(dir + "/" + name);
    return ::symlink(QFile::encodeName(to).constData(), at.constData()) == 0 &&
           ::lchown(at.constData(), owner, owner) == 0;
  };
  ASSERT_TRUE(QDir().mkpath(dir + "/sub"));
  ASSERT_TRUE(link(secret, "planted.ini", mvnz::test::kNobody));
  ASSERT_TRUE(link(dir + "/planted.ini", "roots.ini", 0));
  ASSERT_TRUE(link(QFileInfo(secret).path(), "folder", mvnz::test::kNobody));
  for (const char* name : {"planted.ini", "roots.ini", "folder/secret"}) {
    SCOPED_TRACE(name);
    const WriteResult r = WriteJobFile(dir + "/" + name, FullModel(), kVersion);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("links of other accounts are not followed")) << r.error.toStdString();
    EXPECT_EQ(mvnz::test::readFile(secret), "root's own");
  }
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
  EXPECT_EQ(mvnz::test::readFile(path), "older\r\n");  // put back, not cut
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

// A save keeps what the file is besides its bytes: root saving the service's 0640 file
// keeps its ACL entry (the account still reads it) and its other attributes, and a file
// with a second name is written in place, so both names show the new bytes.
TEST(JobFileWriter, SaveKeepsTheAccessListAttributesAndEveryName) {
  const struct Case {
    const char* what;
    bool acl;
    bool secondName;
    WriteRoute route;
  } cases[] = {
      {"ACL entry and a user attribute", true, false, WriteRoute::Replaced},
      {"two names", false, true, WriteRoute::InPlace},
      {"two names, ACL entry and a user attribute", true, true, WriteRoute::InPlace},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString dir = mvnz::test::makeDir(QString("names/%1").arg(++n));
    const QString path = dir + "/MVNZuri.ini";
    const QString second = dir + "/second.ini";
    WriteBytes(path, "old\r\n");
    ASSERT_TRUE(SetHolder(path, 0, 0, 0640));
    if (c.acl) {
      ASSERT_TRUE(mvnz::test::AddAclEntry(path, "u:nobody:r--"));
      ASSERT_TRUE(mvnz::test::SetAttribute(path, "user.x", "kept"));
      ASSERT_EQ(mvnz::test::runAsNobody("cat '" + path + "' > /dev/null"), 0);
    }
    if (c.secondName) ASSERT_EQ(::link(QFile::encodeName(path), QFile::encodeName(second)), 0);
    const auto attributes = mvnz::test::Attributes(path);
    const ino_t inode = StatOf(path).st_ino;

    WriteOptions options;
    options.keepFolder = dir + "/kept";
    const WriteResult w = WriteJobFile(path, FullModel(), kVersion, options);
    ASSERT_TRUE(w.ok) << w.error.toStdString();
    EXPECT_EQ(w.route, c.route);
    EXPECT_EQ(mvnz::test::readFile(path), Golden("full.ini"));
    EXPECT_EQ(mvnz::test::Attributes(path), attributes);
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0640u);
    if (c.acl) {
      EXPECT_TRUE(attributes.contains("system.posix_acl_access"));
      EXPECT_EQ(mvnz::test::runAsNobody("cat '" + path + "' > /dev/null"), 0);
    }
    if (c.secondName) {
      EXPECT_EQ(StatOf(path).st_ino, inode);
      EXPECT_EQ(StatOf(second).st_ino, inode);
      EXPECT_EQ(mvnz::test::readFile(second), Golden("full.ini"));
    }
  }
}

// A folder's default ACL gives a new file entries of its own: a save through a new file
// must not pass them to a file that had none (the account named there could then read
// a 0640 file it could not before), nor add them to the file's own list.
TEST(JobFileWriter, SaveTakesNoAccessFromTheFoldersDefaultList) {
  const struct Case {
    const char* what;
    const char* ownEntry;  // the file's own ACL entry; null: none
    bool nobodyReads;
  } cases[] = {
      {"no ACL of its own", nullptr, false},
      {"its own entry for the same account", "u:nobody:r--", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString dir = mvnz::test::makeDir(QString("default-acl/%1").arg(++n));
    ASSERT_TRUE(mvnz::test::AddAclEntry(dir, "d:u:nobody:rw-"));
    const QString path = dir + "/MVNZuri.ini";
    WriteBytes(path, "old\r\n");
    ASSERT_EQ(QProcess::execute("setfacl", {"-b", path}), 0);
    if (c.ownEntry) ASSERT_TRUE(mvnz::test::AddAclEntry(path, c.ownEntry));
    ASSERT_TRUE(SetHolder(path, 0, 0, 0640));
    const auto attributes = mvnz::test::Attributes(path);

    const WriteResult w = WriteJobFile(path, FullModel(), kVersion);
    ASSERT_TRUE(w.ok) << w.error.toStdString();
    EXPECT_EQ(w.route, WriteRoute::Replaced);
    EXPECT_EQ(mvnz::test::readFile(path), Golden("full.ini"));
    EXPECT_EQ(mvnz::test::Attributes(path), attributes);
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0640u);
    EXPECT_EQ(mvnz::test::runAsNobody("cat '" + path + "' > /dev/null 2>&1") == 0, c.nobodyReads);
  }
}

// An attribute that only a privileged process may set (here security.*) cannot pass to a
// new file made by the operator: the file is rewritten in place where the operator may
// write it; where not, nothing is written until the caller allows the loss.
TEST(JobFileWriter, AnAttributeANewFileCannotTakeIsKeptInPlaceOrItsLossAllowedFirst) {
  const QString dir = mvnz::test::makeDir("attr");
  ASSERT_TRUE(mvnz::test::giveToNobody(dir));
  const QString home = mvnz::test::makeDir("attr-home");
  ASSERT_TRUE(mvnz::test::giveToNobody(home));
  const QString own = dir + "/own.ini";
  const QString roots = dir + "/roots.ini";
  for (const QString& path : {own, roots}) {
    WriteBytes(path, "old\r\n");
    ASSERT_TRUE(mvnz::test::SetAttribute(path, "security.mvnz", "kept")) << "no security attributes here";
  }
  ASSERT_TRUE(SetHolder(own, mvnz::test::kNobody, mvnz::test::kNobody, 0644));
  ASSERT_TRUE(SetHolder(roots, 0, 0, 0644));
  const ino_t inode = StatOf(own).st_ino;

  EXPECT_TRUE(mvnz::test::runAsNobody([&] {
    WriteOptions options;
    options.keepFolder = home + "/kept";
    const WriteResult w = WriteJobFile(own, FullModel(), kVersion, options);
    return w.ok && w.route == WriteRoute::InPlace;
  }));
  EXPECT_EQ(mvnz::test::readFile(own), Golden("full.ini"));
  EXPECT_EQ(StatOf(own).st_ino, inode);
  EXPECT_EQ(mvnz::test::Attributes(own).value("security.mvnz"), "kept");

  EXPECT_TRUE(mvnz::test::runAsNobody([&] {
    WriteOptions options;
    options.keepFolder = home + "/kept";
    options.allowOwnerChange = true;
    const WriteResult w = WriteJobFile(roots, FullModel(), kVersion, options);
    return !w.ok && w.attributesNotKept && !w.ownerNotKept && w.error.contains("security.mvnz") &&
           mvnz::test::readFile(roots) == "old\r\n";
  }));
  EXPECT_EQ(StatOf(roots).st_uid, 0u);
  EXPECT_EQ(mvnz::test::Attributes(roots).value("security.mvnz"), "kept");
  EXPECT_TRUE(mvnz::test::runAsNobody([&] {
    WriteOptions options;
    options.allowOwnerChange = true;
    options.allowAttributeLoss = true;
    return WriteJobFile(roots, FullModel(), kVersion, options).ok;
  }));
  EXPECT_EQ(mvnz::test::readFile(roots), Golden("full.ini"));
  EXPECT_FALSE(mvnz::test::Attributes(roots).contains("security.mvnz"));
}

// The operator's in-place save onto a full file system: the new, longer file does not
// fit; the old bytes go back where they were, byte for byte, and the error says so and
// names the copy kept aside.
TEST(JobFileWriter, InPlaceSaveOntoAFullFileSystemPutsTheOldBytesBack) {
  const QString mount = mvnz::test::makeDir("full");
  const QString home = mvnz::test::makeDir("full-home");
  ASSERT_TRUE(mvnz::test::giveToNobody(home));
  const QByteArray old = Golden("full.ini");
  JobFile bigger = FullModel();
  for (int i = 0; i < 100; ++i) bigger.RoziRoruners[0].Commands.append(bigger.RoziRoruners[0].Commands[0]);
  ASSERT_GT(RenderJobFile(bigger, kVersion).bytes.size(), 2 * 4096);  // more pages than the old file

  const int status = mvnz::test::OnPrivateTmpfs(mount, [&] {
    const QString path = mount + "/MVNZuri.ini";
    WriteBytes(path, old);
    if (!SetHolder(path, 0, mvnz::test::kNobody, 0664) || !mvnz::test::Fill(mount)) return false;
    const bool reported = mvnz::test::runAsNobody([&] {
      WriteOptions options;
      options.keepFolder = home + "/kept";
      const WriteResult w = WriteJobFile(path, bigger, kVersion, options);
      return !w.ok && w.route == WriteRoute::InPlace && w.restored &&
             w.error.contains("[" + path + "]") && w.error.contains("put back as it was") &&
             w.error.contains("kept in [" + w.keptAt + "]") && mvnz::test::readFile(w.keptAt) == old;
    });
    return reported && mvnz::test::readFile(path) == old;
  });
  if (status == 77) GTEST_SKIP() << "no private mount namespace with a tmpfs can be made here";
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(QDir(mount).isEmpty());  // the tmpfs went with the child
}

// Only a command's line is split at "]~[": every other value may hold it (a filter
// "^[0-9]~[a-z]" is a valid expression), is written and reads back as it was.
TEST(JobFileWriter, SeparatorOutsideACommandIsWrittenAndReadBack) {
  const struct Case {
    const char* what;
    std::function<void(JobFile&)> set;
    std::function<QString(const JobFile&)> get;
  } cases[] = {
      {"input filter", [](JobFile& f) { f.RoziRoruners[0].InputFilter = "^[0-9]~[a-z]"; },
       [](const JobFile& f) { return f.RoziRoruners[0].InputFilter; }},
      {"reject filter", [](JobFile& f) { f.RoziRoruners[0].RejectFilter = "x]~[y"; },
       [](const JobFile& f) { return f.RoziRoruners[0].RejectFilter; }},
      {"description", [](JobFile& f) { f.RoziRoruners[1].Description = "a]~[b"; },
       [](const JobFile& f) { return f.RoziRoruners[1].Description; }},
      {"local constant", [](JobFile& f) { f.RoziRoruners[0].LocalConstants[3] = "]~["; },
       [](const JobFile& f) { return f.RoziRoruners[0].LocalConstants[3]; }},
      {"global constant", [](JobFile& f) { f.Globals.GlobalConstants[2] = "a]~[b"; },
       [](const JobFile& f) { return f.Globals.GlobalConstants[2]; }},
      {"title", [](JobFile& f) { f.Globals.RoziRoruTitle = "A]~[B"; },
       [](const JobFile& f) { return f.Globals.RoziRoruTitle; }},
  };
  const QString path = mvnz::test::makeDir("separator") + "/MVNZuri.ini";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobFile f = FullModel();
    c.set(f);
    const WriteResult w = WriteJobFile(path, f, kVersion);
    ASSERT_TRUE(w.ok) << w.error.toStdString();
    const ReadResult r = ReadJobFile(path);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(c.get(r.file), c.get(f));
    for (const Fault& x : r.faults)  // only the model's command without a name is reported
      EXPECT_EQ(x.why, "command without a name, the script ends there") << x.text.toStdString();
  }
}

// A new file is made as any new file in its folder, within 0644: the folder's default
// ACL or the umask applies as it does to what touch makes beside it (other::--- gives
// 0640 and no entry of its own; a named entry passes on, masked to reading); no one but
// its owner is ever given write.
TEST(JobFileWriter, ANewFileIsMadeAsAnyNewFileInItsFolder) {
  const struct Case {
    const char* what;
    const char* defaultAcl;  // setfacl -d -m; null: none
    mode_t umask;
    mode_t mode;  // expected
    bool likeTouch = true;
  } cases[] = {
      {"default ACL other::---", "u::rw-,g::r--,o::---", 022, 0640},
      {"default ACL other::--- under umask 000", "u::rw-,g::r--,o::---", 000, 0640},
      {"named default entry", "u::rw-,g::r--,o::---,u:nobody:rw-", 022, 0640, false},
      {"default ACL other::rw-", "u::rw-,g::rw-,o::rw-", 022, 0644, false},
      {"no default ACL, umask 022", nullptr, 022, 0644},
      {"no default ACL, umask 027", nullptr, 027, 0640},
      {"no default ACL, umask 077", nullptr, 077, 0600},
      {"no default ACL, umask 002", nullptr, 002, 0644, false},
      {"no default ACL, umask 000", nullptr, 000, 0644, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString dir = mvnz::test::makeDir(QString("new-file-rules/%1").arg(++n));
    if (c.defaultAcl) ASSERT_EQ(QProcess::execute("setfacl", {"-d", "-m", c.defaultAcl, dir}), 0);
    const mode_t before = ::umask(c.umask);
    const WriteResult w = WriteJobFile(dir + "/MVNZuri.ini", FullModel(), kVersion);
    WriteBytes(dir + "/touched", "");
    ::umask(before);
    ASSERT_TRUE(w.ok) << w.error.toStdString();
    EXPECT_EQ(StatOf(dir + "/MVNZuri.ini").st_mode & 07777, c.mode);
    if (!c.likeTouch) continue;
    EXPECT_EQ(StatOf(dir + "/MVNZuri.ini").st_mode & 07777, StatOf(dir + "/touched").st_mode & 07777);
    EXPECT_EQ(mvnz::test::Attributes(dir + "/MVNZuri.ini"), mvnz::test::Attributes(dir + "/touched"));
  }
}

// A configuration file bind-mounted at its path (a private mount namespace here) cannot
// be replaced by a new file: it is written in place, its old bytes kept aside first, so
// the file mounted there and its source both hold the new bytes.
TEST(JobFileWriter, ABindMountedFileIsWrittenInPlace) {
  const QString dir = mvnz::test::makeDir("bind");
  const QString source = dir + "/source.ini";
  const QString path = dir + "/MVNZuri.ini";
  WriteBytes(source, "old\r\n");
  WriteBytes(path, "");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(QFile::encodeName(source).constData(), QFile::encodeName(path).constData(), nullptr, MS_BIND,
                nullptr) != 0)
      ::_exit(77);
    WriteOptions options;
    options.keepFolder = dir + "/kept";
    const WriteResult w = WriteJobFile(path, FullModel(), kVersion, options);
    const bool ok = w.ok && w.route == WriteRoute::InPlace && mvnz::test::readFile(w.keptAt) == "old\r\n" &&
                    mvnz::test::readFile(path) == Golden("full.ini");
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace can be made here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(mvnz::test::readFile(source), Golden("full.ini"));
  EXPECT_EQ(mvnz::test::readFile(path), "");  // outside the namespace nothing is mounted there
}

namespace {

// The bytes of the file whose name is exactly the bytes path (as cmp reads it).
QByteArray BytesAt(const QByteArray& path) {
  QByteArray out;
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<missing>";
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, n);
  ::close(fd);
  return out;
}

// The names in the folder whose name is exactly the bytes folder.
int EntriesAt(const QByteArray& folder) {
  DIR* d = ::opendir(folder.constData());
  if (!d) return -1;
  int n = 0;
  while (const dirent* e = ::readdir(d)) n += std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..");
  ::closedir(d);
  return n;
}

}  // namespace

// A path whose names are not UTF-8 (a folder another program made in Latin-1) is
// written, replaced, kept aside and read back at exactly those bytes, never at a
// look-alike name.
TEST(JobFileWriter, SavesAndReadsAPathThatIsNotUtf8) {
  const QByteArray root = mvnz::fileops::encodeName(mvnz::test::makeDir("bytes"));
  const struct {
    const char* name;
    QByteArray folder, file, link;  // link: saved through a link of that name, if any
  } cases[] = {
      {"folder", "/cfg-\xff\xfe-latin", "MVNZuri.ini", {}},
      {"file", "/plain", "MVNZuri-\xe9.ini", {}},
      {"link", "/lnk-\xe9", "real-\xfc.ini", "via-\xff.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray folder = root + c.folder;
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QByteArray file = folder + '/' + c.file;
    QByteArray named = file;
    if (!c.link.isEmpty()) {
      named = folder + '/' + c.link;
      ASSERT_EQ(::symlink(c.file.constData(), named.constData()), 0);
    }
    const QString path = mvnz::fileops::decodeName(named);
    ASSERT_TRUE(WriteJobFile(path, FullModel(), kVersion).ok);
    EXPECT_EQ(BytesAt(file), Golden("full.ini"));
    ReadOptions withDigest;
    withDigest.digest = true;
    const ReadResult read = ReadJobFile(path, withDigest);
    ASSERT_EQ(read.status, ReadStatus::Loaded) << read.error.toStdString();
    EXPECT_EQ(RenderJobFile(read.file, kVersion).bytes, Golden("full.ini"));
    EXPECT_EQ(DigestAt(path), read.digest);

    // A second save replaces the file there, and leaves nothing else beside it.
    JobFile changed = read.file;
    changed.Globals.LogDirectory = "/var/log/other";
    ASSERT_TRUE(WriteJobFile(path, changed, kVersion).ok);
    EXPECT_NE(BytesAt(file), Golden("full.ini"));
    EXPECT_EQ(ReadJobFile(path).file.Globals.LogDirectory, "/var/log/other");
    EXPECT_EQ(EntriesAt(folder), c.link.isEmpty() ? 1 : 2);
  }
}
