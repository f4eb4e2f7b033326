// The folder walk and the filter splitting: what is listed, in which order, and which
// folders are never entered.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <functional>

#include "engine/dirscan.h"
#include "enginetestutil.h"
#include "platform/fileops.h"
#include "testenv.h"

using namespace mvnz;
using namespace mvnz::engine;

namespace {

QStringList walk(const QString& dir, WalkOptions o, QStringList* errors = nullptr) {
  QStringList out;
  WalkFolder(
      dir, o, [&](const WalkEntry& e) { out << e.subdir + "|" + e.name; },
      [&](const QString& f, const QString&) {
        if (errors) *errors << f;
      });
  return out;
}

}  // namespace

TEST(DirScan, ListsRegularFilesInNameOrderFoldersFirst) {
  const QString d = test::makeDir("hot");
  for (const char* n : {"b.txt", "a.txt", "C.txt", ".hidden", "sub/z.txt", "sub/.h/x.txt",
                        "sub/deeper/y.txt", "a-sub/q.txt"})
    test::writeFile(d + "/" + n);
  ::symlink(QFile::encodeName(d).constData(), QFile::encodeName(d + "/loop").constData());
  ::symlink(QFile::encodeName(d + "/a.txt").constData(),
            QFile::encodeName(d + "/link.txt").constData());
  ::mkfifo(QFile::encodeName(d + "/fifo").constData(), 0644);

  WalkOptions flat;
  EXPECT_EQ(walk(d, flat), (QStringList{".|C.txt", ".|a.txt", ".|b.txt"}));
  WalkOptions deep;
  deep.recursive = true;
  const QStringList all{".|C.txt",   ".|a.txt",   ".|b.txt",
                        "a-sub|q.txt", "sub|z.txt", "sub/deeper|y.txt"};
  EXPECT_EQ(walk(d + "/", deep), all);
  // Left unread, a file still comes with the device and inode it has.
  WalkOptions unread = deep;
  unread.readFiles = false;
  QStringList listed;
  WalkFolder(
      d, unread,
      [&](const WalkEntry& e) {
        listed << e.subdir + "|" + e.name;
        struct stat st, direct;
        ASSERT_TRUE(StatEntry(e, st));
        ASSERT_EQ(::lstat(fileops::encodeName(e.folder + "/" + e.name).constData(), &direct), 0);
        EXPECT_EQ(std::make_pair(e.device, e.inode),
                  std::make_pair(quint64(direct.st_dev), quint64(direct.st_ino)));
        EXPECT_EQ(st.st_ino, direct.st_ino);
        EXPECT_EQ(st.st_size, direct.st_size);
      },
      {});
  EXPECT_EQ(listed, all);
  // The reject folder inside the hot folder is never entered.
  struct stat st;
  ASSERT_EQ(::stat(QFile::encodeName(d + "/sub").constData(), &st), 0);
  deep.excluded.insert({quint64(st.st_dev), quint64(st.st_ino)});
  EXPECT_EQ(walk(d, deep), (QStringList{".|C.txt", ".|a.txt", ".|b.txt", "a-sub|q.txt"}));
}

TEST(DirScan, ReadOnlyFilesAndUnreadableFolders) {
  const QString d = test::makeDir("ro");
  test::writeFile(d + "/w.txt");
  test::writeFile(d + "/r.txt");
  ::chmod(QFile::encodeName(d + "/r.txt").constData(), 0444);
  WalkOptions o;
  EXPECT_EQ(walk(d, o), (QStringList{".|r.txt", ".|w.txt"}));
  o.withReadOnly = false;
  EXPECT_EQ(walk(d, o), (QStringList{".|w.txt"}));
  QStringList errors;
  EXPECT_FALSE(WalkFolder(
      d + "/missing", o, [](const WalkEntry&) {},
      [&](const QString& f, const QString&) { errors << f; }));
  EXPECT_EQ(errors, QStringList{d + "/missing"});
}

