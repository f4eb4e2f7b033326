// ErrorAction's choices and the built-in delete and move, over temporary folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include "engine/erroraction.h"
#include "scriptfixture.h"

using namespace mvnz;
using namespace mvnz::test;
using engine::ScriptParams;

namespace {

// Copies slots 1 to 30 of the command line's Data into the script parameters exactly as written,
// without expanding them; slot 0 of the parameters is left at its default.
ScriptParams Params(const mvnd::CommandEntry& e) {
  ScriptParams p;
  for (int k = 1; k <= 30; ++k) p[k] = e.Data[k];
  return p;
}

}  // namespace

// Each case is an OnError line run against a hot folder that holds a.txt. "%h" stands for that hot
// folder's path, which is only known once the fixture exists, so it is replaced inside the line,
// the expected location and the expected messages.
TEST(ErrorAction, Choices) {
  const QString elsewhere = rootDir() + "/failed/deep";
  const struct {
    const char* what;
    mvnd::CommandEntry line;
    bool abort;
    QStringList queue;
    QString fileAt;  // where a.txt is afterwards ("" = gone)
    QStringList messages;
  } cases[] = {
      {"delete",
       OnError("delete"),
       true,
       {},
       "",
       {"Executing [OnError] Command <Delete File>", "Deleting file [%h/a.txt]"}},
      {"delete and resume",
       OnError("delete", "1"),
       false,
       {},
       "",
       {"Executing [OnError] Command <Delete File>", "Deleting file [%h/a.txt]",
        "Resuming CommandScript after Error"}},
      {"move, creating the folders",
       OnError("move", "0", elsewhere),
       true,
       {},
       elsewhere + "/a.txt",
       {"Executing [OnError] Command <Move File>", "Created directory [" + rootDir() + "/failed]",
        "Created directory [" + elsewhere + "]",
        "Moving file [%h/a.txt] to [" + elsewhere + "/a.txt]..."}},
      {"move into a folder given with a trailing slash",
       OnError("move", "0", elsewhere + "/"),
       true,
       {},
       elsewhere + "/a.txt",
       {"Executing [OnError] Command <Move File>", "Created directory [" + rootDir() + "/failed]",
        "Created directory [" + elsewhere + "]",
        "Moving file [%h/a.txt] to [" + elsewhere + "/a.txt]..."}},
      {"move into the file's own folder keeps the file, where it is to go",
       OnError("move", "0", "%h"),
       true,
       {},
       "%h/a.txt",
       {"Executing [OnError] Command <Move File>", "Moving file [%h/a.txt] to [%h/a.txt]..."}},
      {"move into an empty folder is refused",
       OnError("move"),
       true,
       {},
       "%h/a.txt",
       {"Executing [OnError] Command <Move File>",
        "ERROR_DO-ON-ERROR: Destination folder is empty, file [%h/a.txt] not moved!"}},
      {"abort",
       OnError("abort"),
       true,
       {},
       "%h/a.txt",
       {"Executing [OnError] Command <Abort CommandScript>"}},
      {"abort and resume only resumes",
       OnError("abort", "1"),
       false,
       {},
       "%h/a.txt",
       {"Resuming CommandScript after Error"}},
      {"stop",
       OnError("stop"),
       true,
       {"STOP"},
       "%h/a.txt",
       {"Executing [OnError] Command <StopDaemon>"}},
      {"stop and resume",
       OnError("stop", "1"),
       false,
       {"STOP"},
       "%h/a.txt",
       {"Executing [OnError] Command <StopDaemon>", "Resuming CommandScript after Error"}},
      {"fork takes no file action", OnError("fork"), true, {}, "%h/a.txt", {}},
      {"nothing chosen", OnError("none"), true, {}, "%h/a.txt", {}},
  };
  // A new fixture for each case, so the log, the run state (AbortScript, CommandQueue) and the hot
  // folder's files start afresh every time.
  for (const auto& c : cases) {
    ScriptFixture f;
    // With built-in logging on, the progress lines ("Executing …", "Deleting file …", "Created
    // directory …") are logged, and the expected messages list them.
    f.d.settings.AutoLogInternalCommands = 1;
    f.Files({"a.txt"});
    // Both move cases expect two "Created directory" lines, so the folders a previous case made
    // must be gone before each run.
    test::removeTree(rootDir() + "/failed");
    mvnd::CommandEntry line = c.line;
    // Only slot 5 is rewritten, so the folder argument of the "%h" case must sit there for the
    // file to be moved onto its own place.
    line.Data[5].replace("%h", f.hot);
    // Index 0 is the fixture's one job; the parameters go in unexpanded.
    engine::DoOnError(f.d, 0, Params(line), f.ports);
    EXPECT_EQ(f.rr().AbortScript, c.abort) << c.what;
    EXPECT_EQ(f.d.run.CommandQueue, c.queue) << c.what;
    QString at = c.fileAt;
    at.replace("%h", f.hot);
    // An empty expected location means the file must no longer be in the hot folder. Otherwise the
    // file at that location must hold the "data" the fixture wrote into it.
    if (at.isEmpty())
      EXPECT_FALSE(QFile::exists(f.hot + "/a.txt")) << c.what;
    else
      EXPECT_EQ(readFile(at), "data") << c.what;
    // The expected lines are compared in order and in full, so any extra or missing progress line
    // fails the case.
    QStringList expected = c.messages;
    expected.replaceInStrings("%h", f.hot);
    EXPECT_EQ(f.Messages(), expected) << c.what;
  }
}

