// End to end under Xvfb: in the real MervaneZuri, plug-in commands whose stored texts
// their dialogs have no form for (a Relocate without overwrite and create-folder
// values, a Scour whose days are a constant, an AssignValue whose function is a
// constant, a BrowseLink without a URL) are opened from the script editor and closed
// with Enter alone, and the file saved: its bytes are the ones it had, and the real
// mvnd run on it does what it did before: it keeps the existing target, keeps the
// file the constant's 30 days spare, and works out 1 + 2.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>

#include "endtoend.h"
#include "manager/filecommands.h"
#include "realwindow.h"
#include "testenv.h"

using namespace mvnz;
using namespace mvnz::manager;
using namespace mvnz::test;

namespace {

// The manager's file: job "Mover" over in with script, its constants <LC1> 30 and
// <LC2> Add.
QByteArray Input(const QString& in, const QString& logs, const QList<QStringList>& script) {
  QByteArray bytes = WithScript(script, Canonical(in, in, logs, "\\.txt$"));
  const qsizetype at = bytes.indexOf("Command=");
  bytes.replace(bytes.indexOf("Constant=\r\n", at), 11, "Constant=30\r\nConstant=Add\r\n");
  bytes.remove(bytes.indexOf("Constant=\r\n", at), 11);  // the second (now third) empty one
  return bytes;
}

// The fixture made anew: the file to take, the target already there, a log file
// three days old.
void MakeFixture(const QString& root) {
  ASSERT_TRUE(removeTree(root));
  for (const char* dir : {"in", "done", "keep", "logs"}) ASSERT_TRUE(QDir().mkpath(root + "/" + dir));
  ASSERT_NO_FATAL_FAILURE(PutFile(root + "/done/3-order.txt", "old"));
  ASSERT_NO_FATAL_FAILURE(PutFile(root + "/keep/old3.log", "log"));
  QFile old(root + "/keep/old3.log");
  ASSERT_TRUE(old.open(QIODevice::ReadWrite));
  ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
  old.close();
  ASSERT_NO_FATAL_FAILURE(PutFile(root + "/in/order.txt", "new"));
}

// Every log line the daemon wrote below logs.
QString LogText(const QString& logs) {
  QString all;
  QDirIterator it(logs, {"*.log"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) all += QString::fromUtf8(readFile(it.next()));
  return all;
}

// The real mvnd on the default file over a new fixture, until the script has run
// once; the files then (with their bytes) and the lines of the script's run.
QStringList RunOnce(const QString& root) {
  MakeFixture(root);
  const QString logs = root + "/logs";
  RunDaemonUntil([&] {
    const QString log = LogText(logs);
    return log.contains("ran ") && (log.contains("ERROR_RELOCATE") || !QFile::exists(root + "/in/order.txt"));
  });
  QStringList out;
  QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (!path.startsWith(logs + "/")) out << path.mid(root.size()) + "=" + QString::fromUtf8(readFile(path));
  }
  out.sort();
  const QString log = LogText(logs);
  for (const char* line : {"ran 3", "ERROR_RELOCATE"})
    out << QString("%1: %2").arg(line, log.contains(line) ? "true" : "false");
  return out;
}

}  // namespace

TEST(ReopenedEndToEnd, EnterAloneInPluginDialogsKeepsTheFileAndWhatTheDaemonDoes) {
  TestDisplay display;
  if (display.name().isEmpty()) GTEST_SKIP() << display.why();
  const QString root = rootDir() + "/reopened";
  const QByteArray input = Input(root + "/in", root + "/logs",
                                 {{"Scour", "<LC1>", root + "/keep/old3.log"},
                                  {"AssignValue", "Local", "5", "<LC2>", "1", "2", "", "", "0"},
                                  {"JournalNote", "ran <LV5>"},
                                  {"Relocate", "<SCANPATHFILENAME>", root + "/done/<LV5>-<FILENAME>", "", ""},
                                  {"BrowseLink", ""}});
  ASSERT_NO_FATAL_FAILURE(PutFile(DefaultConfigPath(), input));
  const QStringList before = RunOnce(root);
  // The constant's 30 days keep the file; 1 + 2 names the target, which stays.
  EXPECT_TRUE(before.contains("/keep/old3.log=log"));
  EXPECT_TRUE(before.contains("/done/3-order.txt=old"));
  EXPECT_TRUE(before.contains("/in/order.txt=new"));
  EXPECT_TRUE(before.contains("ran 3: true")) << LogText(root + "/logs").toStdString();

  BothEditors both(display, input);
  ASSERT_FALSE(both.real.editor.isEmpty());
  ui::ScriptEditor& ed = both.sized(display);
  const struct {
    int line;
    const char* caption;
  } dialogs[] = {{5, "Edit Command: Browse Link"},
                 {4, "Edit Command: Relocate"},
                 {2, "Edit Command: Assign Value"},
                 {1, "Edit Command: Scour"}};
  // From the last line up: a double-click opens the line's dialog.
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.caption);
    ASSERT_TRUE(ClickAt(display, both.real.editor, ScriptLineAt(ed, d.line), 1, 2));
    const QString dialog = display.waitForVisible(d.caption);
    ASSERT_FALSE(dialog.isEmpty());
    ASSERT_TRUE(display.keys(dialog, {"Return"}));
    ASSERT_TRUE(WaitGone(display, d.caption)) << "Enter did not close the dialog";
  }
  ASSERT_TRUE(display.keys(both.real.editor, {"Escape"}));
  ASSERT_NO_FATAL_FAILURE(SaveAndQuit(display, both.real.window, both.real.manager));
  EXPECT_EQ(readFile(DefaultConfigPath()), input);

  EXPECT_EQ(RunOnce(root), before);
}
