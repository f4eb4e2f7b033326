// End to end under Xvfb, the real MervaneZuri driven by the mouse and keys: a
// Reschedule stored without a comma opens its dialog on a double-click and Enter keeps
// it; Ctrl+S saves from the script editor; the constants dialogs close on Escape, and
// Escape in the editor's open list closes only the list; with no web browser set up,
// "Visit Orvendel Website" says so in a box. The saved bytes are the file as it was.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>

#include "endtoend.h"
#include "manager/filecommands.h"
#include "realwindow.h"
#include "testenv.h"

using namespace mvnz;
using namespace mvnz::manager;
using namespace mvnz::test;

TEST(SmallerEndToEnd, RescheduleWithoutACommaCtrlSInTheEditorEscapeAndNoBrowser) {
  TestDisplay display;
  if (display.name().isEmpty()) GTEST_SKIP() << display.why();
  const QByteArray input = WithScript({{"Reschedule", "S"}, {"Comment", "note"}});
  // A search path with the X tools the test drives the program with, but none of the
  // desktop's: the program finds no browser.
  const QString tools = makeDir("x-tools-only");
  for (const char* tool : {"xdotool", "xwininfo", "import"})
    QFile::link(QStandardPaths::findExecutable(QLatin1String(tool)), tools + "/" + tool);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", tools.toLocal8Bit());
  const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
  BothEditors both(display, input);
  ASSERT_FALSE(both.real.editor.isEmpty());
  ui::ScriptEditor& ed = both.sized(display);

  ASSERT_TRUE(ClickAt(display, both.real.editor, ScriptLineAt(ed, 1), 1, 2));
  // Each step is checked on its own: one that fails leaves the next to be tried.
  const QString reschedule = display.waitForVisible("Edit Command: Reschedule");
  EXPECT_FALSE(reschedule.isEmpty()) << "a Reschedule without a comma opened no dialog";
  if (!reschedule.isEmpty()) {
    ASSERT_TRUE(display.keys(reschedule, {"Return"}));
    ASSERT_TRUE(WaitGone(display, "Edit Command: Reschedule"));
  }

  ASSERT_TRUE(display.keys(both.real.editor, {"ctrl+s"}));
  const QString saved = display.waitForVisible("Settings Saved");
  EXPECT_FALSE(saved.isEmpty()) << "Ctrl+S did not save from the editor";
  if (!saved.isEmpty()) {
    ASSERT_TRUE(display.keys(saved, {"Return"}));
    ASSERT_TRUE(WaitGone(display, "Settings Saved"));
  }
  EXPECT_EQ(readFile(DefaultConfigPath()), input);

  ASSERT_TRUE(ClickLike(display, both.real.editor, both.twin.tool("locals")));
  const QString locals = display.waitForVisible(QString::fromUtf8("RoziRoruner \xC2\xB7 Local Constants"));
  ASSERT_FALSE(locals.isEmpty());
  ASSERT_TRUE(display.keys(locals, {"Escape"}));
  ASSERT_TRUE(WaitGone(display, QString::fromUtf8("RoziRoruner \xC2\xB7 Local Constants")));
  // Escape in the editor's open RoziRoruner list closes the list alone.
  ASSERT_TRUE(ClickLike(display, both.real.editor, ed.roziRorunerList()));
  ASSERT_TRUE(MenuUp(display));
  ASSERT_TRUE(Press(display, {"Escape"}));
  ASSERT_TRUE(MenuUp(display, false));
  EXPECT_FALSE(display.waitForVisible("Command Script").isEmpty()) << "Escape in its list hid the editor";
  ASSERT_TRUE(display.keys(both.real.editor, {"Escape"}));
  ASSERT_TRUE(WaitGone(display, "Command Script"));

  ASSERT_TRUE(display.keys(both.real.window, {"alt+l"}));
  ASSERT_TRUE(!display.waitForVisible(QString::fromUtf8("RoziRoruner \xC2\xB7 Local Constants")).isEmpty());
  ASSERT_TRUE(Press(display, {"Escape"}));
  ASSERT_TRUE(WaitGone(display, QString::fromUtf8("RoziRoruner \xC2\xB7 Local Constants")));

  ASSERT_TRUE(display.keys(both.real.window, {"alt+v"}));
  const QString cannot = display.waitForVisible("Cannot Open");
  ASSERT_FALSE(cannot.isEmpty()) << "no box said the web site could not be opened";
  ASSERT_TRUE(display.keys(cannot, {"Return"}));
  ASSERT_TRUE(WaitGone(display, "Cannot Open"));
  ASSERT_NO_FATAL_FAILURE(QuitManager(display, both.real.window, both.real.manager));
  EXPECT_EQ(readFile(DefaultConfigPath()), input);
}