// With built-in logging left off, a move onto an existing file of the same name replaces it and
// logs nothing at all.
TEST(ErrorAction, MoveReplacesAFileOfThatName) {
  ScriptFixture f;
  f.Files({"a.txt"});
  const QString dest = makeDir("failed");
  writeFile(dest + "/a.txt", "older");
  engine::DoOnError(f.d, 0, Params(OnError("move", "0", dest)), f.ports);
  EXPECT_EQ(readFile(dest + "/a.txt"), "data");
  EXPECT_FALSE(QFile::exists(f.hot + "/a.txt"));
  EXPECT_TRUE(f.log.empty());  // built-in progress lines only with AutoLogInternalCommands
}

// A write-protected current file is not deleted, and a write-protected file of that
// name in the destination folder is not replaced: each ends in its error line.
TEST(ErrorAction, WriteProtectedFilesAreLeft) {
  // The delete runs first and fails, so the same a.txt is still there for the move that follows.
  ScriptFixture f;
  f.Files({"a.txt"});
  const QString file = f.hot + "/a.txt";
  const QString dest = makeDir("failed-ro");
  writeFile(dest + "/a.txt", "older");
  ::chmod(QFile::encodeName(file).constData(), 0444);
  ::chmod(QFile::encodeName(dest + "/a.txt").constData(), 0444);
  // Mode 0444 on the file itself does not stop the system from unlinking it from a writable
  // folder, so the refusal checked below comes from the file's own write protection, not from the
  // folder.
  engine::DoOnError(f.d, 0, Params(OnError("delete", "0", dest)), f.ports);
  engine::DoOnError(f.d, 0, Params(OnError("move", "0", dest)), f.ports);
  // Messages(2) gives the error-level lines. The delete reports the current file as the one
  // denied; the move reports the write-protected destination file.
  EXPECT_EQ(f.Messages(2),
            (QStringList{"ERROR_KILLFILE: Could not delete file [" + file + "] [][Access denied [" +
                             file + "]]",
                         "ERROR_RELOCATE: Could not move file [" + file + "] to [" + dest +
                             "/a.txt] [][Access denied [" + dest + "/a.txt]]"}));
  // The error flag stays set after the failed move, and neither file has changed.
  EXPECT_TRUE(f.d.run.LastCommandError);
  EXPECT_EQ(readFile(file), "data");
  EXPECT_EQ(readFile(dest + "/a.txt"), "older");
}

// A delete or move without a current file fails inside the action: its error line, and
// the script ends even with resume ticked.
TEST(ErrorAction, NoCurrentFileIsAnErrorLineAndEndsTheScript) {
  // Both actions that need a current file are tried, each in its own fixture.
  for (const char* what : {"delete", "move"}) {
    ScriptFixture f;  // a time-triggered run: no file list
    f.d.settings.AutoLogInternalCommands = 1;
    // Resume is "1" here, yet the failure inside the action still ends the script.
    engine::DoOnError(f.d, 0, Params(OnError(what, "1", rootDir() + "/x")), f.ports);
    EXPECT_EQ(f.Messages(2), QStringList{QString("ERROR_DO-ON-ERROR: Error while executing "
                                                 "DoOnError function [DoOnError][No current "
                                                 "file to ") +
                                         what + "]"});
    // The resume line is not logged even though resume was asked for.
    EXPECT_FALSE(f.Messages(0).contains("Resuming CommandScript after Error")) << what;
    EXPECT_TRUE(f.rr().AbortScript) << what;
    // An empty file list with a pending count of one is still a pass with no current file.
    f.Files({});  // a pass whose file list is used up
    f.rr().FilesPending = 1;
    engine::DoOnError(f.d, 0, Params(OnError(what, "0", rootDir() + "/x")), f.ports);
    // The log is not cleared between the two calls, so the second failure makes the error count
    // two.
    EXPECT_EQ(f.Messages(2).size(), 2) << what;
    EXPECT_TRUE(f.rr().AbortScript) << what;
  }
}

