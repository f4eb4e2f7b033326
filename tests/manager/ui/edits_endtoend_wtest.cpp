// End to end under Xvfb, the real MervaneZuri driven with the mouse and keys: no edit
// is lost, overwritten or changed behind the user's back. Enter in a constants box is
// the dialog's Ok; a reload keeps nothing of the file read before; the close box
// stores the side bar; a comment edited in place is what "Save To Disk" writes; a
// greyed check box of a plug-in's dialog stays greyed; a text the file cannot carry is
// refused in the dialog it is typed into; a plug-in file the folder scan refuses is
// said at start-up with its reason. Each is checked by what it leaves outside the
// program: the saved bytes, the stored preference, the boxes on the screen.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QToolBar>
#include <QTreeWidget>
#include <cstdlib>
#include <cstring>

#include "closebox.h"
#include "endtoend.h"
#include "library/regwrap.h"
#include "manager/filecommands.h"
#include "manager/services.h"
#include "manager/ui/constantsdialog.h"
#include "platform/registry.h"
#include "platform/usersettings.h"
#include "realwindow.h"
#include "testenv.h"
#include "userdriver.h"

using namespace mvnz;
using namespace mvnz::manager;
using namespace mvnz::test;

namespace {

// How many mapped windows have the exact name.
int Visible(const TestDisplay& display, const QString& name) {
  const QString ids = display
                          .tool("xdotool", {"search", "--onlyvisible", "--name",
                                            "^" + QRegularExpression::escape(name) + "$"})
                          .value_or(QString());
  return int(ids.split('\n', Qt::SkipEmptyParts).size());
}

// Waits (bounded) until count windows of the name are mapped.
bool WaitVisible(const TestDisplay& display, const QString& name, int count) {
  QDeadlineTimer deadline(15000);
  while (!deadline.hasExpired()) {
    if (Visible(display, name) == count) return true;
    QThread::msleep(100);
  }
  return false;
}

// Where the box named box stands in the real dialog real: on the same dialog opened
// here by open, at the real one's size.
QPoint PlaceInDialog(const TestDisplay& display, const QString& real, const std::function<void()>& open,
                     const char* box) {
  QPoint at(-1, -1);
  whenModal([&](QDialog* same) {
    SizeLike(display, real, same);
    if (auto* w = same->findChild<QWidget*>(QLatin1String(box)))
      at = w->mapTo(same, w->rect().center());
    same->reject();
  });
  open();
  return at;
}

// The widget of a tool bar button of the main window built here.
QWidget* ToolBarButton(ui::MainWindow& w, const char* key) {
  return w.findChild<QToolBar*>("TOOLBAR")->widgetForAction(w.action(QLatin1String(key)));
}

// Answers the box that a save succeeded and waits until it is gone: until then the
// windows under it take no click and no close.
void AcknowledgeSavedAndWait(const TestDisplay& display, QProcess& manager) {
  ASSERT_NO_FATAL_FAILURE(AcknowledgeSaved(display, manager));
  ASSERT_TRUE(WaitGone(display, "Settings Saved"));
}

// bytes with the first occurrence of from replaced by to.
QByteArray ReplacedOnce(QByteArray bytes, const QByteArray& from, const QByteArray& to) {
  const qsizetype at = bytes.indexOf(from);
  EXPECT_GE(at, 0) << from.toStdString();
  return at < 0 ? bytes : bytes.replace(at, from.size(), to);
}

// bytes with the n-th (from 1) occurrence of from replaced by to.
QByteArray ReplacedNth(QByteArray bytes, const QByteArray& from, const QByteArray& to, int n) {
  qsizetype at = -1;
  for (int i = 0; i < n; ++i) at = bytes.indexOf(from, at + 1);
  EXPECT_GE(at, 0) << from.toStdString();
  return at < 0 ? bytes : bytes.replace(at, from.size(), to);
}

class EditsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    registry::deleteKeyTree(QLatin1String(kManagerKey));
    QSettings(usersettings::file(), QSettings::IniFormat).clear();
  }
};

}  // namespace

