// A value a field's check refuses is never what a save writes, whichever way the user
// leaves the box: Tab, a click on another control, the side bar, the tool bar, a menu,
// Ctrl+S, the RoziRoruner list, the ordering, the script editor's RoziRoruner list. Each way either refuses itself (the box says why, the field is reset and
// keeps the focus) or runs the check leaving by Tab runs; a save afterwards writes
// what the box then shows. Driven offscreen on the real manager by mouse and keys;
// the saved file is read back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <functional>

#include "fixture.h"
#include "manager/filecommands.h"
#include "manager/identity.h"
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

QByteArray Job(const char* name, const char* filter, const char* reject, const char* stable = "5") {
  return QByteArray("[") + name + "]\r\nTrigger=FILE\r\nInputFilter=" + filter + "\r\nRejectFilter=" + reject +
         "\r\nInterval=30\r\nStableTimer=" + stable + "\r\nEnabled=1\r\n\r\n";
}

const QByteArray kConfig = "[CONFIGURATION]\r\nRoziRoruTitle=T\r\n\r\n" + Job("Alpha", ".", "rx", "7") +
                           Job("Beta", "\\.txt$", "\\.tmp$");

struct Rig : ActiveManager {
  Rig() : ActiveManager(rootDir() + "/refused.ini", kConfig) {}
  QComboBox* list() { return m->window().roziRorunerList(); }
  void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) {
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : &m->window(), k, mods);
    QTest::qWait(50);
  }
  // The line of key in job name of the saved file.
  QByteArray saved(const char* name, const char* key) const {
    const QByteArray file = readFile(path);
    const qsizetype at = file.indexOf(QByteArray("[") + name + "]");
    const qsizetype line = file.indexOf(QByteArray("\r\n") + key + "=", at);
    return line < 0 ? QByteArray("(none)") : file.mid(line + 2, file.indexOf("\r\n", line + 2) - line - 2);
  }
};

using Way = void (*)(Rig&);

void Tab(Rig& r) { r.key(Qt::Key_Tab); }
void ClickDescription(Rig& r) {
  QTest::mouseClick(r.box("txtDescription"), Qt::LeftButton);
  QTest::qWait(50);
}
void SideBarPreferences(Rig& r) {
  press(r.m->window().findChild<QAbstractButton*>("expBar:CONFIG:PREFS"));
  QTest::qWait(50);
}
// Ctrl+G, the ordering dialog (which must not open over a refused value).
void Organize(Rig& r) {
  const Opened seen = OpenedBy([&] { r.key(Qt::Key_G, Qt::ControlModifier); }, 300, {}, false);
  EXPECT_EQ(seen.modal, QString());
}
void ToolSave(Rig& r) {
  ClickToolButton(r.m->window().findChild<QToolBar*>("TOOLBAR"), "TB_SAVE");
  QTest::qWait(50);
}
void MenuSave(Rig& r) { ChooseFromMenuBar(&r.m->window(), "FILE", {"SAVE"}); }
void CtrlS(Rig& r) { r.key(Qt::Key_S, Qt::ControlModifier); }
// The wheel turned over the list, which takes the focus as it changes the entry.
void ListWheel(Rig& r) {
  QComboBox* list = r.list();
  const QPointF at = QRectF(list->rect()).center();
  QWheelEvent wheel(at, list->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(list, &wheel);
  QTest::qWait(50);
}
}  // namespace