// A null content means the file is not written at all. The level is that of the expected line: 0
// for progress lines, 1 for the warning.
TEST(BuiltinFiles, KillFile) {
  const struct {
    const char* what;
    QByteArray content;  // null: no file
    const char* onlyIfEmpty;
    bool gone;
    QString message;
    int level;
  } cases[] = {
      {"delete", "data", "0", true, "Deleting file [%p]", 0},
      {"only if empty, empty", "", "1", true, "Deleting empty file [%p]", 0},
      {"only if empty, not empty", "data", "1", false, "", 0},
      {"another flag value", "", "x", false, "", 0},
      {"missing", QByteArray(), "0", true, "WARNING_KILLFILE: Sourcefile [%p] not found!", 1},
  };
  // Every case runs twice. Progress lines (level 0) appear only with built-in logging on; the
  // warning for a missing file appears either way.
  for (bool autoLog : {true, false}) {
    for (const auto& c : cases) {
      ScriptFixture f;
      f.d.settings.AutoLogInternalCommands = autoLog ? 1 : 0;
      // All cases share folder "k", so a file left by the previous case is removed first.
      const QString p = makeDir("k") + "/victim.txt";
      QFile::remove(p);
      if (!c.content.isNull()) writeFile(p, c.content);
      // "0" deletes unconditionally, and "1" deletes only an empty file. Any other flag value,
      // such as "x", deletes nothing, even an empty file.
      engine::KillFile(f.d, p, c.onlyIfEmpty, f.ports);
      EXPECT_EQ(!QFile::exists(p), c.gone) << c.what;
      QStringList expected;
      if (!c.message.isEmpty() && (autoLog || c.level > 0))
        expected << QString(c.message).replace("%p", p);
      EXPECT_EQ(f.Messages(), expected) << c.what << autoLog;
      // No case sets the error flag; a missing file gives only a warning.
      EXPECT_FALSE(f.d.run.LastCommandError) << c.what;
    }
  }
}

// Overwrite and create-folders are passed as text flags, "0" or "1". The expected contents use
// "<missing>" for a file that is not there.
TEST(BuiltinFiles, TransferFile) {
  const struct {
    const char* what;
    bool source, target;
    const char* overwrite;
    const char* createFolders;
    bool nested;  // the destination's folder does not exist yet
    QByteArray sourceAfter, targetAfter;
    bool error;
    QString message;  // the last line (%s source, %t destination)
  } cases[] = {
      {"plain move", true, false, "0", "0", false, "<missing>", "new", false,
       "Moving file [%s] to [%t]..."},
      {"overwrite replaces", true, true, "1", "0", false, "<missing>", "new", false,
       "Moving file [%s] to [%t]..."},
      {"no overwrite keeps both", true, true, "0", "0", false, "new", "old", true,
       "ERROR_RELOCATE: File [%t] exists & OVERWRITE=OFF, file not copied!"},
      {"folders made", true, false, "0", "1", true, "<missing>", "new", false,
       "Moving file [%s] to [%t]..."},
      {"folder missing", true, false, "0", "0", true, "new", "<missing>", true,
       "ERROR_RELOCATE: Could not move file [%s] to [%t] [][No such file or directory]"},
      {"missing source", false, true, "1", "1", false, "<missing>", "old", false,
       "WARNING_RELOCATE: Sourcefile [%s] not found!"},
  };
  for (const auto& c : cases) {
    ScriptFixture f;
    f.d.settings.AutoLogInternalCommands = 1;
    const QString base = makeDir(QString("t/") + c.what);
    // "out" is made for every case, so only the nested destination, new/deeper, lacks its folder.
    makeDir(QString("t/") + c.what + "/out");
    const QString src = base + "/in/a.txt";
    const QString dst = base + (c.nested ? "/new/deeper/a.txt" : "/out/a.txt");
    if (c.source) writeFile(src, "new");
    if (c.target) writeFile(dst, "old");
    // With create-folders off and the destination's folder missing, the move fails and the source
    // stays where it was.
    engine::TransferFile(f.d, src, dst, c.overwrite, c.createFolders, f.ports);
    EXPECT_EQ(readFile(src), c.sourceAfter) << c.what;
    EXPECT_EQ(readFile(dst), c.targetAfter) << c.what;
    EXPECT_EQ(f.d.run.LastCommandError, c.error) << c.what;
    // Only the last log line is compared, since earlier lines (such as "Created directory") differ
    // from case to case.
    ASSERT_FALSE(f.log.empty()) << c.what;
    EXPECT_EQ(f.log.back().message, QString(c.message).replace("%s", src).replace("%t", dst))
        << c.what;
  }
}

