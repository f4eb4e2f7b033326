// The record of the files each RoziRoruner placed in its own tree: kept across a new
// start, forgetting what went or changed, bounded, and a damaged record file never
// stops the daemon: the lines it can read are kept, the rest started afresh.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <functional>

#include "daemon/placed.h"
#include "testenv.h"

using mvnz::mvnd::PlacedRecord;

namespace {

struct stat StatOf(const QString& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
  return st;
}

void Write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly) {
  QFile f(path);
  ASSERT_TRUE(f.open(mode)) << path.toStdString();
  f.write(bytes);
}

// Whether a new record on file holds the file at path as placed by job, unchanged.
bool Holds(const QString& record, const QString& job, const QString& path) {
  PlacedRecord r;
  r.Use(record);
  const struct stat st = StatOf(path);
  const PlacedRecord::Files files = r.FilesOf(job);
  const auto it = files.constFind({quint64(st.st_dev), quint64(st.st_ino)});
  return it != files.cend() && PlacedRecord::Unchanged(*it, st);
}

}  // namespace

// Placed files survive a new start; what the user changed, moved back in, renamed or
// removed since is forgotten, and each job sees only its own.
TEST(PlacedRecord, KeptAcrossStartsUntilTheFileChanges) {
  const QString dir = mvnz::test::makeDir("tree"), away = mvnz::test::makeDir("away");
  const QString record = mvnz::test::rootDir() + "/lock/test.placed";
  QDir().mkpath(mvnz::test::rootDir() + "/lock");
  struct Case {
    const char* name;
    std::function<void(const QString& path)> change;  // what happens to the file after
    bool kept;
  };
  const Case cases[] = {
      {"untouched", [](const QString&) {}, true},
      {"read", [](const QString& p) { mvnz::test::readFile(p); }, true},
      {"written", [](const QString& p) { Write(p, "more", QIODevice::Append); }, false},
      {"mode", [](const QString& p) { ::chmod(QFile::encodeName(p).constData(), 0600); }, false},
      {"moved out and back",
       [&](const QString& p) {
         const QString out = away + "/x";
         ASSERT_TRUE(QFile::rename(p, out));
         ASSERT_TRUE(QFile::rename(out, p));
       },
       false},
      {"renamed", [](const QString& p) { ASSERT_TRUE(QFile::rename(p, p + ".new")); }, false},
      {"removed", [](const QString& p) { ASSERT_TRUE(QFile::remove(p)); }, false},
  };
  {
    PlacedRecord r;
    r.Use(record);
    for (const Case& c : cases) {
      const QString path = dir + "/" + c.name;
      Write(path, c.name);
      r.Add("Job", path, StatOf(path));
    }
    EXPECT_EQ(r.size(), qsizetype(std::size(cases)));
    EXPECT_TRUE(r.TakeProblem().isEmpty());
  }
  for (const Case& c : cases) c.change(dir + "/" + c.name);
  PlacedRecord again;
  again.Use(record);
  EXPECT_EQ(again.size(), 2);
  for (const Case& c : cases) {
    const QString path = dir + "/" + c.name;
    if (!QFile::exists(path)) continue;
    EXPECT_EQ(Holds(record, "Job", path), c.kept) << c.name;
    EXPECT_FALSE(Holds(record, "Other", path)) << c.name;
  }
}