// Names are listed by their bytes: one that is not UTF-8 (in a folder whose name is not
// either) comes out as a text that gives those bytes back, and the existence tests
// find it by that text.
TEST(DirScan, NamesThatAreNotUtf8AreListedByTheirBytes) {
  const QString d = test::makeDir("bytes");
  const QByteArray top = fileops::encodeName(d);
  ASSERT_EQ(::mkdir((top + "/d\xff").constData(), 0755), 0);
  for (const QByteArray& name : {QByteArray("caf\xe9.txt"), QByteArray("d\xff/\xc0\xaf")}) {
    const int fd = ::open((top + "/" + name).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  WalkOptions deep;
  deep.recursive = true;
  QList<QByteArray> seen;
  WalkFolder(
      d, deep,
      [&](const WalkEntry& e) {
        seen << fileops::encodeName(e.subdir + "|" + e.name);
        EXPECT_TRUE(FileExists(e.folder + "/" + e.name));
      },
      {});
  EXPECT_EQ(seen, (QList<QByteArray>{".|caf\xe9.txt", "d\xff|\xc0\xaf"}));
  QString folder = fileops::decodeName(top + "/d\xff");
  EXPECT_EQ(ScanFolder(folder).state(), ScanFolder::State::Open);
}

TEST(DirScan, SplitFilterAndMatch) {
  const PatternMatcher contains = [](const QString& s, const QString& p, PatternFault*) {
    return s.contains(p);
  };
  const struct {
    const char* filter;
    QStringList patterns;
  } splits[] = {
      {"*.txt", {".txt", ""}},
      {".txt;.csv", {".txt", ".csv"}},
      {"*", {"*"}},
      {"*.*", {"*.*"}},
      {"", {"", ""}},
      {"a;;b;", {"a", "", "b", ""}},
      {"**.log*", {".log", ""}},
  };
  for (const auto& c : splits) EXPECT_EQ(SplitFilter(c.filter), c.patterns) << c.filter;
  EXPECT_TRUE(MatchesAny("x.txt", SplitFilter("*.txt"), contains));
  EXPECT_FALSE(MatchesAny("x.doc", SplitFilter("*.txt"), contains));
  EXPECT_TRUE(MatchesAny("noext", SplitFilter("*"), contains));
  EXPECT_TRUE(MatchesAny("noext", SplitFilter("*.*"), contains));
  EXPECT_FALSE(MatchesAny("anything", SplitFilter(""), contains));
}

// The scan folder's one open is its existence test: trailing "/" and "/." ignored, a
// link to it followed; a folder that is there but cannot be opened is told apart.
TEST(DirScan, ScanFolderIsOpenedOnceAndToldMissingOrUnreadable) {
  const QString d = test::makeDir("in");
  for (QString p : {d, d + "/", d + "/."}) {
    EXPECT_EQ(ScanFolder(p).state(), ScanFolder::State::Open);
    EXPECT_EQ(p, d);
  }
  QString link = test::rootDir() + "/in-link";
  ASSERT_EQ(::symlink(QFile::encodeName(d).constData(), QFile::encodeName(link).constData()), 0);
  EXPECT_EQ(ScanFolder(link).state(), ScanFolder::State::Open);
  QString empty;
  EXPECT_EQ(ScanFolder(empty).state(), ScanFolder::State::Missing);
  QString file = d + "/f";
  test::writeFile(file);
  EXPECT_EQ(ScanFolder(file).state(), ScanFolder::State::Missing);
  QString missing = d + "/none";
  EXPECT_EQ(ScanFolder(missing).state(), ScanFolder::State::Missing);
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(d));

  // No descriptor left: the folder is there but cannot be opened.
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int lowest = ::dup(0);
  ASSERT_GE(lowest, 0);
  ::close(lowest);
  struct rlimit none = saved;
  none.rlim_cur = rlim_t(lowest);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
  QString there = d;
  const ScanFolder full(there);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(full.state(), ScanFolder::State::Unreadable);
  EXPECT_EQ(full.error(), QString::fromLocal8Bit(std::strerror(EMFILE)));
}

// A subfolder is entered only as it was listed: one replaced by a link after its listing
// is not followed, one removed meanwhile is reported.
TEST(DirScan, SubfolderChangedBeforeItIsEnteredIsNotFollowed) {
  const QString d = test::makeDir("swap");
  const QString elsewhere = test::makeDir("elsewhere");
  test::writeFile(d + "/z.txt");
  test::writeFile(elsewhere + "/secret.txt");
  const QByteArray sub = QFile::encodeName(d + "/sub");
  const struct {
    const char* what;
    std::function<void()> change;
    QStringList listed, errors;
  } cases[] = {
      {"replaced by a link",
       [&] {
         ASSERT_TRUE(test::removeTree(d + "/sub"));
         ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), sub.constData()), 0);
       },
       {".|z.txt"},
       {}},
      {"removed", [&] { ASSERT_TRUE(test::removeTree(d + "/sub")); }, {".|z.txt"}, {d + "/sub"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(test::removeTree(d + "/sub"));
    test::writeFile(d + "/sub/s.txt");
    WalkOptions deep;
    deep.recursive = true;
    QStringList listed, errors;
    WalkFolder(
        d, deep,
        [&](const WalkEntry& e) {
          // z.txt is visited after sub was listed, before it is entered.
          if (listed.isEmpty()) c.change();
          listed << e.subdir + "|" + e.name;
        },
        [&](const QString& f, const QString&) { errors << f; });
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(errors, c.errors);
  }
}

