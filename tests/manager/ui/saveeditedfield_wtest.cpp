// A field typed into and saved without leaving it: the save keys and tool buttons take
// no focus, so each save judges the field being edited as leaving it would, and what
// the file gets is what the boxes show; after a save the box keeps the focus. Driven
// offscreen on the real manager, by mouse and keys; the saved bytes are compared.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>

#include "fixture.h"
#include "manager/filecommands.h"
#include "manager/session.h"
#include "manager/ui/manager.h"
#include "manager/ui/scripteditor.h"
#include "managerrig.h"
#include "platform/prompts.h"
#include "userdriver.h"

using namespace mvnz;
using namespace mvnz::manager;
using namespace mvnz::test;

namespace {

const QByteArray kConfig =
    "[CONFIGURATION]\r\nRoziRoruTitle=T\r\n\r\n"
    "[Inbox]\r\nTrigger=FILE\r\nInputFilter=\\.txt$\r\nRejectFilter=\\.tmp$\r\nInterval=30\r\n"
    "StableTimer=5\r\nEnabled=1\r\n\r\n";

struct Rig : ActiveManager {
  Rig() : ActiveManager(rootDir() + "/edited.ini", kConfig) {}
  void keys(const char* sequence) {
    QWidget* focused = QApplication::focusWidget();
    QTest::keySequence(focused ? focused : &m->window(), QKeySequence(QLatin1String(sequence)));
    QTest::qWait(50);
  }
  void tool(QWidget* window, const char* bar, const char* key) {
    ClickToolButton(window->findChild<QToolBar*>(QLatin1String(bar)), QLatin1String(key));
    QTest::qWait(50);
  }
};

using Save = void (*)(Rig&);

void CtrlS(Rig& r) { r.keys("Ctrl+S"); }
void CtrlW(Rig& r) { r.keys("Ctrl+W"); }
void CtrlA(Rig& r) { r.keys("Ctrl+A"); }
void ToolSave(Rig& r) { r.tool(&r.m->window(), "TOOLBAR", "TB_SAVE"); }
void ToolDefault(Rig& r) { r.tool(&r.m->window(), "TOOLBAR", "TB_SAVE2DEFAULT"); }
// The editor's save, with the editor opened by the tool button (the box keeps the
// main window's focus) before the save is watched.
void EditorSave(Rig& r) { r.tool(&r.m->scriptEditor(), "Toolbar", "save"); }

}  // namespace

// A valid value is saved as typed; one the daemon would read otherwise, or not at
// all, gets the focus loss's box and reset, and nothing is written until the user
// saves what the box now shows.
TEST(SaveEditedField, EverySaveJudgesTheFieldBeingEdited) {
  const struct {
    const char* what;
    bool prefs;  // the field is on the global settings page
    const char* field;
    QString typed;
    Save save;
    QString shown;     // the box afterwards
    QByteArray saved;  // the line now in the file; "" when nothing may be written
  } cases[] = {
      {"valid by Ctrl+S", false, "txtStabletimer", "7.5", CtrlS, "7.5", "StableTimer=7.5\r\n"},
      {"valid by TB_SAVE", false, "txtStabletimer", "-1", ToolSave, "-1", "StableTimer=-1\r\n"},
      {"inf by Ctrl+S", false, "txtStabletimer", "inf", CtrlS, "20", ""},
      {"nan by TB_SAVE", false, "txtStabletimer", "nan", ToolSave, "20", ""},
      {"-inf by TB_SAVE2DEFAULT", false, "txtStabletimer", "-inf", ToolDefault, "20", ""},
      {"1e400 by Ctrl+W", false, "txtStabletimer", "1e400", CtrlW, "20", ""},
      {"inf by Ctrl+A", false, "txtStabletimer", "inf", CtrlA, "20", ""},
      {"inf by the editor's save", false, "txtStabletimer", "inf", EditorSave, "20", ""},
      {"a filter as leaving it makes it", false, "txtFilter", "*", CtrlS, ".", "InputFilter=.\r\n"},
      {"idle minutes by Ctrl+S", true, "txtIdleTimestampValue", "x", CtrlS, "30", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    const QByteArray before = readFile(r.path);
    if (c.prefs) press(r.m->window().findChild<QAbstractButton*>("expBar:CONFIG:PREFS"));
    QTest::qWait(20);
    r.type(c.field, c.typed);
    if (c.save == EditorSave) {
      r.tool(&r.m->window(), "TOOLBAR", "TB_SCRIPT");
      ASSERT_TRUE(QTest::qWaitFor([&] { return r.m->scriptEditor().isVisible(); }));
    }
    // A chooser or question is a failure here: none may open.
    const Opened seen = OpenedBy([&] { c.save(r); }, 200, {}, false);
    EXPECT_EQ(seen.modal, QString());
    EXPECT_EQ(seen.modalTitle, QString());
    EXPECT_EQ(r.box(c.field)->text(), c.shown);
    if (c.saved.isEmpty()) {
      EXPECT_EQ(r.titles(), QStringList{"Illegal Value"});
      EXPECT_EQ(readFile(r.path), before);
      EXPECT_FALSE(QFile::exists(DefaultConfigPath()));
      EXPECT_EQ(r.m->window().focusWidget(), r.box(c.field));
      if (c.prefs) continue;  // the idle minutes are not stored
      // Saved again, the file holds what the box shows.
      if (r.m->scriptEditor().isVisible()) {
        r.m->scriptEditor().hide();
        r.m->window().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&r.m->window()));
      }
      r.keys("Ctrl+S");
      EXPECT_TRUE(readFile(r.path).contains("StableTimer=20\r\n"));
    } else {
      EXPECT_EQ(r.titles(), QStringList{"Settings Saved"});
      EXPECT_TRUE(readFile(r.path).contains(c.saved)) << readFile(r.path).toStdString();
      EXPECT_EQ(QApplication::focusWidget(), r.box(c.field));  // typing goes on there
    }
  }
}