// Started on a file holding ShowUnstableMessages=0, the file is replaced on disk by one
// without it and reloaded. Then, in both constants dialogs, text typed into Constant 5
// and into the preset box is taken by Enter as by Ok (no folder chooser, Constant 1 as
// it was); Ctrl+S saves. Last the Configuration group is collapsed and the window
// closed by its close box: the program ends with the group's state stored.
TEST_F(EditsEndToEnd, EnterInConstantsIsOkAReloadKeepsNoOldKeyAndTheCloseBoxStoresTheSideBar) {
  TestDisplay display;
  if (display.name().isEmpty()) GTEST_SKIP() << display.why();
  QByteArray plain = Canonical("/srv/in", "/srv/done", "/srv/logs", "\\.txt$");
  plain = ReplacedOnce(plain, "GlobalConstant=\r\n", "GlobalConstant=gc1\r\n");
  plain = ReplacedOnce(plain, "\nConstant=\r\n", "\nConstant=lc1\r\n");
  const QByteArray quiet =
      ReplacedOnce(plain, "AutoStartState=4\r\n", "AutoStartState=4\r\nShowUnstableMessages=0\r\n");
  ASSERT_NO_FATAL_FAILURE(PutFile(DefaultConfigPath(), quiet));
  QProcess manager;
  const QString window = StartManagerWindow(manager, display);
  ASSERT_FALSE(window.isEmpty());
  ASSERT_NO_FATAL_FAILURE(PutFile(DefaultConfigPath(), plain));
  Twin twin(DefaultConfigPath());
  ui::MainWindow& w = twin.m->window();
  ASSERT_NO_FATAL_FAILURE(SizeLike(display, window, &w));
  ASSERT_TRUE(ClickLike(display, window, ToolBarButton(w, "TB_RELOAD")));

  const struct {
    const char* link;
    QString caption;
    std::function<void()> open;
    const char* preset;
  } dialogs[] = {
      {"expBar:CONFIG:LOCALS", QString::fromUtf8("RoziRoruner \xC2\xB7 Local Constants"),
       [&] { ui::ShowLocalConstants(twin.s, &w); }, "txtInitialLocals"},
      {"expBar:CONFIG:GLOBALS", QStringLiteral("Global Constants"),
       [&] { ui::ShowGlobalConstants(twin.s, &w); }, "txtInitialGlobalValue"},
  };
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.caption.toStdString());
    for (const auto& [box, text] : {std::pair{"txtConstant_4", "five"}, std::pair{d.preset, "7"}}) {
      SCOPED_TRACE(box);
      ASSERT_TRUE(ClickLike(display, window, w.findChild<QWidget*>(d.link)));
      const QString dialog = display.waitForVisible(d.caption);
      ASSERT_FALSE(dialog.isEmpty());
      const QPoint at = PlaceInDialog(display, dialog, d.open, box);
      ASSERT_TRUE(ClickAt(display, dialog, at));
      ASSERT_TRUE(display.keys(dialog, {"ctrl+a"}));
      ASSERT_TRUE(display.type(dialog, text));
      ASSERT_TRUE(display.keys(dialog, {"Return"}));
      ASSERT_TRUE(WaitGone(display, d.caption)) << "Enter did not close the dialog";
      EXPECT_EQ(Visible(display, "Select Directory:"), 0);
    }
  }
  ASSERT_TRUE(display.keys(window, {"ctrl+s"}));
  ASSERT_NO_FATAL_FAILURE(AcknowledgeSavedAndWait(display, manager));

  ASSERT_TRUE(ClickLike(display, window, w.findChild<QWidget*>("expBar:CONFIG")));
  ASSERT_TRUE(PressCloseBox(display, window));
  ASSERT_TRUE(manager.waitForFinished(30000)) << "the close box did not end the program";
  EXPECT_EQ(manager.exitCode(), 0);
  EXPECT_EQ(QSettings(usersettings::file(), QSettings::IniFormat).value("Config/State1").toString(), "0");
  EXPECT_EQ(QSettings(usersettings::file(), QSettings::IniFormat).value("Config/State2").toString(), "1");

  QByteArray expected = plain;
  expected = ReplacedNth(expected, "GlobalConstant=\r\n", "GlobalConstant=five\r\n", 4);
  expected = ReplacedOnce(expected, "InitialGlobalsValue=\r\n", "InitialGlobalsValue=7\r\n");
  expected = ReplacedOnce(expected, "InitialLocalsValue=0\r\n", "InitialLocalsValue=7\r\n");
  expected = ReplacedNth(expected, "\nConstant=\r\n", "\nConstant=five\r\n", 4);
  EXPECT_EQ(readFile(DefaultConfigPath()), expected);
}