namespace {

// One turn of a scan folder kept by empties: the state it was found in, and its names.
struct FolderTurn {
  ScanFolder::State state;
  QStringList listed;
};
FolderTurn TurnOf(const QString& dir, EmptyFolders& empties) {
  QString path = dir;
  ScanFolder top(path, &empties);
  FolderTurn t{top.state(), {}};
  WalkFolder(top, path, WalkOptions{}, [&](const WalkEntry& e) { t.listed << e.name; }, {});
  return t;
}

}  // namespace

// A folder found empty is only looked at while it stays the same; every change of its
// entries, its replacement and its end are seen at the next turn.
TEST(DirScan, AnEmptyFolderLeftUnchangedIsNotListedAgain) {
  const QString root = test::makeDir("quiet");
  struct statfs fs;
  ASSERT_EQ(::statfs(QFile::encodeName(root).constData(), &fs), 0);
  if (fs.f_type != 0xEF53 && fs.f_type != 0x01021994 && fs.f_type != 0x58465342 &&
      fs.f_type != 0x9123683E)
    GTEST_SKIP() << "the temporary folder's file system does not keep folder times";
  using State = ScanFolder::State;
  const auto rename = [](const QString& from, const QString& to) {
    ASSERT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
  };
  const struct {
    const char* what;
    std::function<void(const QString& dir)> before, change;
    State state;  // at the turn after the change
    QStringList listed;
  } cases[] = {
      {"left alone", {}, {}, State::StillEmpty, {}},
      {"a file made in it", {}, [](const QString& d) { test::writeFile(d + "/a.txt"); },
       State::Open, {"a.txt"}},
      {"a file moved in", {},
       [&](const QString& d) {
         test::writeFile(d + "-outside.txt");
         rename(d + "-outside.txt", d + "/in.txt");
       },
       State::Open, {"in.txt"}},
      {"a hidden file in it all along", [](const QString& d) { test::writeFile(d + "/.h"); }, {},
       State::StillEmpty, {}},
      {"its hidden file renamed to a name listed",
       [](const QString& d) { test::writeFile(d + "/.h"); },
       [&](const QString& d) { rename(d + "/.h", d + "/v.txt"); }, State::Open, {"v.txt"}},
      {"replaced by another empty folder", {},
       [&](const QString& d) {
         rename(d, d + "-old");
         ASSERT_EQ(::mkdir(QFile::encodeName(d).constData(), 0755), 0);
       },
       State::Open, {}},
      {"removed", {}, [](const QString& d) { ASSERT_TRUE(test::removeTree(d)); }, State::Missing,
       {}},
  };
  qint64 wall = 0, steady = 0;
  EmptyFolders empties({[&] { return wall; }, [&] { return steady; }});
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString dir = test::makeDir(QString("quiet/case%1").arg(n++));
    if (c.before) c.before(dir);
    // Times that lie a second back by the wall clock: the first listing marks the folder.
    wall = QDateTime::currentMSecsSinceEpoch() * 1'000'000 + 10'000'000'000;
    EXPECT_EQ(TurnOf(dir, empties).state, State::Open);
    EXPECT_EQ(TurnOf(dir, empties).state, State::StillEmpty);
    if (c.change) c.change(dir);
    const FolderTurn t = TurnOf(dir, empties);
    EXPECT_EQ(t.state, c.state);
    EXPECT_EQ(t.listed, c.listed);
  }
  // Times that do not lie a second back: listed at every turn.
  const QString fresh = test::makeDir("quiet/fresh");
  wall = QDateTime::currentMSecsSinceEpoch() * 1'000'000;
  EXPECT_EQ(TurnOf(fresh, empties).state, State::Open);
  EXPECT_EQ(TurnOf(fresh, empties).state, State::Open);
  // A remembered folder is listed again after 30 s all the same.
  wall += 10'000'000'000;
  EXPECT_EQ(TurnOf(fresh, empties).state, State::Open);
  EXPECT_EQ(TurnOf(fresh, empties).state, State::StillEmpty);
  steady += 30'000;
  EXPECT_EQ(TurnOf(fresh, empties).state, State::Open);
  EXPECT_EQ(TurnOf(fresh, empties).state, State::StillEmpty);
}