// A record file cut short, holding lines that cannot be read, of another kind, not a
// plain file, or one another account owns or may write (which could name files for
// the daemon to leave alone): the daemon goes on with what it can read and believe,
// says so once, and writes the record anew as its own.
TEST(PlacedRecord, DamagedRecordFilesAreReadAsFarAsTheyGo) {
  const QString dir = mvnz::test::makeDir("files");
  const QString path = dir + "/placed.txt";
  Write(path, "x");
  const struct stat st = StatOf(path);
  const QByteArray good = QByteArray::number(quint64(st.st_dev)) + ' ' +
                          QByteArray::number(quint64(st.st_ino)) + ' ' + QByteArray::number(qint64(st.st_size)) +
                          ' ' + QByteArray::number(qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec) +
                          ' ' + QByteArray::number(qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec) +
                          " Job " + QFile::encodeName(path).toPercentEncoding() + '\n';
  const QByteArray header = "# mvnd placed files 1\n";
  struct Case {
    const char* name;
    QByteArray bytes;  // empty: a folder in its place
    qsizetype kept;
    bool said;
    mode_t mode = 0600;
    bool nobodys = false;  // given to the user nobody (needs root)
  };
  const Case cases[] = {
      {"whole", header + good, 1, false},
      {"cut short in its last line", header + good + good.left(20), 1, false},
      {"cut short in its header", header.left(10), 0, true},
      {"a line of garbage", header + "1 2 three\n" + good, 1, true},
      {"another kind of file", "[CONFIGURATION]\n" + good, 0, true},
      {"binary", QByteArray("\0\1\2\xff\n", 5), 0, true},
      {"a folder", {}, 0, true},
      {"writable by others", header + good, 0, true, 0666},
      {"another account's", header + good, 0, true, 0600, true},
  };
  for (const Case& c : cases) {
    if (c.nobodys && ::geteuid() != 0) {
      std::printf("row %s skipped: needs root to give a file to the user nobody\n", c.name);
      continue;
    }
    const QString record = dir + "/" + c.name + ".placed";
    if (c.bytes.isEmpty()) {
      ASSERT_TRUE(QDir().mkpath(record));
    } else {
      Write(record, c.bytes);
      ASSERT_EQ(::chmod(QFile::encodeName(record).constData(), c.mode), 0);
      if (c.nobodys) ASSERT_EQ(::chown(QFile::encodeName(record).constData(), 65534, 65534), 0);
    }
    PlacedRecord r;
    r.Use(record);
    EXPECT_EQ(r.size(), c.kept) << c.name;
    EXPECT_EQ(!r.TakeProblem().isEmpty(), c.said) << c.name;
    EXPECT_TRUE(r.TakeProblem().isEmpty()) << c.name;  // said once
    // Placing goes on (in memory where the file cannot be used), and what could be
    // written is read back whole.
    r.Add("Job2", path, st);
    EXPECT_EQ(r.size(), c.kept + 1) << c.name;
    if (!c.bytes.isEmpty()) {
      EXPECT_TRUE(Holds(record, "Job2", path)) << c.name;
      EXPECT_EQ(Holds(record, "Job", path), c.kept == 1) << c.name;
      const struct stat written = StatOf(record);
      EXPECT_EQ(written.st_uid, ::geteuid()) << c.name;
      EXPECT_EQ(written.st_mode & 07777, 0600u) << c.name;
    }
  }
}

// At most the cap is kept, the newest; the file is rewritten without the stale lines
// once they outnumber the live ones, so it stays small however long the daemon runs.
TEST(PlacedRecord, Bounded) {
  const QString dir = mvnz::test::makeDir("many");
  const QString record = dir + "/r.placed";
  PlacedRecord r(10);
  r.Use(record);
  for (int i = 0; i < 12; ++i) {
    const QString path = dir + "/f" + QString::number(i);
    Write(path, "x");
    r.Add("Job", path, StatOf(path));
  }
  EXPECT_LE(r.size(), 10);
  EXPECT_FALSE(r.TakeProblem().isEmpty());
  EXPECT_TRUE(Holds(record, "Job", dir + "/f11"));
  EXPECT_FALSE(Holds(record, "Job", dir + "/f0"));

  // One file placed again and again (a copy replaced every cycle): one line in the end.
  PlacedRecord big;
  big.Use(dir + "/again.placed");
  const QString path = dir + "/again";
  for (int i = 0; i < 3000; ++i) {
    // Written over in place, not truncated (a truncated file is flushed at its close).
    Write(path, QByteArray::number(i).rightJustified(4, '0'), QIODevice::ReadWrite);
    big.Add("Job", path, StatOf(path));
  }
  EXPECT_LT(QFileInfo(dir + "/again.placed").size(), 1100 * 200);
  PlacedRecord reread;
  reread.Use(dir + "/again.placed");
  EXPECT_EQ(reread.size(), 1);
}
