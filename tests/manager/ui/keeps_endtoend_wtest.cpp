// End to end under Xvfb, the real MervaneZuri driven with the mouse and keys: nothing
// the user typed or the file held is lost or changed on the way. A comment edited in
// place survives the icon-size buttons; a file holding only its log folder is saved
// with the design values of the rest; Save As asks before it replaces a hidden file;
// a path with a blank given unquoted on the command line is the file opened and saved;
// collapsing the side bar's Options group leaves the page where it was. Each is
// checked by what it leaves outside the program: the saved bytes, the boxes on the
// screen, the pixels it draws.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "endtoend.h"
#include "manager/filecommands.h"
#include "manager/services.h"
#include "platform/registry.h"
#include "platform/usersettings.h"
#include "realwindow.h"
#include "testenv.h"

using namespace mvnz;
using namespace mvnz::manager;
using namespace mvnz::test;

namespace {

class KeepsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    registry::deleteKeyTree(QLatin1String(kManagerKey));
    QSettings(usersettings::file(), QSettings::IniFormat).clear();
  }
};

// The window's picture once it stays the same for two looks in a row (bounded): what
// it shows after its last change.
QImage SettledShot(const TestDisplay& display, const QString& window) {
  QImage last = Screenshot(display, window, "settled");
  QDeadlineTimer deadline(10000);
  while (!deadline.hasExpired()) {
    QThread::msleep(200);
    QImage now = Screenshot(display, window, "settled");
    if (!now.isNull() && now == last) return now;
    last = now;
  }
  return last;
}

// The lines of a saved file.
QStringList Lines(const QString& path) { return QString::fromUtf8(readFile(path)).split("\r\n"); }

}  // namespace

// Each comment line opened with F2 and given new words, then "Large Icons" (for the
// first) or "Small Icons" (for the second) clicked while its edit box is open; "Save
// To Disk" writes both new comments.
TEST_F(KeepsEndToEnd, TheIconSizeButtonsKeepACommentBeingEditedInPlace) {
  TestDisplay display;
  if (display.name().isEmpty()) GTEST_SKIP() << display.why();
  const QByteArray input = WithScript({{"Comment", "first note"}, {"Comment", "second note"}});
  BothEditors both(display, input);
  ASSERT_FALSE(both.real.editor.isEmpty());
  ui::ScriptEditor& ed = both.sized(display);
  const auto lineAt = [&ed](int n) { return ScriptLineAt(ed, n); };
  const struct {
    int line;
    const char* typed;
    const char* button;
  } edits[] = {{1, "first typed", "large"}, {2, "second typed", "small"}};
  for (const auto& e : edits) {
    SCOPED_TRACE(e.button);
    ASSERT_TRUE(ClickAt(display, both.real.editor, lineAt(e.line)));
    ASSERT_TRUE(display.keys(both.real.editor, {"F2", "End", "shift+Home"}));
    ASSERT_TRUE(display.type(both.real.editor, e.typed));
    ASSERT_TRUE(ClickLike(display, both.real.editor, both.twin.tool(e.button)));
    ed.button(QLatin1String(e.button))->trigger();  // the lines here stand where the real ones now do
    QTest::qWait(50);
  }
  ASSERT_TRUE(ClickLike(display, both.real.editor, both.twin.tool("save")));
  ASSERT_NO_FATAL_FAILURE(AcknowledgeSaved(display, both.real.manager));
  ASSERT_TRUE(WaitGone(display, "Settings Saved"));
  QByteArray expected = input;
  expected.replace("Comment]~[first note]", "Comment]~[first typed]");
  expected.replace("Comment]~[second note]", "Comment]~[second typed]");
  EXPECT_EQ(readFile(DefaultConfigPath()), expected);
  ASSERT_TRUE(display.keys(both.real.editor, {"Escape"}));
  ASSERT_NO_FATAL_FAILURE(QuitManager(display, both.real.window, both.real.manager));
}

// A [CONFIGURATION] of one LogDirectory line, opened and saved with Ctrl+S: the window
// title, the internal commands' log and the start mode are written as designed.
TEST_F(KeepsEndToEnd, AFileWithOnlyALogFolderIsSavedWithTheDesignValues) {
  TestDisplay display;
  if (display.name().isEmpty()) GTEST_SKIP() << display.why();
  const QString logs = makeDir("logs");
  ASSERT_NO_FATAL_FAILURE(PutFile(DefaultConfigPath(), "[CONFIGURATION]\r\nLogDirectory=" + logs.toUtf8() + "\r\n"));
  QProcess manager;
  const QString window = StartManagerWindow(manager, display);
  ASSERT_FALSE(window.isEmpty());
  ASSERT_NO_FATAL_FAILURE(SaveAndQuit(display, window, manager));
  const QStringList saved = Lines(DefaultConfigPath());
  for (const QString& line : QStringList{"RoziRoruTitle=Mervane Zuri", "LogDirectory=" + logs, "EnableLogging=0",
                                          "AutoLogInternalCommands=1", "AutoStart=0", "AutoStartState=1"})
    EXPECT_TRUE(saved.contains(line)) << line.toStdString() << " in\n" << saved.join('\n').toStdString();
}