// Filter "." beside Reject "rx": "rx" typed into the filter is refused by every way
// out. Afterwards Ctrl+S (once back where it can be pressed) saves: the filter is "."
// (the emptied box's own rule), never empty and never the reject filter; Beta is as
// it stood.
TEST(RefusedField, AFilterEqualToTheRejectIsNeverSavedWhicheverWayTheEditEnds) {
  const struct {
    const char* way;
    Way leave;
  } cases[] = {{"Tab", Tab},
               {"a click on Description", ClickDescription},
               {"the side bar's Preferences", SideBarPreferences},
               {"the tool bar's Save", ToolSave},
               {"the ordering", Organize},
               {"File > Save", MenuSave},
               {"Ctrl+S", CtrlS},
               {"the list's wheel", ListWheel}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    Rig r;
    r.type("txtFilter", "rx");
    c.leave(r);
    ASSERT_TRUE(r.titles().contains("ERROR")) << r.titles().join(", ").toStdString();
    EXPECT_FALSE(r.m->scriptEditor().isVisible());
    EXPECT_EQ(r.m->window().pages()->currentWidget(), r.m->window().roziRorunerPage());
    EXPECT_EQ(r.list()->currentIndex(), 0);
    EXPECT_EQ(r.s.CurrentRoziRoruner, 0);
    EXPECT_EQ(QApplication::focusWidget(), r.box("txtFilter"));
    EXPECT_NE(r.s.model.RoziRoruners[0].InputFilter, "rx");
    r.boxes->entries.clear();
    r.key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(r.titles().contains("Settings Saved")) << r.titles().join(", ").toStdString();
    EXPECT_EQ(r.saved("Alpha", "InputFilter"), "InputFilter=.");
    EXPECT_EQ(r.saved("Alpha", "RejectFilter"), "RejectFilter=rx");
    EXPECT_EQ(r.saved("Beta", "InputFilter"), "InputFilter=\\.txt$");
  }
}

// The same for the reject filter and the stable time: the refusal's reset, never the
// refused text, is what the next save writes.
TEST(RefusedField, TheOtherCheckedFieldsLeftByTheSideBarOrTheList) {
  const struct {
    const char* way;
    const char* field;
    const char* typed;
    Way leave;
    const char* key;
    const char* saved;
  } cases[] = {{"reject by the side bar", "txtReject", ".", SideBarPreferences, "RejectFilter", "RejectFilter="},
               {"reject by the list", "txtReject", ".", ListWheel, "RejectFilter", "RejectFilter="},
               {"stable time by the side bar", "txtStabletimer", "x", SideBarPreferences, "StableTimer",
                "StableTimer=20"},
               {"stable time by the list", "txtStabletimer", "x", ListWheel, "StableTimer", "StableTimer=20"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    Rig r;
    r.type(c.field, c.typed);
    c.leave(r);
    EXPECT_EQ(r.m->window().pages()->currentWidget(), r.m->window().roziRorunerPage());
    EXPECT_EQ(r.list()->currentIndex(), 0);
    EXPECT_EQ(QApplication::focusWidget(), r.box(c.field));
    r.key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(r.titles().contains("Settings Saved")) << r.titles().join(", ").toStdString();
    EXPECT_EQ(r.saved("Alpha", c.key), c.saved);
    EXPECT_EQ(r.saved("Alpha", "InputFilter"), "InputFilter=.");
  }
}

// The script editor opens over the field being edited (its save judges it); choosing
// another RoziRoruner there leaves the main window's field on the RoziRoruner it
// edits: the refused text is not kept, the filter gets back what it had.
TEST(RefusedField, ChoosingAnotherRoziRorunerInTheScriptEditor) {
  Rig r;
  r.type("txtFilter", "rx");
  ClickToolButton(r.m->window().findChild<QToolBar*>("TOOLBAR"), "TB_SCRIPT");
  ui::ScriptEditor& ed = r.m->scriptEditor();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ed.isVisible(); }));
  QTest::keyClick(ed.roziRorunerList(), Qt::Key_Down);
  QTest::qWait(50);
  EXPECT_EQ(r.titles(), QStringList{"ERROR"});
  EXPECT_EQ(r.s.CurrentRoziRoruner, 1);
  EXPECT_EQ(r.s.model.RoziRoruners[0].InputFilter, ".");
  EXPECT_EQ(r.box("txtFilter")->text(), "\\.txt$");
  ed.hide();
  r.m->window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&r.m->window()));
  r.key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(r.titles(), (QStringList{"ERROR", "Settings Saved"}));
  EXPECT_EQ(r.saved("Alpha", "InputFilter"), "InputFilter=.");
  EXPECT_EQ(r.saved("Beta", "InputFilter"), "InputFilter=\\.txt$");
}