// The move makes the destination's missing levels and says each; a level that cannot be
// made (a file stands there) is its own error and sets the error flag.
TEST(BuiltinFiles, TransferFileMakesFoldersAndSaysSo) {
  ScriptFixture f;
  f.d.settings.AutoLogInternalCommands = 1;
  const QString base = makeDir("levels");
  writeFile(base + "/in/a.txt", "a");
  writeFile(base + "/in/b.txt", "b");
  writeFile(base + "/blocker", "x");
  // Both flags are on, and neither new nor new/deeper exists. Each level made gets its own line,
  // outermost first, before the move line.
  engine::TransferFile(f.d, base + "/in/a.txt", base + "/new/deeper/a.txt", "1", "1", f.ports);
  EXPECT_FALSE(f.d.run.LastCommandError);
  EXPECT_EQ(f.Messages(), (QStringList{"Created directory [" + base + "/new]",
                                       "Created directory [" + base + "/new/deeper]",
                                       "Moving file [" + base + "/in/a.txt] to [" + base +
                                           "/new/deeper/a.txt]..."}));
  // The log is cleared so that Messages(2) below holds only the second call's lines.
  f.log.clear();
  // "blocker" is a file, so making blocker/sub fails with "Not a directory". The source b.txt and
  // the blocking file must both stay unchanged.
  engine::TransferFile(f.d, base + "/in/b.txt", base + "/blocker/sub/b.txt", "1", "1", f.ports);
  EXPECT_TRUE(f.d.run.LastCommandError);
  const QStringList errors = f.Messages(2);
  ASSERT_FALSE(errors.isEmpty());
  EXPECT_EQ(errors[0], "ERROR-CREATE_DIRECTORY: Could not create directory: [" + base +
                           "/blocker/sub] [BuildFolderPath][Not a directory]");
  EXPECT_EQ(readFile(base + "/in/b.txt"), "b");
  EXPECT_EQ(readFile(base + "/blocker"), "x");
}

// File operations that fail as a full disk or a denied folder would.
class FailingFiles : public engine::FileOperations {
 public:
  // Every move fails with the text "Permission denied", without touching any file.
  fileops::Outcome moveFile(const QString&, const QString&, fileops::Replace) override {
    return {fileops::Status::Failed, "Permission denied"};
  }
  // Every delete fails the same way.
  fileops::Outcome deleteFile(const QString&) override {
    return {fileops::Status::Failed, "Permission denied"};
  }
};

// Installing the failing operations in the fixture's ports sends KillFile and TransferFile through
// them instead of the real file system.
TEST(BuiltinFiles, FailuresAreLoggedAndSetTheErrorFlag) {
  ScriptFixture f;
  FailingFiles failing;
  f.ports.files = &failing;
  const QString p = makeDir("k") + "/a.txt";
  writeFile(p, "data");
  engine::KillFile(f.d, p, "0", f.ports);
  EXPECT_TRUE(f.d.run.LastCommandError);
  // The flag is cleared so the next check proves that TransferFile sets it on its own.
  f.d.run.LastCommandError = false;
  engine::TransferFile(f.d, p, p + ".moved", "1", "1", f.ports);
  EXPECT_TRUE(f.d.run.LastCommandError);
  // The port's failure text ends each error line, inside the last brackets.
  EXPECT_EQ(f.Messages(2),
            (QStringList{"ERROR_KILLFILE: Could not delete file [" + p + "] [][Permission denied]",
                         "ERROR_RELOCATE: Could not move file [" + p + "] to [" + p +
                             ".moved] [][Permission denied]"}));
  // The failing operations touch nothing, so the file keeps its content.
  EXPECT_EQ(readFile(p), "data");
}
