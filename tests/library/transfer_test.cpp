// The shared move/copy routine over temporary folders: what it reports, in order, what
// it returns and where the files are afterwards, including files that vanish or appear
// while the transfer runs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>

#include <unistd.h>

#include "library/transfer.h"
#include "testenv.h"

using namespace mvnz;
using mvnz::test::makeDir;
using mvnz::test::readFile;
using transfer::Kind;
using transfer::Overwrite;
using transfer::Result;

namespace {

void writeFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(data);
}

// Records each report as a short word; folder levels relative to the case's folder.
class RecordingSink final : public transfer::Sink {
 public:
  explicit RecordingSink(QString base) : base_(std::move(base)) {}
  void sourceMissing() override { events << "missing"; }
  void overwriteOff() override { events << "overwrite off"; }
  void folderCreated(const QString& level) override {
    events << "created " + QString(level).remove(base_ + "/");
  }
  void folderFailed(const fileops::Outcome&) override { events << "folder failed"; }
  void starting() override { events << "starting"; }
  void failed(const fileops::Outcome& o) override {
    events << (o.status == fileops::Status::TargetExists    ? "failed: exists"
               : o.status == fileops::Status::UntrustedLink ? "failed: " + o.errorText
                                                            : "failed");
  }
  QStringList events;

 private:
  QString base_;
};

// The real operations, with a step run just before the move or copy.
class HookedFiles final : public transfer::Files {
 public:
  std::function<void()> beforeTransfer;
  fileops::Outcome moveFile(const QString& s, const QString& t, fileops::Replace r) override {
    if (beforeTransfer) beforeTransfer();
    return Files::moveFile(s, t, r);
  }
  fileops::Outcome copyFile(const QString& s, const QString& t, fileops::Replace r) override {
    if (beforeTransfer) beforeTransfer();
    return Files::copyFile(s, t, r);
  }
};

}  // namespace