// A line break pasted into a box whose text the file stores (no line of it can carry
// one) is refused at once: the box keeps its text, and a box titled like the window
// says so; the next save writes the file. The main window's fields, the Global
// Constants dialog (opened from the side bar) and the Interval picker (from the
// trigger menu) alike.
namespace {

void PasteALineBreak(QWidget* box) {
  QApplication::clipboard()->setText("a\nb");
  QTest::mouseClick(box, Qt::LeftButton);
  QTest::keySequence(box, QKeySequence::Paste);
  QTest::qWait(20);
}

}  // namespace

TEST(RefusedField, APastedLineBreakIsRefusedAtOnce) {
  const QString main = MainCaption(VersionText());
  const struct {
    const char* field;
    bool prefs;
    const char* named;
  } fields[] = {{"txtDescription", false, "The description"}, {"txtScanDirectory", false, "The scan directory"},
                {"txtFilter", false, "The filter"},           {"txtReject", false, "The reject filter"},
                {"txtInterval", false, "The interval"},       {"txtRoziRoruTitle", true, "The window title"},
                {"txtLogdir", true, "The log directory"}};
  for (const auto& f : fields) {
    SCOPED_TRACE(f.field);
    Rig r;
    if (f.prefs) SideBarPreferences(r);
    QLineEdit* box = r.box(f.field);
    if (!box->isEnabled()) press(r.m->window().findChild<QAbstractButton*>("chkEnableLogging"));
    ASSERT_TRUE(box->isEnabled());
    const QString before = box->text();
    const jobfile::JobFile model = r.s.model;
    PasteALineBreak(box);
    EXPECT_EQ(box->text(), before);
    EXPECT_EQ(r.s.model, model);
    ASSERT_EQ(r.boxes->entries.size(), 1);
    EXPECT_EQ(r.boxes->entries[0].title, main);
    EXPECT_EQ(r.boxes->entries[0].text, QString(f.named) + " cannot hold a line break.");
    r.boxes->entries.clear();
    r.key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(r.titles(), QStringList{"Settings Saved"});
  }
}

TEST(RefusedField, APastedLineBreakIsRefusedInTheDialogs) {
  const struct {
    const char* opened;
    std::function<void(Rig&)> open;
    const char* box;
    const char* named;
  } dialogs[] = {
      {"Global Constants", [](Rig& r) { r.m->window().dispatchSideBar("GLOBALS"); }, "txtConstant_2", "Constant-3"},
      {"Global Constants", [](Rig& r) { r.m->window().dispatchSideBar("GLOBALS"); }, "txtInitialGlobalValue",
       "The preset value"},
      {"Setup Trigger Interval",
       [](Rig& r) {
         press(r.m->window().findChild<QToolButton*>("picTrigger"));
         ChooseInPopup({"mnuScheduledInterval"});
       },
       "txtInterval", "The interval"}};
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.box);
    Rig r;
    const jobfile::JobFile model = r.s.model;
    QString shown;
    onDialog([&] { d.open(r); },
             [&](QDialog* dialog) {
               auto* box = dialog->findChild<QLineEdit*>(QLatin1String(d.box));
               ASSERT_NE(box, nullptr);
               const QString before = box->text();
               PasteALineBreak(box);
               shown = box->text() == before ? "kept" : box->text();
               QTest::keyClick(box, Qt::Key_Return);  // Ok
               if (dialog->isVisible()) dialog->reject();
             });
    EXPECT_EQ(shown, "kept");
    EXPECT_EQ(r.s.model, model);
    EXPECT_EQ(r.titles(), QStringList{d.opened});
    if (!r.boxes->entries.isEmpty())
      EXPECT_EQ(r.boxes->entries[0].text, QString(d.named) + " cannot hold a line break.");
  }
}