// In the script editor: a comment line opened by F2 and typed into is what "Save To
// Disk" writes; the Erase dialog of a command stored with a greyed "Empty Files Only"
// ("2") closed with Ok stores "2" again; "]~[" typed into the Reschedule, LoadConfig
// and ErrorAction dialogs is refused there by a box, and the dialog stays open.
TEST_F(EditsEndToEnd, ScriptEditorSavesTheOpenCommentKeepsAGreyedBoxAndRefusesTheSeparator) {
  TestDisplay display;
  if (display.name().isEmpty()) GTEST_SKIP() << display.why();
  const QByteArray input = WithScript({{"Comment", "old note"},
                                       {"Erase", "<SCANPATHFILENAME>", "2", "0"},
                                       {"Reschedule", "H,2"},
                                       {"LoadConfig", "/etc/other.ini"},
                                       {"ErrorAction", "False", "", "False", "True", "/srv/failed",
                                        "False", "0", "1", "False"}});
  BothEditors both(display, input);
  ASSERT_FALSE(both.real.editor.isEmpty());
  ui::ScriptEditor& ed = both.sized(display);
  const auto lineAt = [&](int n) { return ScriptLineAt(ed, n); };

  ASSERT_TRUE(ClickAt(display, both.real.editor, lineAt(1)));
  ASSERT_TRUE(display.keys(both.real.editor, {"F2", "End", "shift+Home"}));
  ASSERT_TRUE(display.type(both.real.editor, "new note"));
  ASSERT_TRUE(ClickLike(display, both.real.editor, both.twin.tool("save")));
  ASSERT_NO_FATAL_FAILURE(AcknowledgeSavedAndWait(display, both.real.manager));
  QByteArray expected = input;
  expected.replace("Comment]~[old note]", "Comment]~[new note]");
  EXPECT_EQ(readFile(DefaultConfigPath()), expected);

  const struct {
    int line;
    const char* caption;
    const char* box;
  } dialogs[] = {{5, "Edit Command: Error Action", "txtDirectory"},
                 {4, "Edit Command: Load Config", "txtConfigFile"},
                 {3, "Edit Command: Reschedule", "txtInterval"}};
  // From the last line up: a double-click also opens the line's parameters, which
  // moves only the lines below it.
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.caption);
    ASSERT_TRUE(ClickAt(display, both.real.editor, lineAt(d.line), 1, 2));
    const QString dialog = display.waitForVisible(d.caption);
    ASSERT_FALSE(dialog.isEmpty());
    const QPoint at = PlaceInDialog(
        display, dialog,
        [&] {
          ed.selectCommand(d.line);
          ed.CommandProperties();
        },
        d.box);
    ASSERT_TRUE(ClickAt(display, dialog, at));
    ASSERT_TRUE(display.type(dialog, "]~["));
    ASSERT_TRUE(display.keys(dialog, {"alt+o"}));
    // The box says it under the dialog's own caption; the dialog stays behind it.
    ASSERT_TRUE(WaitVisible(display, d.caption, 2)) << "the text was not refused";
    ASSERT_TRUE(Press(display, {"Return"}));
    ASSERT_TRUE(WaitVisible(display, d.caption, 1));
    ASSERT_TRUE(display.keys(dialog, {"Escape"}));
    ASSERT_TRUE(WaitGone(display, d.caption));
  }
  ASSERT_TRUE(ClickAt(display, both.real.editor, lineAt(2), 1, 2));
  const QString erase = display.waitForVisible("Edit Command: Erase");
  ASSERT_FALSE(erase.isEmpty());
  ASSERT_TRUE(display.keys(erase, {"alt+o"}));
  ASSERT_TRUE(WaitGone(display, "Edit Command: Erase"));
  ASSERT_TRUE(display.keys(both.real.editor, {"Escape"}));
  ASSERT_NO_FATAL_FAILURE(SaveAndQuit(display, both.real.window, both.real.manager));
  EXPECT_EQ(readFile(DefaultConfigPath()), expected);
}

// A program whose Plugins folder holds a group-writable Erase.so says so at start-up
// in the box "Error Loading Plugin" (its text, the daemon's reason, is the catalogue
// test's), before its main window; the program runs on.
TEST_F(EditsEndToEnd, APluginFileTheScanRefusesIsSaidAtStartUp) {
  TestDisplay display;
  if (display.name().isEmpty()) GTEST_SKIP() << display.why();
  const QString program = makeDir("program");
  ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0755), 0);
  const QString plugins = makeDir("program/Plugins");
  ASSERT_EQ(::chmod(QFile::encodeName(plugins).constData(), 0755), 0);
  ASSERT_TRUE(QFile::copy(QStringLiteral(MVNZ_BIN_DIR) + "/MervaneZuri", program + "/MervaneZuri"));
  for (const char* p : {"Erase.so", "Relocate.so"})
    ASSERT_TRUE(QFile::copy(QStringLiteral(MVNZ_BIN_DIR) + "/Plugins/" + p, plugins + "/" + p));
  ASSERT_EQ(::chmod(QFile::encodeName(plugins + "/Relocate.so").constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(plugins + "/Erase.so").constData(), 0664), 0);
  ASSERT_NO_FATAL_FAILURE(
      PutFile(DefaultConfigPath(), Canonical("/srv/in", "/srv/done", "/srv/logs", "\\.txt$")));

  QProcess manager;
  ASSERT_NO_FATAL_FAILURE(StartManager(manager, display.name(), {.program = program + "/MervaneZuri"}));
  const QString box = display.waitForVisible("Error Loading Plugin");
  ASSERT_FALSE(box.isEmpty()) << "no box for the refused plug-in";
  EXPECT_EQ(Visible(display, MainCaption(VersionText())), 0);
  ASSERT_TRUE(display.keys(box, {"Return"}));
  const QString window = display.waitForVisible(MainCaption(VersionText()));
  ASSERT_FALSE(window.isEmpty());
  EXPECT_EQ(Visible(display, "Error Loading Plugin"), 0) << "a box for a plug-in that loads";
  ASSERT_NO_FATAL_FAILURE(QuitManager(display, window, manager));
}