TEST(Transfer, Run) {
  enum class Meanwhile { Nothing, SourceGoes, TargetAppears };
  const struct {
    const char* what;
    Kind kind;
    bool source, target;      // s and d there before
    const char* destination;  // below the case's folder
    Overwrite overwrite;
    bool createFolders;
    const char* fileAtA;  // a regular file named "a" in the case's folder, or null
    Meanwhile meanwhile;
    QStringList events;
    Result result;
    QByteArray sourceAfter, targetAfter;
  } cases[] = {
      {"plain move", Kind::Move, true, false, "d", Overwrite::Keep, false, nullptr,
       Meanwhile::Nothing, {"starting"}, Result::Done, "<missing>", "new"},
      {"missing source is tested before anything else", Kind::Move, false, true, "d",
       Overwrite::Replace, true, nullptr, Meanwhile::Nothing, {"missing"}, Result::SourceMissing,
       "<missing>", "old"},
      {"overwrite off touches nothing", Kind::Move, true, true, "d", Overwrite::Off, true,
       nullptr, Meanwhile::Nothing, {"overwrite off"}, Result::TargetExists, "new", "old"},
      {"keep lets the move fail", Kind::Move, true, true, "d", Overwrite::Keep, false, nullptr,
       Meanwhile::Nothing, {"starting", "failed: exists"}, Result::Failed, "new", "old"},
      {"replace", Kind::Move, true, true, "d", Overwrite::Replace, false, nullptr,
       Meanwhile::Nothing, {"starting"}, Result::Done, "<missing>", "new"},
      {"folders made level by level", Kind::Move, true, false, "a/b/d", Overwrite::Off, true,
       nullptr, Meanwhile::Nothing, {"created a", "created a/b", "starting"}, Result::Done,
       "<missing>", "new"},
      {"missing folder not made", Kind::Move, true, false, "a/b/d", Overwrite::Replace, false,
       nullptr, Meanwhile::Nothing, {"starting", "failed"}, Result::Failed, "new", "<missing>"},
      {"a folder level that cannot be made", Kind::Move, true, false, "a/b/d", Overwrite::Replace,
       true, "in the way", Meanwhile::Nothing, {"folder failed", "starting", "failed"},
       Result::Failed, "new", "<missing>"},
      {"copy replaces and keeps the source", Kind::Copy, true, true, "d", Overwrite::Replace,
       false, nullptr, Meanwhile::Nothing, {"starting"}, Result::Done, "new", "new"},
      {"copy with overwrite off", Kind::Copy, true, true, "d", Overwrite::Off, false, nullptr,
       Meanwhile::Nothing, {"overwrite off"}, Result::TargetExists, "new", "old"},
      {"source gone during the move", Kind::Move, true, false, "d", Overwrite::Replace, false,
       nullptr, Meanwhile::SourceGoes, {"starting", "missing"}, Result::SourceMissing,
       "<missing>", "<missing>"},
      {"target appears during the move, overwrite off", Kind::Move, true, false, "d",
       Overwrite::Off, false, nullptr, Meanwhile::TargetAppears, {"starting", "overwrite off"},
       Result::TargetExists, "new", "late"},
      {"target appears during the copy, replace", Kind::Copy, true, false, "d",
       Overwrite::Replace, false, nullptr, Meanwhile::TargetAppears, {"starting"}, Result::Done,
       "new", "new"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString t = makeDir(QString("transfer%1").arg(n++));
    const QString S = t + "/s", D = t + "/" + c.destination;
    if (c.source) writeFile(S, "new");
    if (c.target) writeFile(D, "old");
    if (c.fileAtA) writeFile(t + "/a", c.fileAtA);
    HookedFiles files;
    files.beforeTransfer = [&] {
      if (c.meanwhile == Meanwhile::SourceGoes) QFile::remove(S);
      if (c.meanwhile == Meanwhile::TargetAppears) writeFile(D, "late");
    };
    RecordingSink sink(t);
    const transfer::Request r{c.kind, S, D, c.overwrite, c.createFolders};
    EXPECT_EQ(transfer::Run(r, sink, files), c.result);
    EXPECT_EQ(sink.events, c.events);
    EXPECT_EQ(readFile(S), c.sourceAfter);
    EXPECT_EQ(readFile(D), c.targetAfter);
  }
}

// The destination is the source's own name, however spelled: done at once for a move
// and a copy, whatever overwrite says, the file untouched and told to the open listener
// as placed. Another name of the file (a hard link, a symbolic link) is no such name:
// refused as before, the file kept.
TEST(Transfer, DestinationThatIsTheSourcesOwnNameIsDone) {
  const QString t = makeDir("ownname");
  ASSERT_TRUE(QDir().mkpath(t + "/sub"));
  writeFile(t + "/s", "kept");
  ASSERT_EQ(::link(QFile::encodeName(t + "/s").constData(), QFile::encodeName(t + "/hard").constData()), 0);
  ASSERT_EQ(::symlink(QFile::encodeName(t + "/s").constData(), QFile::encodeName(t + "/sym").constData()), 0);
  const struct {
    const char* destination;  // below the case's folder
    bool own;
  } names[] = {{"/s", true},     {"/./s", true},  {"//s", true}, {"/sub/../s", true},
               {"/hard", false}, {"/sym", false}};
  for (const auto& n : names)
    for (const Kind kind : {Kind::Move, Kind::Copy})
      for (const Overwrite o : {Overwrite::Off, Overwrite::Keep, Overwrite::Replace}) {
        SCOPED_TRACE(std::string(n.destination) + (kind == Kind::Move ? " move " : " copy ") +
                     std::to_string(int(o)));
        QStringList heard;
        const fileops::PlacedScope hear([&](const QString& target, const struct stat&) { heard << target; });
        HookedFiles files;
        RecordingSink sink(t);
        const Result result = transfer::Run({kind, t + "/s", t + n.destination, o, true}, sink, files);
        if (n.own) {
          EXPECT_EQ(result, Result::Done);
          EXPECT_EQ(sink.events, QStringList{"starting"});
          EXPECT_EQ(heard, QStringList{t + n.destination});
        } else {
          EXPECT_NE(result, Result::Done);
          EXPECT_TRUE(heard.isEmpty());
        }
        EXPECT_EQ(readFile(t + "/s"), "kept");
      }
  EXPECT_EQ(QDir(t).entryList(QDir::Files | QDir::System).size(), 3);
}

TEST(Transfer, FolderPart) {
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {{"/a/b/c.txt", "/a/b"}, {"/c.txt", ""}, {"c.txt", ""}, {"a/", "a"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(transfer::FolderPart(c.path), c.folder) << c.path;
}

// A destination reached through another account's link: the transfer ends before
// anything is said, looked at or made behind the link, with one report naming the
// link and its owner; through root's own link it runs as ever. A link put in the place
// of a folder the transfer has just made ends it the same way.
TEST(Transfer, LinksOfOtherAccountsEndTheTransfer) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to the user nobody";
  const struct {
    const char* what;
    Kind kind;
    uid_t owner;
    const char* destination;  // below the case's folder; "l" is the link to "real"
    Overwrite overwrite;
    bool swapInA;  // "a" becomes nobody's link to "real" as soon as it is made
    QStringList events;       // "LINK": the refusal of the link
    Result result;
    QByteArray realD;         // real/d afterwards
  } cases[] = {
      {"move through nobody's link, overwrite off", Kind::Move, test::kNobody, "l/d",
       Overwrite::Off, false, {"LINK l"}, Result::Failed, "root's"},
      {"copy through nobody's link, folders to make", Kind::Copy, test::kNobody, "l/x/y/d",
       Overwrite::Replace, false, {"LINK l"}, Result::Failed, "root's"},
      {"move through root's link", Kind::Move, 0, "l/d", Overwrite::Replace, false,
       {"starting"}, Result::Done, "new"},
      {"copy through root's link, folders made", Kind::Copy, 0, "l/x/d", Overwrite::Replace,
       false, {"created l/x", "starting"}, Result::Done, "root's"},
      {"a folder made and swapped for a link", Kind::Move, 0, "a/d", Overwrite::Replace, true,
       {"created a", "LINK a"}, Result::Failed, "root's"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString t = makeDir(QString("linked%1").arg(n++));
    ASSERT_TRUE(QDir().mkpath(t + "/real"));
    writeFile(t + "/real/d", "root's");
    writeFile(t + "/s", "new");
    const auto link = [&](const QString& at, uid_t owner) {
      ASSERT_EQ(::symlink(QFile::encodeName(t + "/real").constData(), QFile::encodeName(at).constData()), 0);
      ASSERT_EQ(::lchown(QFile::encodeName(at).constData(), owner, owner), 0);
    };
    link(t + "/l", c.owner);
    if (c.swapInA)
      fileops::atNextLevel(t + "/a", [&] {
        ASSERT_EQ(::rename(QFile::encodeName(t + "/a").constData(),
                           QFile::encodeName(t + "/away").constData()), 0);
        link(t + "/a", test::kNobody);
      });
    QStringList want;
    for (const QString& e : c.events)
      want << (e.startsWith("LINK ") ? "failed: [" + t + "/" + e.mid(5) +
                                           "] is a link owned by [nobody]; links of other "
                                           "accounts are not followed"
                                     : e);
    HookedFiles files;
    RecordingSink sink(t);
    const transfer::Request r{c.kind, t + "/s", t + "/" + c.destination, c.overwrite, true};
    EXPECT_EQ(transfer::Run(r, sink, files), c.result);
    EXPECT_EQ(sink.events, want);
    EXPECT_EQ(readFile(t + "/real/d"), c.realD);
    EXPECT_EQ(readFile(t + "/s"), c.kind == Kind::Move && c.result == Result::Done ? "<missing>" : "new");
    if (c.kind == Kind::Copy && c.result == Result::Done)
      EXPECT_EQ(readFile(t + "/" + c.destination), "new");
    if (c.owner != 0) EXPECT_FALSE(QFileInfo::exists(t + "/real/x"));
    fileops::atNextLevel({}, {});
  }
}