// Save As (Ctrl+A) onto an existing ".hidden.ini", its path typed into the chooser:
// "Configuration Exists" asks; Escape (No) leaves the file as it was.
TEST_F(KeepsEndToEnd, SaveAsOntoAnExistingHiddenFileAsksFirst) {
  TestDisplay display;
  if (display.name().isEmpty()) GTEST_SKIP() << display.why();
  ASSERT_NO_FATAL_FAILURE(PutFile(DefaultConfigPath(), Canonical("/srv/in", "/srv/done", "/srv/logs", "\\.txt$")));
  const QString hidden = rootDir() + "/.hidden.ini";
  const QByteArray kept = "[CONFIGURATION]\r\nRoziRoruTitle=Hidden\r\n";
  ASSERT_NO_FATAL_FAILURE(PutFile(hidden, kept));
  QProcess manager;
  const QString window = StartManagerWindow(manager, display);
  ASSERT_FALSE(window.isEmpty());
  ASSERT_TRUE(display.keys(window, {"ctrl+a"}));
  const QString chooser = display.waitForVisible("Save Mervane Configuration File");
  ASSERT_FALSE(chooser.isEmpty());
  ASSERT_TRUE(display.type(chooser, hidden));
  ASSERT_TRUE(display.keys(chooser, {"Return"}));
  const QString question = display.waitForVisible("Configuration Exists");
  ASSERT_FALSE(question.isEmpty()) << "replaced without a question: "
                                   << (readFile(hidden) == kept ? "" : "the file was rewritten");
  ASSERT_TRUE(display.keys(question, {"Escape"}));
  ASSERT_TRUE(WaitGone(display, "Configuration Exists"));
  ASSERT_NO_FATAL_FAILURE(QuitManager(display, window, manager));
  EXPECT_EQ(readFile(hidden), kept);
}

// MervaneZuri /root/my configs/a.ini, unquoted: the program opens that file (its job
// is shown and saved back unchanged) and makes no file "/root/my".
TEST_F(KeepsEndToEnd, APathWithABlankGivenUnquotedIsTheFileOpenedAndSaved) {
  TestDisplay display;
  if (display.name().isEmpty()) GTEST_SKIP() << display.why();
  const QString path = makeDir("my configs") + "/a.ini";
  const QByteArray input = Canonical("/srv/in", "/srv/done", "/srv/logs", "\\.txt$");
  ASSERT_NO_FATAL_FAILURE(PutFile(path, input));
  QProcess manager;
  const QString window =
      StartManagerWindow(manager, display, {.arguments = {rootDir() + "/my", "configs/a.ini"}});
  ASSERT_FALSE(window.isEmpty());
  ASSERT_NO_FATAL_FAILURE(SaveAndQuit(display, window, manager));
  EXPECT_FALSE(QFileInfo::exists(rootDir() + "/my"));
  EXPECT_EQ(readFile(path), input);
}

// A click on the Options group's title collapses it; the page beside the side bar is
// drawn where it was, pixel for pixel.
TEST_F(KeepsEndToEnd, CollapsingTheOptionsGroupLeavesThePageWhereItWas) {
  TestDisplay display;
  if (display.name().isEmpty()) GTEST_SKIP() << display.why();
  if (QStandardPaths::findExecutable("import").isEmpty()) GTEST_SKIP() << "import is not installed";
  ASSERT_NO_FATAL_FAILURE(PutFile(DefaultConfigPath(), Canonical("/srv/in", "/srv/done", "/srv/logs", "\\.txt$")));
  QProcess manager;
  const QString window = StartManagerWindow(manager, display);
  ASSERT_FALSE(window.isEmpty());
  Twin twin(DefaultConfigPath());
  ui::MainWindow& frame = twin.m->window();
  ASSERT_NO_FATAL_FAILURE(SizeLike(display, window, &frame));
  const QWidget* bar = frame.findChild<QWidget*>("expBar");
  // The page's part of the window: right of the side bar, as tall as it.
  const QPoint barTop = bar->mapTo(&frame, QPoint(0, 0));
  const QRect page(QPoint(barTop.x() + bar->width() + 2, barTop.y()),
                   QPoint(frame.width() - 3, barTop.y() + bar->height() - 1));
  const QRect side(barTop, bar->size());
  const QImage before = SettledShot(display, window);
  ASSERT_FALSE(before.isNull());
  ASSERT_TRUE(ClickLike(display, window, frame.findChild<QToolButton*>("expBar:OPTIONS")));
  QImage after;
  QDeadlineTimer deadline(10000);
  do after = SettledShot(display, window);  // once the collapsed group is drawn
  while (!deadline.hasExpired() && DifferentPixels(before.copy(side), after.copy(side)) == 0);
  ASSERT_GT(DifferentPixels(before.copy(side), after.copy(side)), 0) << "the group did not collapse";
  EXPECT_LT(DifferentPixels(before.copy(page), after.copy(page)), page.width() * page.height() / 100)
      << "the page moved when Options collapsed";
  ASSERT_NO_FATAL_FAILURE(QuitManager(display, window, manager));
  EXPECT_EQ(QSettings(usersettings::file(), QSettings::IniFormat).value("Config/State2").toString(), "0");  // it did collapse
}
